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

// The lines of a names file; lines without a TAB are skipped.
std::vector<Name> Parse(std::string_view text);
std::vector<NameView> ParseViews(std::string_view text);  // views into `text`

}  // namespace namesfile
