// The listing as a caller sees it: the real door on a fixture BBS, the caller's keys over the
// line and the caller's screen through a terminal emulator. One table of scenarios; after each,
// the flag file is compared record for record and the drop file must be as the host wrote it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "lister/flag_record.h"
#include "tests/support/bbs_fixture.h"
#include "tests/support/door_process.h"
#include "tests/support/tmux_session.h"

namespace {

using std::chrono::milliseconds;

// The escape sequences an ANSI terminal sends for its cursor keys. They are plain strings, so a
// scenario can join them with other keys and send them in one go, as in kDown + " \r".
const std::string kUp = "\x1B[A", kDown = "\x1B[B", kRight = "\x1B[C", kLeft = "\x1B[D";
const std::string kMark = "\xE2\x96\xA0";  // 0xFE as the caller's terminal shows it

// A file line in the list's columns: name 1-12, size 14-21, date 24-31, description from 34.
std::string FileLine(const std::string& name, const std::string& description, char column13 = ' ') {
  // The fixed part takes 33 bytes (12 + 1 + 8 + 2 + 8 + 2) and the line end two more, so a
  // description of up to 124 characters fits whole. A longer one would be cut by snprintf and lose
  // its CR LF, which would join the entry to the next line.
  char line[160];
  std::snprintf(line, sizeof line, "%-12s%c%8d  01-15-26  %s\r\n", name.c_str(), column13, 12345,
                description.c_str());
  return line;
}

// Pads the number to four digits, so the name is 12 characters and fills columns 1-12: Name(42) is
// FILE0042.ZIP. n must stay within 0..9999: with five digits the unsigned subtraction wraps and
// the string constructor throws.
std::string Name(int n) {
  std::string digits = std::to_string(n);
  return "FILE" + std::string(4 - digits.size(), '0') + digits + ".ZIP";
}

// Name(from) .. Name(to).
std::vector<std::string> Names(int from, int to) {
  std::vector<std::string> names;
  for (int n = from; n <= to; ++n) names.push_back(Name(n));
  return names;
}

// Entries 1..count, oldest first as the host appends them; `continuations` lines under each.
std::string List(int count, int continuations = 0) {
  std::string list;
  for (int n = 1; n <= count; ++n) {
    list += FileLine(Name(n), "entry " + std::to_string(n));
    for (int c = 1; c <= continuations; ++c)
      list += std::string(33, ' ') + "| line " + std::to_string(c) + "\r\n";
  }
  return list;
}

// An entry with a long description under a heading whose columns 22-23 are not blank, after
// an older entry.
std::string LongEntry(const std::string& head, int lines) {
  // The heading has no name, size or date columns, and the continuation lines below it hold no
  // file either. OLDEST.ZIP is the one file line here, and it comes last on the screen.
  std::string entry = FileLine("OLDEST.ZIP", "the oldest entry") + head + "\r\n";
  for (int c = 1; c <= lines; ++c)
    entry += std::string(33, ' ') + "| line " + std::to_string(c) + "\r\n";
  return entry;
}

// The search goes on one character after each hit, so overlapping matches count too.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The caller at the keyboard: keys, and waits for the next prompt (each prompt line carries one
// "More").
class Caller {
 public:
  // Keeps a reference, so the door must outlive the caller.
  explicit Caller(DoorProcess& door) : door_(door) {}
  // Counts over the bytes received since the start, not over the screen, so prompts that were
  // scrolled away or overwritten still count. A list with "More" in its own text would upset the
  // count.
  size_t Prompts() const { return Count(door_.CallerBytes(), "More"); }
  // Waits until `count` prompt lines have come and the door waits at the last one.
  bool WaitPrompts(size_t count) {
    // The count alone is reached while the rest of the prompt line is still on its way. The
    // cursor-left sequence of 78 columns closes the line, so bytes that end with it mean the door
    // has stopped writing and waits for a key.
    return door_.WaitFor(
        [&](const CallerTerminal&) {
          return Prompts() >= count && door_.CallerBytes().ends_with("\x1B[78D");
        },
        milliseconds(20000));
  }
  // Sends keys and waits until `prompts` more prompt lines have come.
  bool Keys(const std::string& keys, size_t prompts = 1) {
    // The target is taken before the keys go out. Read afterwards, it could already include a
    // quick answer, and the wait would then ask for one prompt too many. Keys that bring no new
    // prompt, such as T before tagging, go through Door().Send and WaitText instead.
    size_t want = Prompts() + prompts;
    door_.Send(keys);
    return WaitPrompts(want);
  }
  bool WaitText(const std::string& text) { return door_.WaitForText(text, milliseconds(10000)); }
  const CallerTerminal& Screen() const { return door_.Screen(); }
  std::string Row(int r) const { return door_.Screen().Row(r); }
  // The prompt ends by moving the cursor left on its own line, so at a prompt the cursor's row is
  // the prompt's row. Rows above it can be addressed from here when the page has scrolled.
  int PromptRow() const { return door_.Screen().CursorRow(); }
  const std::string& Bytes() const { return door_.CallerBytes(); }
  DoorProcess& Door() { return door_; }

