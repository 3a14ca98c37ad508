// check-list against the door: generated lists, clean and with one fault each, go through the
// real door (the whole list on one page, read off the caller's screen through a terminal) and
// through vorlix-host check-list. check-list reports an error exactly when the caller sees an
// entry other than its writer meant (gone, split, its name, date or date header wrong, its lines
// under another entry), or when the bytes are garbage or torn off whatever the screen shows.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/bbs_fixture.h"
#include "tests/support/door_process.h"

using std::chrono::milliseconds;

namespace {

struct Entry {
  std::string name, date;
  int continuations = 0;
  bool operator==(const Entry&) const = default;
};

// What the caller sees of an entry: its file line's name and date, the date of the header
// above it, the lines shown under it.
struct Shown {
  std::string name, date, header;
  int continuations = 0;
  bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& s) {
  return out << "{" << s.name << " " << s.date << " under " << s.header << ", " << s.continuations
             << " more}";
}

// A list as the host's tools write it, oldest first, with the entries it means.
struct List {
  std::vector<std::string> lines;  // each with its line end
  std::vector<Entry> entries;
  std::vector<size_t> fileLine;  // index in lines of each entry's file line
  std::string Bytes() const {
    std::string all;
    for (const std::string& line : lines) all += line;
    return all;
  }
};

std::string FileLine(const std::string& name, const std::string& date,
                     const std::string& description) {
  char line[160];
  std::snprintf(line, sizeof line, "%-12s %8d  %s  %s\r\n", name.c_str(), 4096, date.c_str(),
                description.c_str());
  return line;
}

std::string Continuation(const std::string& text) { return std::string(33, ' ') + text + "\r\n"; }

List Generated(std::mt19937& rng) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  List list;
  const int count = 5 + pick(6);
  for (int e = 0; e < count; ++e) {
    char name[48], date[48];
    std::snprintf(name, sizeof name, "%c%03d%s.%s", 'A' + pick(26), pick(1000),
                  pick(2) ? "ABCD" : "", pick(2) ? "ZIP" : "7Z");
    std::snprintf(date, sizeof date, "%02d-%02d-%02d", 1 + pick(12), 1 + pick(28), 20 + pick(6));
    list.fileLine.push_back(list.lines.size());
    list.lines.push_back(FileLine(name, date, "entry " + std::to_string(e) + " of the list"));
    const int more = pick(4);
    for (int c = 0; c < more; ++c)
      list.lines.push_back(Continuation("| line " + std::to_string(c + 1)));
    list.entries.push_back({name, date, more});
  }
  return list;
}

// One fault put into a list, and what it does: the caller still sees every entry as meant (the
// fault only cuts or moves text), sees the list wrong, or the bytes are garbage or torn off,
// which check-list calls an error whatever the screen shows.
enum class Effect { SeenAsMeant, SeenWrong, Garbage };
struct Fault {
  const char* name;
  void (*apply)(List&, size_t entry);
  Effect effect;
  bool needsALineAfter = false;  // a fault in the entry's line end
};

void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.name; }

std::string& Head(List& l, size_t e) { return l.lines[l.fileLine[e]]; }

const Fault kFaults[] = {
    {"none", [](List&, size_t) {}, Effect::SeenAsMeant},
    {"file_line_shifted_one_column", [](List& l, size_t e) { Head(l, e).insert(0, " "); },
     Effect::SeenWrong},
    {"file_line_shifted_eleven_columns", [](List& l, size_t e) { Head(l, e).insert(0, 11, ' '); },
     Effect::SeenWrong},
    {"file_line_shifted_out_of_its_columns",
     [](List& l, size_t e) {
       Head(l, e).insert(13, " ");
       Head(l, e).insert(0, " ");
     },
     Effect::SeenWrong},
    {"date_one_column_right", [](List& l, size_t e) { Head(l, e).insert(23, " "); },
     Effect::SeenWrong},
    {"date_one_column_left", [](List& l, size_t e) { Head(l, e).erase(21, 1); }, Effect::SeenWrong},
    {"month_13", [](List& l, size_t e) { Head(l, e).replace(23, 2, "13"); }, Effect::SeenWrong},
    {"30_february", [](List& l, size_t e) { Head(l, e).replace(23, 5, "02-30"); },
     Effect::SeenWrong},
    {"name_into_column_13", [](List& l, size_t e) { Head(l, e).replace(0, 13, "LONGERNAM.ZIP"); },
     Effect::SeenWrong},
    {"entry_of_101_lines",
     [](List& l, size_t e) {
       const size_t after = l.fileLine[e] + 1 + static_cast<size_t>(l.entries[e].continuations);
       l.lines.insert(l.lines.begin() + static_cast<std::ptrdiff_t>(after),
                      101 - 1 - l.entries[e].continuations, Continuation("| more"));
       for (size_t k = e + 1; k < l.fileLine.size(); ++k)
         l.fileLine[k] += 100 - static_cast<size_t>(l.entries[e].continuations);
       l.entries[e].continuations = 100;
     },
     Effect::SeenWrong},
    {"cr_without_lf", [](List& l, size_t e) { Head(l, e).pop_back(); }, Effect::SeenWrong, true},
    {"description_past_column_79",
     [](List& l, size_t e) { Head(l, e).insert(Head(l, e).size() - 2, 60, 'w'); },
     Effect::SeenAsMeant},
    {"note_moved_to_column_34",
     [](List& l, size_t e) {
       l.lines.insert(l.lines.begin() + static_cast<std::ptrdiff_t>(l.fileLine[e] + 1),
                      "  a note whose words run past column twenty-three\r\n");
       for (size_t k = e + 1; k < l.fileLine.size(); ++k) ++l.fileLine[k];
       ++l.entries[e].continuations;
     },
     Effect::SeenAsMeant},
    {"tab_in_description", [](List& l, size_t e) { Head(l, e).insert(40, "\t"); },
     Effect::SeenAsMeant},
    {"nul_in_description", [](List& l, size_t e) { Head(l, e).insert(40, 1, '\0'); },
     Effect::Garbage},
    {"torn_off_mid_line",
     [](List& l, size_t) {
       std::string& last = l.lines.back();
       last.resize(last.size() / 2);
     },
     Effect::Garbage},
    {"torn_off_in_nul_bytes", [](List& l, size_t) { l.lines.back() += std::string(5, '\0'); },
     Effect::Garbage},
};

