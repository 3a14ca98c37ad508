// check-list: a file list read line by line as the door reads it, through the door's own list
// format, with every line the door would show other than its writer meant. Errors are what a
// caller would see wrong: an entry that disappears, a line shown as something else (a file line
// read as a continuation or a heading, lines of one entry shown under another), a wrong date
// header, garbage, a list torn off in the middle of a line. Warnings are lines shown cut, moved
// or out of order. The list is read in pieces: memory stays the same for any size.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace checklist {

struct Finding {
  long line;   // 1-based
  bool error;  // a caller sees it wrong (else a warning)
  std::string what;
};

struct Summary {
  long lines = 0;
  long entries = 0;   // file lines
  long headings = 0;  // other head lines
  long continuations = 0;
  long mostEntryLines = 0;
  std::string oldest, newest;  // MM-DD-YY of the oldest and newest file line
  std::string lineEnds;        // "CR LF", "LF", "mixed" or "none"
  long errors = 0, warnings = 0;
};

struct Today {
  int year, month, day;
};

struct Result {
  std::vector<Finding> findings;
  Summary summary;
};

// A whole list held in memory.
Result Check(std::string_view bytes, Today today);
// The report as printed: one line per finding (PATH:LINE: error|warning: ...), then the summary.
std::string FindingLine(const std::string& path, const Finding& finding);
std::string SummaryLine(const std::string& path, const Summary& summary);
std::string Report(const std::string& path, const Result& result);

int RunCheckList(int argc, char** argv);

}  // namespace checklist