 private:
  DoorProcess& door_;
};

// One row of the table. An empty flagged is a check of its own: after a normal end no flag file
// may be left. With normalEnd false, play has to bring the door to its end itself, and flagged is
// not looked at.
struct Scenario {
  const char* id;  // the test's name
  const char* name;
  std::string list;                                // DIR1.TXT of conference 1
  std::function<void(BbsFixture&)> setup;          // before the fixture is written
  std::function<void(Caller&, BbsFixture&)> play;  // keys and checks from the first prompt on
  std::vector<std::string> flagged;                // the flag file's records afterwards
  int exitCode = 0;
  bool normalEnd = true;  // ends through Q and "Press a key"
};

// With a start position of 0, rfind can match only at the beginning of the row, so a name further
// along does not count.
bool StartsWith(const std::string& row, const std::string& text) { return row.rfind(text, 0) == 0; }

void SecondConference(BbsFixture& b, int n, const std::string& fileName) {
  std::string dir = "BBS/CONF" + std::to_string(n) + "/";
  b.WriteFile(dir + "CONFDATA.1",
              "CONF_FILEPATH     1 C:\\BBS\\CONF" + std::to_string(n) + "\\\r\n");
  b.WriteFile(dir + "DIR1.TXT", FileLine(fileName, "in conference " + std::to_string(n)));
}

// CONFCFG.1 names conferences 1 to 5 whatever the scenario, while acp becomes STD.NFO and decides
// which of them can be reached and in what order. Scenarios get their gaps and odd cases from the
// difference between the two. Conference 1 keeps the scenario's own list.
void FiveConferences(BbsFixture& b, const std::string& acp) {
  std::string cfg = "; conferences\r\n";
  for (int n = 1; n <= 5; ++n)
    cfg += "C " + std::to_string(n) + " Conf C:\\BBS\\CONF" + std::to_string(n) + "\\\r\n";
  b.WriteFile("BBS/CONFCFG.1", cfg);
  b.WriteFile("BBS/STD.NFO", acp);
  for (int n = 2; n <= 5; ++n) SecondConference(b, n, "CONF" + std::to_string(n) + ".ZIP");
}

// The number and the directory go together. Both are set on the drop file's object, which the test
// writes out after the setup has run.
void StartIn(BbsFixture& b, int conference) {
  b.drop.SetCurrentConference(conference);
  b.drop.SetConferenceDir("C:\\BBS\\CONF" + std::to_string(conference) + "\\");
}

// Built on the first call and kept for the run. Each id becomes part of a test name, so it must be
// unique and hold only letters, digits or underscores.
const std::vector<Scenario>& Scenarios() {
  static const std::vector<Scenario> scenarios = {
      {"ScreenByScreen",
       "screen by screen: lines 4 to 23, the prompt on 24, the next page from the prompt's line",
       List(60),
       nullptr,
       [](Caller& c, BbsFixture&) {
         EXPECT_NE(c.Row(4).find("days old"), std::string::npos) << c.Row(4);
         // Row 4 holds the age line, which leaves rows 5 to 23 for 19 entries: 60 down to 42.
         EXPECT_TRUE(StartsWith(c.Row(5), Name(60))) << c.Row(5);
         EXPECT_TRUE(StartsWith(c.Row(23), Name(42))) << c.Row(23);
         EXPECT_NE(c.Row(24).find("More"), std::string::npos);
         EXPECT_EQ(c.PromptRow(), 24);
         // The second page starts on the prompt's row 24 and holds 22 entries, 41 down to 20. With
         // the new prompt they would reach row 46 of a 25-row screen, so it scrolls by 21: entry
         // 42 goes from row 23 to row 2, and entry 20 ends on row 24.
         ASSERT_TRUE(c.Keys("\r"));
         // The caller's terminal has 25 rows: the page went on from row 24 and scrolled.
         EXPECT_TRUE(StartsWith(c.Row(2), Name(42))) << c.Screen().Text();
         EXPECT_TRUE(StartsWith(c.Row(3), Name(41))) << c.Row(3);
         EXPECT_TRUE(StartsWith(c.Row(24), Name(20))) << c.Row(24);
         EXPECT_NE(c.Row(25).find("More"), std::string::npos);
       },
       {}},
      {"FileIdMovesEntryWhole",
       "file_id by file_id: an entry of 5 lines goes whole to the next page",
       List(40, 4),
       nullptr,
       [](Caller& c, BbsFixture&) {
         ASSERT_TRUE(c.Keys("M"));
         EXPECT_NE(c.Screen().Text().find("Mode[ID]"), std::string::npos);
         for (int page = 0; page < 2; ++page) {
           ASSERT_TRUE(c.Keys("\r"));
           EXPECT_NE(c.Row(c.PromptRow() - 1).find("| line 4"), std::string::npos)
               << c.Row(c.PromptRow() - 1);
         }
       },
       {}},
      {"FileIdSplitsLongEntry",
       "file_id by file_id: an entry longer than a page is split",
       LongEntry("-- heading with a long entry --", 60),
       nullptr,
       [](Caller& c, BbsFixture&) {
         ASSERT_TRUE(c.Keys("M"));
         ASSERT_TRUE(c.Keys("\r"));
         EXPECT_NE(c.Row(c.PromptRow() - 1).find("| line 42"), std::string::npos)
             << c.Screen().Text();
         ASSERT_TRUE(c.Keys("\r"));
         EXPECT_NE(c.Screen().Text().find("| line 60"), std::string::npos) << c.Screen().Text();
       },
       {}},
      {"LineByLineTwoPrompts",
       "line by line: two prompts between entries",
       List(30),
       nullptr,
       [](Caller& c, BbsFixture&) {
         // Each M changes the mode and writes a prompt again, from SC to ID and from ID to LN,
         // hence two prompts to wait for.
         ASSERT_TRUE(c.Keys("MM", 2));
         EXPECT_NE(c.Screen().Text().find("Mode[LN]"), std::string::npos);
         // Each file line written carries one ".ZIP", so the count tells whether an Enter brought
         // an entry or only a prompt.
         size_t lines = Count(c.Bytes(), ".ZIP");
         ASSERT_TRUE(c.Keys("\r"));  // the prompt before the next entry
         EXPECT_EQ(Count(c.Bytes(), ".ZIP"), lines);
         ASSERT_TRUE(c.Keys("\r"));  // its line, then the prompt after it
         EXPECT_EQ(Count(c.Bytes(), ".ZIP"), lines + 1);
       },
       {}},
      {"NonstopKeyLost",
       "nonstop: the key that stops it is lost",
       List(3000),
       nullptr,
       [](Caller& c, BbsFixture&) {
         // S starts the nonstop scan and Q arrives while the 3000 entries are being written. Q
         // stops the scan and is used up by that: the one prompt waited for appears, and the door
         // is neither ended nor at its closing pause.
         ASSERT_TRUE(c.Keys("SQ"));
         EXPECT_TRUE(c.Door().Running());
         EXPECT_EQ(Count(c.Bytes(), "Press a key"), 0u);
       },
       {}},
      {"ContinuationsAsInEveryBlock",
       "continuation lines show as they are in the newest block and in an older one; none is a "
       "file line",
       [] {
         // Three lines per entry: the file line, a line indented by two blanks and one indented by
         // twelve. The indents differ from the usual 33, so treating such a line as file columns
         // would show.
         auto entry = [](const std::string& name, const std::string& id) {
           return FileLine(name, id) + "  cont of " + id + "\r\n" + std::string(12, ' ') +
                  "twelve lead\r\n";
         };
         return entry("OLD04.ZIP", "old04") + List(40) + entry("G04.ZIP", "g04");
       }(),
       nullptr,
       [](Caller& c, BbsFixture&) {
         // G04.ZIP is last in the file and so newest, on row 5; its two continuation lines follow
         // on rows 6 and 7, and FILE0040.ZIP comes on row 8.
         EXPECT_EQ(c.Row(6), "  cont of g04") << c.Screen().Text();
         EXPECT_EQ(c.Row(7), std::string(12, ' ') + "twelve lead");
         EXPECT_TRUE(StartsWith(c.Row(8), Name(40))) << c.Row(8);
         c.Door().Send("T");
         ASSERT_TRUE(c.WaitText("Select"));
         // The highlight starts on G04.ZIP. One Down must pass over both continuation lines, so
         // the space flags FILE0040.ZIP, the one name expected in the flag file.
         ASSERT_TRUE(c.Keys(kDown + " \r"));  // the row after G04.ZIP is the next file
         ASSERT_TRUE(c.Keys("S"));            // on to the older block and the end
         EXPECT_EQ(Count(c.Bytes(), "  cont of old04"), 1u) << "written whole, not in file columns";
         // Once for G04.ZIP in the newest block and once for OLD04.ZIP at the far end of the file.
         EXPECT_EQ(Count(c.Bytes(), std::string(12, ' ') + "twelve lead"), 2u);
       },
       {Name(40)}},
      {"FlagMarkColumn13",
       "flag mark in column 13; a 13-character file line",
       FileLine(Name(1), "one", 'X') + FileLine(Name(2), "two") + "SHORT.ZIP   X\r\n",
       [](BbsFixture& b) {
         // The second name is in lower case while the list has SHORT.ZIP, so the mark appears only
         // if the comparison ignores case.
         b.WriteFile("BBS/FILEFLAG.1", flag_record::EncodeAll({"FILE0002.ZIP", "short.zip"}));
       },
       [](Caller& c, BbsFixture&) {
         std::string text = c.Screen().Text();
         // This line ends at column 13, where the list has an X; the mark takes its place.
         EXPECT_NE(text.find("SHORT.ZIP   " + kMark), std::string::npos) << text;
         EXPECT_NE(text.find(Name(2) + kMark + "   12345"), std::string::npos) << text;
         // Four blanks: column 13 and the three that pad 12345 to eight columns. The X that the
         // list holds in column 13 of this unflagged entry is not shown.
         EXPECT_NE(text.find(Name(1) + "    12345"), std::string::npos) << text;
       },
       {"FILE0002.ZIP", "short.zip"}},
      {"QuitMidEntry",
       "Q in the middle of an entry ends the listing at once",
       LongEntry("-- heading with a long entry --", 60),
       nullptr,
       [](Caller& c, BbsFixture&) {
         c.Door().Send("Q");
         EXPECT_TRUE(c.WaitText("Press a key"));
         EXPECT_EQ(Count(c.Bytes(), "| line 30"), 0u);
         EXPECT_EQ(Count(c.Bytes(), "More"), 1u);
       },
       {}},
      {"QuitInLineMode",
       "Q in scan mode 3 ends at once, with no prompt for the rest of the block",
       List(60),
       nullptr,
       [](Caller& c, BbsFixture&) {
         ASSERT_TRUE(c.Keys("MM", 2));
         // The count is taken in line mode with most of the newest block still to come. A Q that
         // ended only the current entry would add prompts.
         size_t prompts = c.Prompts();
         c.Door().Send("Q");
         EXPECT_TRUE(c.WaitText("Press a key"));
         EXPECT_EQ(c.Prompts(), prompts);
       },
       {}},
      {"EndOfListModeChange",
       "M and Enter at the end-of-list prompt write the first lines again; a heading first",
       "=== Our files ===\r\n" + List(3),
       nullptr,
       [](Caller& c, BbsFixture&) {
         // The "s" of "files" stands in column 13, the flag mark's column, and is blanked like the
         // X of an unflagged file line.
         EXPECT_NE(c.Screen().Text().find("=== Our file  ==="), std::string::npos)
             << c.Screen().Text();
         // A heading and three entries fit on one page, so the first prompt is already the one at
         // the end of the list. The heading has then been written twice: at the start and after
         // Enter.
         ASSERT_TRUE(c.Keys("M"));
         ASSERT_TRUE(c.Keys("\r"));
         EXPECT_EQ(Count(c.Bytes(), "Our file"), 2u);
         EXPECT_NE(c.Screen().Text().find("Mode[ID]"), std::string::npos);
       },
       {}},
      {"UpNearNewest",
       "Up near the newest entries starts again from the newest",
       List(60),
       nullptr,
       [](Caller& c, BbsFixture&) {
         // Only the bytes after this point belong to the new page. The title must come before
         // entry 60, and 60 before 59, which shows that the listing began again from its top.
         size_t before = c.Bytes().size();
         ASSERT_TRUE(c.Keys(kUp));
         std::string page = c.Bytes().substr(before);
         EXPECT_LT(page.find("Test Files"), page.find(Name(60)));
         EXPECT_LT(page.find(Name(60)), page.find(Name(59)));
       },
       {}},
      {"UpAmongTheFirstLines",
       "Up at a prompt among the first lines of the file goes back to the listing",
       LongEntry("HEAD of the list here", 40)
           .substr(FileLine("OLDEST.ZIP", "the oldest entry").size()),
       nullptr,
       [](Caller& c, BbsFixture&) {
         ASSERT_TRUE(c.Keys(kUp));
         EXPECT_NE(c.Screen().Text().find("| line 19"), std::string::npos) << c.Screen().Text();
         ASSERT_TRUE(c.Keys("\r"));
         EXPECT_NE(c.Screen().Text().find("| line 40"), std::string::npos) << c.Screen().Text();
       },
       {}},
      {"HelpThenPage",
       "after the help pages the next page fills the empty screen",
       List(60),
       nullptr,
       [](Caller& c, BbsFixture&) {
         // One key opens the help and two blanks leaf through it. The first page ended with entry
         // 42, so entry 41 on the new page shows that the help cost no entry.
         ASSERT_TRUE(c.Keys("?  "));
         std::string text = c.Screen().Text();
         EXPECT_NE(text.find(Name(41)), std::string::npos) << text;
         EXPECT_NE(text.find(Name(21)), std::string::npos) << text;
       },
       {}},
      {"DownAtEnd",
       "Down at the end of the list keeps the position and ends",
       List(10),
       nullptr,
       [](Caller& c, BbsFixture&) {
         // Ten entries fit on the first page, so there is nothing older to go to. Send is used
         // because no further prompt follows.
         c.Door().Send(kDown);
         EXPECT_TRUE(c.WaitText("Press a key"));
       },
       {}},
      {"Position5",
       "position 5% on the first page",
       [] {
         // 19 950 bytes: 20 blocks, the first page's 19 lines complete inside the two newest.
         std::string list = FileLine(Name(1), std::string(115, 'd'));
         // The first line has 33 + 115 + 2 = 150 bytes and the others 33 + 65 + 2 = 100, which
         // gives 150 + 198 * 100 = 19 950. Changing FileLine or a description length moves the
         // block borders, and the percentage with them.
         for (int n = 2; n <= 199; ++n) list += FileLine(Name(n), std::string(65, 'd'));
         return list;
       }(),
       nullptr,
       [](Caller& c, BbsFixture&) {
         EXPECT_NE(c.Screen().Text().find("Pos[ 5%]"), std::string::npos) << c.Row(24);
       },
       {}},
      {"Position42",
       "position 42% after jumps towards the older entries in line mode",
       [] {
         // 49 950 bytes: 50 blocks; in line mode each Down prompts as soon as a head line is met.
         std::string list = FileLine(Name(1), std::string(115, 'd'));
         // The same line lengths as in Position5: 150 + 498 * 100 = 49 950 bytes.
         for (int n = 2; n <= 499; ++n) list += FileLine(Name(n), std::string(65, 'd'));
         return list;
       }(),
       nullptr,
       [](Caller& c, BbsFixture&) {
         ASSERT_TRUE(c.Keys("MM", 2));
         for (int jump = 0; jump < 10; ++jump) ASSERT_TRUE(c.Keys(kDown));  // blocks 3, 5, ... 21
         // From block 1, ten jumps of two blocks lead to block 21, and 21 of 50 is 42%.
         EXPECT_NE(c.Screen().Text().find("Pos[42%]"), std::string::npos) << c.Screen().Text();
       },
       {}},
      {"Position100",
       "position 100% shows as 10",
       List(6000),
       nullptr,
       [](Caller& c, BbsFixture&) {
         c.Door().Send("S");
         // The number has room for two characters, so 100 loses its last digit. The door's own
         // wait is called because WaitText gives up after 10 seconds, which 6000 entries may need
         // more than.
         EXPECT_TRUE(c.Door().WaitForText("Pos[10%]", milliseconds(20000)));
       },
       {}},
      {"Conference005",
       "conference 5 shows as 005",
       List(3),
       [](BbsFixture& b) { b.drop.SetCurrentConference(5); },
       [](Caller& c, BbsFixture&) {
         // The number is padded to three digits; Conference1234 shows that a longer one is written
         // in full rather than cut.
         EXPECT_NE(c.Screen().Text().find("Mode[SC][005]]"), std::string::npos);
       },
       {}},
      {"Conference1234",
       "conference 1234 shows as 1234",
       List(3),
       [](BbsFixture& b) { b.drop.SetCurrentConference(1234); },
       [](Caller& c, BbsFixture&) {
         EXPECT_NE(c.Screen().Text().find("Mode[SC][1234]]"), std::string::npos);
       },
       {}},
      {"ColourToggleTwice",
       "X twice: colours off and back",
       List(90),
       nullptr,
       [](Caller& c, BbsFixture&) {
         // The name colour @X0B is bright cyan: colour 6, bold.
         EXPECT_EQ(c.Screen().Foreground(5, 1), 6);
         EXPECT_TRUE(c.Screen().Bold(5, 1));
         // X goes on with the next page, as Enter does.
         ASSERT_TRUE(c.Keys("X"));
         ASSERT_TRUE(c.Keys("\r"));
         // Row 24 is the last entry above the prompt once the page has scrolled. Colour 6 and bold
         // together make the name colour, so either one alone is accepted here.
         EXPECT_FALSE(c.Screen().Foreground(24, 1) == 6 && c.Screen().Bold(24, 1)) << c.Row(24);
         ASSERT_TRUE(c.Keys("X"));
         ASSERT_TRUE(c.Keys("\r"));
         EXPECT_EQ(c.Screen().Foreground(24, 1), 6) << c.Row(24);
         EXPECT_TRUE(c.Screen().Bold(24, 1));
       },
       {}},
      {"ColourToggleSkipsNothing",
       "X, X and Enter: every entry and its continuation line still come, in order",
       List(60, 1),
       nullptr,
       [](Caller& c, BbsFixture&) {
         ASSERT_TRUE(c.Keys("X"));
         ASSERT_TRUE(c.Keys("X"));
         ASSERT_TRUE(c.Keys("\r"));
         // The first page has 19 rows for the list and the three keys bring 22 each: 85 lines,
         // enough for the 80 of entries 60 to 21.
         const std::string& bytes = c.Bytes();
         size_t at = 0;
         for (int n = 60; n > 20; --n) {
           // The search goes on from the previous hit, so a name that came out of order is not
           // found. Between two names there must be a continuation line; where the next name has
           // not come yet, npos is the largest value and the comparison holds.
           at = bytes.find(Name(n), at);
           ASSERT_NE(at, std::string::npos) << Name(n) << " skipped";
           EXPECT_LT(bytes.find("| line 1", at), bytes.find(Name(n - 1), at))
               << Name(n) << "'s line skipped";
         }
       },
       {}},
      {"TagNothing",
       "T with nothing to tag shows the prompt again",
       LongEntry("-- heading with a long entry --", 60),
       nullptr,
       [](Caller& c, BbsFixture&) {
         // The page shows only the heading and its continuation lines, none of them a file, so T
         // brings the prompt back instead of a selection.
         ASSERT_TRUE(c.Keys("T"));
         EXPECT_EQ(Count(c.Bytes(), "SPACE"), 0u);
       },
       {}},
      {"TagOnScreenWraps",
       "tagging on the screen wraps both ways",
       List(60),
       nullptr,
       [](Caller& c, BbsFixture&) {
         c.Door().Send("T");
         ASSERT_TRUE(c.WaitText("Select"));
         // The highlight starts on row 5 with FILE0060.ZIP. Up wraps to the bottom of the page,
         // FILE0042.ZIP, and Down wraps back to the top.
         ASSERT_TRUE(c.Keys(kUp + " " + kDown + " \r"));  // the last row, then row 1
       },
       {"FILE0042.ZIP", "FILE0060.ZIP"}},
      {"TagLineAfterNonstop",
       "tagging on the tag line after a nonstop scan offers the last 50",
       List(80),
       nullptr,
       [](Caller& c, BbsFixture&) {
         ASSERT_TRUE(c.Keys("S"));
         c.Door().Send("T");
         ASSERT_TRUE(c.WaitText("Nonstop"));
         // The scan ended with entry 1, so the last 50 are 50 down to 1, and the first one offered
         // is FILE0050.ZIP.
         EXPECT_TRUE(c.WaitText(Name(50)));
         ASSERT_TRUE(c.Keys(" \r"));
       },
       {"FILE0050.ZIP"}},
      {"HundredFlagsKept", "a host's flag file of 100 names is written back whole", List(5),
       [](BbsFixture& b) {
         // The caller presses no key but those that leave, so the door itself must carry the 100
         // records from start to end.
         std::vector<std::string> names;
         for (int n = 1; n <= 100; ++n) names.push_back(Name(n));
         b.WriteFile("BBS/FILEFLAG.1", flag_record::EncodeAll(names));
       },
       [](Caller&, BbsFixture&) {}, Names(1, 100)},
      {"FortyTaggedAndFlagged",
       "25 files tagged after a nonstop scan and 15 flagged by name are all kept", List(80),
       nullptr,
       [](Caller& c, BbsFixture&) {
         ASSERT_TRUE(c.Keys("S"));
         c.Door().Send("T");
         ASSERT_TRUE(c.WaitText("Nonstop"));
         std::string keys;
         // Each pair flags the highlighted file and moves to the next older one.
         for (int n = 1; n <= 25; ++n) keys += " +";  // rows 1..25: FILE0050 down to FILE0026
         c.Door().Send(keys);
         ASSERT_TRUE(c.Keys("\r"));
         c.Door().Send("F");
         ASSERT_TRUE(c.WaitText("Enter=none:"));
         std::string typed;
         for (int n = 1; n <= 15; ++n) typed += Name(n) + " ";
         ASSERT_TRUE(c.Keys(typed + "\r"));
       },
       [] {
         // The tagged files are expected from 26 up to 50, although they were tagged from 50 down.
         // The names typed at F follow in the order typed.
         std::vector<std::string> names = Names(26, 50);
         for (const std::string& name : Names(1, 15)) names.push_back(name);
         return names;
       }()},
      {"UntagFlaggedName",
       "untagging a name flagged with F takes it out",
       List(60),
       nullptr,
       [](Caller& c, BbsFixture&) {
         c.Door().Send("F");
         ASSERT_TRUE(c.WaitText("Enter=none:"));
         ASSERT_TRUE(c.Keys(Name(60) + "\r"));
         c.Door().Send("T");
         ASSERT_TRUE(c.WaitText("Select"));
         // The highlight starts on FILE0060.ZIP, the name just typed at F. The space toggles, so
         // it takes the flag off, and with no names left the flag file must be gone.
         ASSERT_TRUE(c.Keys(" \r"));
       },
       {}},
      {"FlagByName",
       "F: Enter alone, C, several names, a name twice",
       List(5),
       [](BbsFixture& b) { b.WriteFile("BBS/FILEFLAG.1", flag_record::EncodeAll({"OLD.ZIP"})); },
       [](Caller& c, BbsFixture&) {
         // In turn: Enter alone keeps OLD.ZIP, C empties the flags, the third line adds A.ZIP and
         // B.ZIP in capitals, and the fourth adds A.ZIP again, since a repeated name is not
         // dropped.
         for (const char* line : {"\r", "c\r", "a.zip b.zip\r", "A.ZIP\r"}) {
           c.Door().Send("F");
           ASSERT_TRUE(c.WaitText("Enter=none:"));
           ASSERT_TRUE(c.Keys(line));
         }
       },
       {"A.ZIP", "B.ZIP", "A.ZIP"}},
      {"FlagByNameSpacesAndDelete",
       "F: spaces around names make no names; DEL erases as Backspace does",
       List(5),
       nullptr,
       [](Caller& c, BbsFixture&) {
         // The last line is "abx", DEL, "c.zip": DEL takes the x away and leaves ABC.ZIP. The
         // literal is split after \x7f because the c that follows is a hex digit and would be read
         // as part of the escape.
         for (const char* line : {"  lead.zip  \r", "   \r", "  a.zip   b.zip \r",
                                  "abx\x7f"
                                  "c.zip\r"}) {
           c.Door().Send("F");
           ASSERT_TRUE(c.WaitText("Enter=none:"));
           ASSERT_TRUE(c.Keys(line));
         }
       },
       {"LEAD.ZIP", "A.ZIP", "B.ZIP", "ABC.ZIP"}},
      {"ConferenceStepping",
       "conferences 1, 2 and 5: Right steps over 3 and 4 and wraps, Left wraps back",
       List(3),
       [](BbsFixture& b) {
         FiveConferences(b, "CONFERENCE 1\r\nCONFERENCE 2\r\nCONFERENCE 5\r\n");
         StartIn(b, 2);
       },
       [](Caller& c, BbsFixture&) {
         ASSERT_TRUE(c.Keys(kRight));
         EXPECT_NE(c.Screen().Text().find("[005]]"), std::string::npos);
         EXPECT_NE(c.Screen().Text().find("CONF5.ZIP"), std::string::npos);
         // This step is made with "*" and goes from 5, the last conference listed, to 1.
         ASSERT_TRUE(c.Keys("*"));
         EXPECT_NE(c.Screen().Text().find("[001]]"), std::string::npos);
         ASSERT_TRUE(c.Keys(kLeft));
         EXPECT_NE(c.Screen().Text().find("[005]]"), std::string::npos);
       },
       {}},
      {"ConferenceBound132",
       "conferences listed 1, 3, 2: the last line is the bound",
       List(3),
       [](BbsFixture& b) {
         FiveConferences(b, "CONFERENCE 1\r\nCONFERENCE 3\r\nCONFERENCE 2\r\n");
       },
       [](Caller& c, BbsFixture&) {
         // The bound is 2, so stepping goes from 1 to 2 and back to 1 without reaching 3. The
         // digit key is not held to the bound: 3 is listed, so it can be chosen directly, and Left
         // from there leads to 2.
         ASSERT_TRUE(c.Keys(kRight));
         EXPECT_NE(c.Screen().Text().find("[002]]"), std::string::npos);
         ASSERT_TRUE(c.Keys(kRight));
         EXPECT_NE(c.Screen().Text().find("[001]]"), std::string::npos);
         ASSERT_TRUE(c.Keys("3"));
         EXPECT_NE(c.Screen().Text().find("[003]]"), std::string::npos);
         ASSERT_TRUE(c.Keys(kLeft));
         EXPECT_NE(c.Screen().Text().find("[002]]"), std::string::npos);
       },
       {}},
      {"UnlistedDigit",
       "a digit the ACP info file does not list changes nothing",
       List(60),
       [](BbsFixture& b) { FiveConferences(b, "CONFERENCE 1\r\nCONFERENCE 2\r\n"); },
       [](Caller& c, BbsFixture&) {
         // Conference 4 has its CONFCFG entry, data file and list, so only its absence from
         // STD.NFO keeps the caller out.
         ASSERT_TRUE(c.Keys("4"));
         EXPECT_NE(c.Screen().Text().find("[001]]"), std::string::npos);
         EXPECT_EQ(Count(c.Bytes(), "CONF4.ZIP"), 0u);
       },
       {}},
      {"MissingFromConfcfg",
       "a conference missing from CONFCFG gives conference 1",
       List(3),
       [](BbsFixture& b) {
         FiveConferences(b, "CONFERENCE 1\r\nCONFERENCE 2\r\nCONFERENCE 7\r\n");
         // Starting in conference 2 makes the arrival in 1 a visible change.
         StartIn(b, 2);
       },
       [](Caller& c, BbsFixture&) {
         ASSERT_TRUE(c.Keys("7"));
         EXPECT_NE(c.Screen().Text().find("[001]]"), std::string::npos);
         EXPECT_NE(c.Screen().Text().find(Name(3)), std::string::npos);
       },
       {}},
      {"ListDoesNotOpen",
       "a list that does not open is passed over",
       List(3),
       [](BbsFixture& b) {
         FiveConferences(b, "CONFERENCE 1\r\nCONFERENCE 2\r\nCONFERENCE 3\r\n");
         // The data file of conference 2 stays, so the conference has a file area whose list is
         // missing. Right then goes on to 3.
         b.Remove("BBS/CONF2/DIR1.TXT");
       },
       [](Caller& c, BbsFixture&) {
         ASSERT_TRUE(c.Keys(kRight));
         EXPECT_NE(c.Screen().Text().find("[003]]"), std::string::npos);
         EXPECT_NE(c.Screen().Text().find("CONF3.ZIP"), std::string::npos);
       },
       {}},
      {"DataFileMissing",
       "a conference data file that cannot be opened counts as one without file areas",
       List(60),
       [](BbsFixture& b) {
         FiveConferences(b, "CONFERENCE 1\r\nCONFERENCE 2\r\n");
         // The list of conference 2 is still there, but without the data file the door does not
         // look for it. Unlike in ListDoesNotOpen, the caller ends up in this conference, with 002
         // in the prompt.
         b.Remove("BBS/CONF2/CONFDATA.1");
       },
       [](Caller& c, BbsFixture&) {
         size_t prompts = c.Prompts();
         c.Door().Send(kRight);
         ASSERT_TRUE(c.WaitText("No filearea."));
         ASSERT_TRUE(c.WaitPrompts(prompts + 1));
         EXPECT_NE(c.Screen().Text().find("[002]]"), std::string::npos);
       },
       {}},
      {"NoListOpens",
       "no list opens on a full round: the caller stays where they were",
       List(60),
       [](BbsFixture& b) {
         FiveConferences(b, "CONFERENCE 1\r\nCONFERENCE 2\r\n");
         b.Remove("BBS/CONF2/DIR1.TXT");
       },
       [](Caller& c, BbsFixture& b) {
         // The list was present when the door opened it; removing it now leaves no list that a
         // full round could open. On POSIX systems an open file can still be read after its name
         // is gone, so Enter can go on with the next page.
         b.Remove("BBS/CONF1/DIR1.TXT");  // the open list stays readable
         size_t prompts = c.Prompts();
         c.Door().Send(kRight);
         ASSERT_TRUE(c.WaitText("No filearea."));
         ASSERT_TRUE(c.WaitPrompts(prompts + 1));
         EXPECT_NE(c.Screen().Text().find("[001]]"), std::string::npos);
         ASSERT_TRUE(c.Keys("\r"));  // the listing goes on in the open list
         EXPECT_NE(c.Screen().Text().find(Name(20)), std::string::npos);
       },
       {}},
      {"MissingAcpFile",
       "a missing ACP info file ends the run with code 2",
       List(3),
       [](BbsFixture& b) { b.Remove("BBS/STD.NFO"); },
       [](Caller& c, BbsFixture&) {
         // The door reaches its first prompt without STD.NFO; the missing file ends the run only
         // when a conference key needs it.
         c.Door().Send(kRight);
         EXPECT_EQ(c.Door().Wait(milliseconds(10000)), 2);
         EXPECT_NE(c.Door().ScreenDump().find(kMark + " ACP-info file not found."),
                   std::string::npos);
       },
       {},
       2,
       false},
  };
  return scenarios;
}

// GoogleTest finds this overload through the namespace of Scenario, so it has to stay there.
// Without it, failures would show the parameter as raw bytes.
void PrintTo(const Scenario& s, std::ostream* out) { *out << s.name; }

// Every scenario runs twice: the caller on a plain socket, and on a socket that speaks telnet.
class Listing : public ::testing::TestWithParam<std::tuple<Scenario, bool>> {};

TEST_P(Listing, Scenario) {
  const Scenario& s = std::get<0>(GetParam());
  const bool telnet = std::get<1>(GetParam());
  SCOPED_TRACE(s.name);
  {
    BbsFixture bbs;
    bbs.WriteFile("BBS/CONF1/DIR1.TXT", s.list);
    bbs.Write();
    // The setup runs on a fixture already written, so it can replace or remove files. What it
    // changes in bbs.drop reaches the door through WriteDrop below, which therefore has to come
    // later.
    if (s.setup) s.setup(bbs);
    bbs.WriteConfig();
    bbs.WriteDrop();
    // Flag file and drop file are read before the door starts, as it may touch both from then on.
    bool flagsBefore = bbs.Exists("BBS/FILEFLAG.1");
    std::string flagBytes = flagsBefore ? bbs.ReadFile("BBS/FILEFLAG.1") : "";
    std::string drop = bbs.ReadFile("BBS/TQDOOR.1");

    DoorOptions options = OptionsFor(bbs);
    options.telnet = telnet;
    DoorProcess door(options);
    Caller caller(door);
    ASSERT_TRUE(caller.WaitPrompts(1)) << door.Screen().Text() << door.Stderr();
    // A failed ASSERT inside play leaves only the lambda, so the ending below still runs and may
    // report failures that follow from the first.
    s.play(caller, bbs);
    if (s.normalEnd) {
      // QuitMidEntry, QuitInLineMode and DownAtEnd arrive here already at the pause. The text is
      // then found from before, and this Q serves as the key pressed there.
      door.Send("Q");
      EXPECT_TRUE(door.WaitForText("Press a key", milliseconds(10000))) << door.Screen().Text();
      door.Send(" ");
      EXPECT_EQ(door.Wait(milliseconds(10000)), s.exitCode) << door.Stderr();
      if (s.flagged.empty()) {
        // Start-up may have created an empty flag file; a run that ends normally with no flags
        // must not leave it behind.
        EXPECT_FALSE(bbs.Exists("BBS/FILEFLAG.1"));
      } else {
        EXPECT_EQ(bbs.ReadFile("BBS/FILEFLAG.1"), flag_record::EncodeAll(s.flagged));
      }
    } else {
      EXPECT_EQ(door.Wait(milliseconds(10000)), s.exitCode);
      // The flag file stays as start-up left it: as the host wrote it, or created empty.
      EXPECT_EQ(bbs.ReadFile("BBS/FILEFLAG.1"), flagBytes);
    }
    EXPECT_EQ(bbs.ReadFile("BBS/TQDOOR.1"), drop);
  }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Listing,
                         ::testing::Combine(::testing::ValuesIn(Scenarios()), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<Scenario, bool>>& info) {
                           // The id is used, not the name, because GoogleTest allows no blanks or
                           // punctuation in test names. Position5 gives Position5OverSocket and
                           // Position5OverTelnet.
                           return std::string(std::get<0>(info.param).id) +
                                  (std::get<1>(info.param) ? "OverTelnet" : "OverSocket");
                         });

// Characters on a row as the terminal shows them (UTF-8 continuation bytes are not counted).
size_t Columns(const std::string& row) {
  size_t n = 0;
  // Bytes of the form 10xxxxxx continue a character and are skipped. The flag mark E2 96 A0 counts
  // as one: E2 & C0 is C0, while 96 and A0 both give 80. Each character is taken to be one column
  // wide.
  for (unsigned char c : row) n += (c & 0xC0) != 0x80;
  return n;
}

// A caller whose terminal speaks UTF-8: every status line is 77 columns wide, with the prompt's
// down and up triangles and the flag mark as their glyphs, on a plain and on a telnet line.
TEST(ListingUtf8, StatusLinesAre77ColumnsWithTheirGlyphs) {
  const std::string kTriangles = "[\xE2\x96\xBC/\xE2\x96\xB2]";  // [▼/▲]
  for (bool telnet : {false, true}) {
    SCOPED_TRACE(telnet ? "telnet" : "socket");
    BbsFixture bbs;
    bbs.WriteFile("BBS/CONF1/DIR1.TXT", List(60));
    // Flagging the newest entry puts a three-byte glyph on the first row and into the brackets of
    // the line-tagging status line.
    bbs.WriteFile("BBS/FILEFLAG.1", flag_record::EncodeAll({Name(60)}));
    bbs.Write();
    DoorOptions options = OptionsFor(bbs);
    options.telnet = telnet;
    options.utf8 = true;
    DoorProcess door(options);
    Caller c(door);
    ASSERT_TRUE(c.WaitPrompts(1)) << door.Screen().Text() << door.Stderr();
    auto statusLine = [&](int row, const std::string& holds) {
      EXPECT_EQ(Columns(c.Row(row)), 77u) << row << ": " << c.Row(row);
      EXPECT_NE(c.Row(row).find(holds), std::string::npos) << row << ": " << c.Row(row);
    };
    statusLine(1, "[ VORLIX 3.3 ]");  // the title bar
    statusLine(2, "| Test Files");
    statusLine(3, "`---");
    statusLine(4, " days old ]");
    EXPECT_TRUE(StartsWith(c.Row(5), Name(60) + kMark)) << c.Row(5);
    statusLine(c.PromptRow(), "Jump-" + kTriangles + "-Mode");

    door.Send("T");
    ASSERT_TRUE(c.WaitText("Select"));
    // Tagging writes its status line over the prompt's row. The Enter that follows leaves without
    // flagging and brings the prompt back, which the next step needs.
    statusLine(24, "--Select-" + kTriangles + "---");
    ASSERT_TRUE(c.Keys("\r"));

    ASSERT_TRUE(c.Keys("MM", 2));
    door.Send("T");
    ASSERT_TRUE(c.WaitText("Line-tagging"));
    // The highlight in the brackets: the first entry of the page, flagged.
    statusLine(24, "[" + Name(60) + kMark + "]--Line-tagging-" + kTriangles + "-Quit-");
    ASSERT_TRUE(c.Keys("\r"));

    ASSERT_TRUE(c.Keys("S"));  // nonstop to the end of the list
    door.Send("T");
    ASSERT_TRUE(c.WaitText("Nonstop-tagging"));
    // The nonstop scan has scrolled the screen, so the row comes from the cursor instead of a
    // fixed number.
    statusLine(c.PromptRow(), "]-Nonstop-tagging-[+/-]-Tag-");
    ASSERT_TRUE(c.Keys("\r"));
    door.Send("Q");
    ASSERT_TRUE(c.WaitText("Press a key"));
    door.Send(" ");
    EXPECT_EQ(door.Wait(), 0) << door.Stderr();
  }
}

// In local mode the sysop's keyboard drives the listing: the cursor keys arrive as PC scan
// codes, and any other extended key acts as the character of its scan code (PgDn as Q).
TEST(ListingLocal, SysopKeysOnARealTerminal) {
  BbsFixture bbs;
  bbs.WriteFile("BBS/CONF1/DIR1.TXT", List(60));
  bbs.drop.SetLocalMode(true);
  bbs.Write();
  const std::vector<std::string> env = bbs.TerminalEnvironment();
  // The door runs under a shell so that its exit code is printed to the screen. The sleep keeps
  // the session open long enough for that text to be captured.
  TmuxSession terminal(
      "sh -c 'cd " + bbs.DoorDir() + " && " + VORLIX_BIN + " 1; echo EXIT=$?; sleep 10'", env);
  ASSERT_TRUE(terminal.WaitFor("Pos[", milliseconds(10000))) << terminal.Capture();
  // FILE0042.ZIP is the last entry of a first page of 19, so the local screen is filled like the
  // caller's.
  EXPECT_NE(terminal.Capture().find(Name(42)), std::string::npos) << terminal.Capture();
  terminal.SendKeys({"Down"});  // one block towards the older entries
  ASSERT_TRUE(terminal.WaitFor(Name(5), milliseconds(10000))) << terminal.Capture();
  terminal.SendKeys({"Up"});  // back to the newest
  ASSERT_TRUE(terminal.WaitFor(Name(60), milliseconds(10000))) << terminal.Capture();
  // PgDn has the PC scan code 0x51, which is the character Q, so the listing quits.
  terminal.SendKeys({"PageDown"});
  ASSERT_TRUE(terminal.WaitFor("Press a key")) << terminal.Capture();
  terminal.SendText(" ");
  EXPECT_TRUE(terminal.WaitFor("EXIT=0")) << terminal.Capture();
}

}  // namespace
