// Checking a file list against the way the lister reads it.
#include "tools/lists/check_list.h"

#include <getopt.h>

#include <cstdio>
#include <ctime>
#include <optional>

#include "lister/dateheader.h"
#include "lister/list_format.h"
#include "tools/lists/list_files.h"
#include "tools/lists/list_line.h"
#include "tools/common/options.h"

namespace checklist {

namespace {

constexpr char kEsc = 0x1B;

bool Digit(char c) { return listformat::IsDigit(c); }

// A line as the lister stores it: CRs removed, cut at a NUL, with what was found on the way.
struct RawLine {
  std::string text;
  bool loneCr = false;
  bool nul = false;
  bool crlf = false;
  bool ended = false;  // by an LF
};

std::vector<RawLine> SplitAsReader(std::string_view bytes) {
  std::vector<RawLine> lines;
  RawLine line;
  bool cut = false;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\n') {
      line.ended = true;
      lines.push_back(line);
      line = RawLine{};
      cut = false;
    } else if (c == '\r') {
      // CRs are dropped wherever they stand; one with text after it on the same line joins.
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
        line.crlf = true;
      } else if (i + 1 < bytes.size() && bytes[i + 1] != '\r') {
        line.loneCr = true;
      }
    } else if (c == '\0') {
      line.nul = true;
      cut = true;
    } else if (!cut) {
      line.text += c;
    }
  }
  if (!line.text.empty() || line.nul || line.loneCr) lines.push_back(line);
  return lines;
}

// The columns the lister gives a line: colour codes take none, a TAB eight.
long VisibleWidth(const std::string& text) {
  long width = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '@' && i + 1 < text.size() && (text[i + 1] == 'X' || text[i + 1] == 'x')) {
      width -= 4;
    }
    width += text[i] == '\t' ? 8 : 1;
  }
  return width;
}

// A MM-DD-YY date at a 0-based position: month 1-12, a day the month has.
bool ValidDate(const std::string& t, size_t at, int& month, int& day, int& year) {
  const std::optional<listformat::ListDate> date = listformat::DateAt(t, at);
  if (!date) return false;
  month = date->month, day = date->day, year = date->twoDigitYear;
  return true;
}

size_t DateColumnFrom(const std::string& t, size_t from) { return listformat::FirstDateColumn(t, from); }

std::string Quoted(const std::string& t, size_t at, size_t length) {
  std::string piece = at < t.size() ? t.substr(at, length) : "";
  for (char& c : piece)
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  return "\"" + piece + "\"";
}

class Checker {
 public:
  explicit Checker(Today today) : today_(today) {}

  void Line(long number, const RawLine& raw) {
    number_ = number;
    const std::string& t = raw.text;
    if (raw.loneCr) Error("a CR without an LF: the lister ends no line there and joins this line with the next");
    if (raw.nul) Error("a NUL byte: the lister cuts the line there and loses the rest");
    ControlBytes(t);
    const bool head = !t.empty() && t[0] != ' ';
    if (head) {
      CloseEntry();
      entryLines_ = 1;
      HeadLine(t);
    } else {
      ++entryLines_;
      ++summary_.continuations;
      Continuation(t);
    }
  }

  Summary Finish(std::vector<Finding>& findings) {
    CloseEntry();
    findings = std::move(findings_);
    for (const Finding& f : findings) ++(f.error ? summary_.errors : summary_.warnings);
    return summary_;
  }

 private:
  void Error(std::string what) { findings_.push_back({number_, true, std::move(what)}); }
  void Warning(std::string what) { findings_.push_back({number_, false, std::move(what)}); }

  void CloseEntry() {
    if (entryLines_ > summary_.mostEntryLines) summary_.mostEntryLines = entryLines_;
    if (entryLines_ > listline::kEntryLines)
      findings_.push_back({entryLine_, false, "an entry of " + std::to_string(entryLines_) +
                                                  " lines: the lister shows it in parts of 100 lines"});
    entryLines_ = 0;
  }

  void ControlBytes(const std::string& t) {
    for (size_t i = 0; i < t.size(); ++i) {
      const auto c = static_cast<unsigned char>(t[i]);
      const std::string column = "column " + std::to_string(i + 1);
      if (c == static_cast<unsigned char>(kEsc)) {
        Error("an ESC byte at " + column + ": the caller's terminal takes what follows as a command");
      } else if (c == '\t') {
        const bool head = !t.empty() && t[0] != ' ';
        if (head && i < listline::kDescriptionColumn - 1)
          Error("a TAB at " + column + ": the lister shows it as 8 spaces, which moves the size and date columns");
        else
          Warning("a TAB at " + column + ": the lister shows it as 8 spaces");
      } else if (c < 0x20) {
        Warning("control byte " + std::to_string(c) + " at " + column + ": the lister shows a space");
      } else if (c == 0x7F) {
        Warning("a DEL byte at " + column + ": most terminals show nothing");
      }
    }
  }

  void Width(const std::string& t, long most, const std::string& shown) {
    const long width = VisibleWidth(t);
    if (width > most)
      Warning(std::to_string(width) + " columns: the lister shows " + shown + std::to_string(most) +
              ", the rest is cut");
  }