// The caller's screen after the door listed the whole list on one page: the entries shown,
// newest first. A file line starts in the name's colour (bright cyan); a header holds "Date: ".
std::vector<Shown> ShownEntries(const std::string& callerBytes) {
  CallerTerminal screen(300, 80);
  screen.Feed(callerBytes);
  std::vector<Shown> shown;
  std::string header;
  const int end = screen.CursorRow();  // the end-of-list prompt
  for (int r = 4; r < end; ++r) {
    const std::string row = screen.Row(r);
    if (row.rfind("[-[", 0) == 0 && row.find("[Date: ") != std::string::npos) {
      const size_t at = row.find("[Date: ") + 7;
      header = row.substr(at, row.find(']', at) - at);
      while (!header.empty() && header.back() == ' ') header.pop_back();
    } else if (!row.empty() && row[0] != ' ' && screen.Foreground(r, 1) == 6 && screen.Bold(r, 1)) {
      std::string name = row.substr(0, 12);
      while (!name.empty() && name.back() == ' ') name.pop_back();
      shown.push_back({name, row.size() >= 31 ? row.substr(23, 8) : "", header, 0});
    } else if (shown.empty()) {
      shown.push_back({"", "", header, 1});  // lines under no file line of their own
    } else {
      ++shown.back().continuations;
    }
  }
  return shown;
}

std::vector<Shown> Meant(const List& list) {
  std::vector<Shown> meant;
  for (auto e = list.entries.rbegin(); e != list.entries.rend(); ++e)
    meant.push_back({e->name, e->date, e->date, e->continuations});
  return meant;
}

struct CheckRun {
  int code = -1;
  std::string out;
};

CheckRun CheckList(const std::string& path) {
  CheckRun run;
  FILE* pipe = popen(
      (std::string(VORLIX_HOST_BIN) + " check-list '" + path + "' 2>&1; echo \"exit=$?\"").c_str(),
      "r");
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
  pclose(pipe);
  const size_t at = run.out.rfind("exit=");
  if (at != std::string::npos) run.code = std::stoi(run.out.substr(at + 5));
  return run;
}

std::string DoorScreenBytes(const std::string& list) {
  BbsFixture bbs;
  bbs.drop.SetScreenLength(250);  // the whole list on the first page
  bbs.WriteFile("BBS/CONF1/DIR1.TXT", list);
  bbs.Write();
  DoorProcess door(OptionsFor(bbs));
  const bool prompted = door.WaitFor(
      [&](const CallerTerminal&) {
        return door.CallerBytes().find("More") != std::string::npos &&
               door.CallerBytes().ends_with("\x1B[78D");
      },
      milliseconds(20000));
  std::string bytes = door.CallerBytes();
  door.Send("Q");
  EXPECT_TRUE(door.WaitForText("Press a key", milliseconds(10000))) << door.Screen().Text();
  door.Send(" ");
  EXPECT_EQ(door.Wait(milliseconds(10000)), 0) << door.Stderr();
  EXPECT_TRUE(prompted) << door.Screen().Text();
  return bytes;
}

class CheckListAgainstTheDoor : public ::testing::TestWithParam<Fault> {};

TEST_P(CheckListAgainstTheDoor, AnErrorExactlyWhenTheCallerSeesTheListWrong) {
  const Fault& fault = GetParam();
  std::mt19937 rng(static_cast<unsigned>(std::hash<std::string>()(fault.name)));
  for (int run = 0; run < 3; ++run) {
    List list = Generated(rng);
    fault.apply(list, rng() % (list.entries.size() - (fault.needsALineAfter ? 1 : 0)));
    const std::vector<Shown> meant = Meant(list);  // a fault that adds lines means them
    const std::string bytes = list.Bytes();

    BbsFixture files;
    files.WriteFile("LIST.TXT", bytes);
    const CheckRun checked = CheckList(files.Path("LIST.TXT"));
    ASSERT_TRUE(checked.code == 0 || checked.code == 1) << checked.out;
    const std::vector<Shown> seen = ShownEntries(DoorScreenBytes(bytes));
    const bool seenWrong = seen != meant;
    if (fault.effect != Effect::Garbage) {
      EXPECT_EQ(seenWrong, fault.effect == Effect::SeenWrong)
          << fault.name << " run " << run << ": the fixture";
    }
    EXPECT_EQ(checked.code == 1, seenWrong || fault.effect == Effect::Garbage)
        << fault.name << " run " << run << "\n"
        << checked.out << "the caller saw:\n"
        << ::testing::PrintToString(seen) << "\nthe list meant:\n"
        << ::testing::PrintToString(meant) << "\nthe list:\n"
        << bytes;
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, CheckListAgainstTheDoor, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<Fault>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
