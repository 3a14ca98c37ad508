// The side file of a file list, <list>.names: for every name the list shows, the real file it
// stands for. UTF-8, LF line ends, one line per name: NAME, a TAB, the file's absolute Linux
// path. The host's download hand-off reads it to find a flagged name's file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace namesfile {

struct Name {
  std::string listed;  // as the list shows it (columns 1-12, no padding)
  std::string path;    // absolute
};

std::string PathFor(const std::string& listPath);
// Whether a path can stand in the file: valid UTF-8 without control characters.
bool Representable(std::string_view path);
std::string Format(const std::vector<Name>& names);
struct NameView {
  std::string_view listed, path;
};

// Calls visit(NameView) for each line of a names file, in order, with views into `text`;
// lines without a TAB are skipped.
template <typename Visit>
void ForEachName(std::string_view text, Visit&& visit) {
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    if (const size_t tab = line.find('\t'); tab != std::string_view::npos)
      visit(NameView{line.substr(0, tab), line.substr(tab + 1)});
    start = end + 1;
  }
}
// The lines of a names file (see ForEachName).
std::vector<Name> Parse(std::string_view text);

}  // namespace namesfile
