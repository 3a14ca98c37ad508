// Any bytes as a FILES.BBS and as a DESCRIPT.ION, as import-list and make-list read them: each
// line is an entry, a continuation, a comment, blank or one problem naming it, in the order of
// the file; every entry has a name without blanks and its size only digits; nothing crashes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/lists/desc_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const descfiles::FilesBbs files = descfiles::ParseFilesBbs(text);
  const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  int last = 0;
  for (const descfiles::Described& entry : files.entries) {
    if (entry.name.empty() || entry.line <= last || static_cast<size_t>(entry.line) > lines)
      std::abort();
    if (entry.name.find_first_of(" \t\n") != std::string::npos) std::abort();
    if (entry.size.find_first_not_of("0123456789") != std::string::npos) std::abort();
    if (!entry.date.empty() && entry.date.size() != 8) std::abort();
    last = entry.line;
  }
  last = 0;
  for (const descfiles::LineProblem& problem : files.problems) {
    if (problem.line <= last || static_cast<size_t>(problem.line) > lines || problem.what.empty())
      std::abort();
    for (const descfiles::Described& entry : files.entries)
      if (entry.line == problem.line) std::abort();  // a line is an entry or a problem, never both
    last = problem.line;
  }
  for (const descfiles::Described& entry : descfiles::ParseDescriptIon(text))
    if (entry.name.empty()) std::abort();
  return 0;
}
