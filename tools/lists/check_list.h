// check-list: a file list read line by line as the lister reads it, with every line the lister
// would show other than its writer meant: a date that is not MM-DD-YY at column 24, a name
// running into the size, control bytes, lines past the width, CR-only line ends. Errors are
// what a caller would see as garbage; warnings are lines shown cut, moved or out of order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace checklist {

struct Finding {
  long line;     // 1-based
  bool error;    // garbage on the caller's screen (else a warning)
  std::string what;
};

struct Summary {
  long lines = 0;
  long entries = 0;        // file lines
  long headings = 0;       // other head lines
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

Result Check(std::string_view bytes, Today today);
// The report as printed: one line per finding (PATH:LINE: error|warning: ...), then the summary.
std::string Report(const std::string& path, const Result& result);

int RunCheckList(int argc, char** argv);

}  // namespace checklist