  // A head line that is not a file line (columns 22-23 not blank): a heading.
  void Heading(const std::string& t) {
    ++summary_.headings;
    if (size_t column = DateColumnFrom(t, listline::kNameWidth))
      Error("a file line out of its columns (a date at column " + std::to_string(column) +
            ", columns 22-23 not blank): the lister shows it as a heading, without its date header");
    else if (number_ == 1)  // the file's first line goes out as it is
      Width(t, listline::kLineWidth, "only ");
    else
      Width(t, listline::kDescriptionWidth, "a heading from column 34, only ");
  }

  void HeadLine(const std::string& t) {
    entryLine_ = number_;
    if (!listformat::SizeColumnsBlank(t)) return Heading(t);
    Width(t, listline::kLineWidth, "only ");
    ++summary_.entries;
    if (t.size() >= 13 && t[12] != ' ')
      Error("the name runs into column 13 (names have 12 columns): the flag mark overwrites " + Quoted(t, 12, 1));
    const size_t at = listline::kDateColumn - 1;
    if (t.size() <= at || !Digit(t[at])) {
      if (size_t column = DateColumnFrom(t, listline::kNameWidth))
        Error("the date stands at column " + std::to_string(column) +
              ", not 24: the lister does not see it and shows the entry under the date header before it");
      else
        Warning("no date at column 24: the lister shows this entry under the date header before it");
      return;
    }
    int month, day, year;
    if (!ValidDate(t, at, month, day, year)) {
      Error("the date at column 24 is " + Quoted(t, at, 8) +
            ", not MM-DD-YY: the caller sees a wrong date header");
      return;
    }
    const std::string date = t.substr(at, 8);
    const int32_t age = EntryAgeOn(today_.year, today_.month, today_.day, month, day, year);
    if (age < 0)
      Warning("dated " + std::to_string(-age) + " days in the future: the lister shows \"" + std::to_string(age) +
              " days old\"");
    if (hasDate_ && age > lastAge_)
      Warning("dated " + date + ", before the entry above it: the list is not oldest first, so the newest "
              "files do not come first");
    if (!hasDate_ || age > oldestAge_) oldestAge_ = age, summary_.oldest = date;
    if (!hasDate_ || age <= newestAge_) newestAge_ = age, summary_.newest = date;
    hasDate_ = true;
    lastAge_ = age;
  }

  void Continuation(const std::string& t) {
    if (t.empty()) return;
    if (listformat::EntryLineForm(t) == listformat::LineForm::Moved) {
      Warning("a continuation line indented less than 10 columns with text in columns 22-23: the lister "
              "shows it moved to column 34 and cut to 45 columns");
      return;
    }
    Width(t, listline::kLineWidth, "only ");
  }

  Today today_;
  long number_ = 0;
  long entryLine_ = 0;
  long entryLines_ = 0;
  bool hasDate_ = false;
  int32_t lastAge_ = 0, oldestAge_ = 0, newestAge_ = 0;
  Summary summary_;
  std::vector<Finding> findings_;
};

Today Now() {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday};
}

constexpr const char* kUsage =
    "usage: vorlix-host check-list LIST\n"
    "Reads LIST as the lister reads it and reports every line a caller would see wrong.\n"
    "Exit 0: nothing a caller sees as garbage; 1: errors found; 2: LIST could not be read.\n";

}  // namespace

Result Check(std::string_view bytes, Today today) {
  std::vector<RawLine> lines = SplitAsReader(bytes);
  Checker checker(today);
  bool crlf = false, lf = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    checker.Line(static_cast<long>(i + 1), lines[i]);
    if (lines[i].ended) (lines[i].crlf ? crlf : lf) = true;
  }
  Result result;
  result.summary = checker.Finish(result.findings);
  result.summary.lines = static_cast<long>(lines.size());
  result.summary.lineEnds = !crlf && !lf ? "none" : crlf && lf ? "mixed" : crlf ? "CR LF" : "LF";
  return result;
}

std::string Report(const std::string& path, const Result& result) {
  std::string text;
  for (const Finding& f : result.findings)
    text += path + ":" + std::to_string(f.line) + ": " + (f.error ? "error: " : "warning: ") + f.what + "\n";
  const Summary& s = result.summary;
  char average[32];
  std::snprintf(average, sizeof average, "%.2f",
                s.entries + s.headings == 0 ? 0.0 : static_cast<double>(s.lines) / static_cast<double>(s.entries + s.headings));
  text += path + ": " + std::to_string(s.lines) + " lines: " + std::to_string(s.entries) + " entries, " +
          std::to_string(s.headings) + " headings, " + std::to_string(s.continuations) + " continuation lines; " +
          (s.entries ? "dates " + s.oldest + " to " + s.newest : std::string("no dates")) + "; " + average +
          " lines per entry (most " + std::to_string(s.mostEntryLines) + "); line ends " + s.lineEnds + "; " +
          std::to_string(s.errors) + " errors, " + std::to_string(s.warnings) + " warnings\n";
  return text;
}

int RunCheckList(int argc, char** argv) {
  if (std::optional<int> done = HelpOnly("check-list", kUsage, argc, argv)) return *done;
  if (argc - optind != 1) return Refuse("check-list", "expected one argument, the list");
  const std::string path = argv[optind];
  std::string bytes;
  if (std::string error = listfiles::ReadFile(path, bytes); !error.empty()) {
    std::fprintf(stderr, "vorlix-host check-list: %s (expected a file list)\n", error.c_str());
    return 2;
  }
  Result result = Check(bytes, Now());
  std::fputs(Report(path, result).c_str(), stdout);
  return result.summary.errors == 0 ? 0 : 1;
}

}  // namespace checklist
