// The names side file of a file list.
#include "tools/lists/names_file.h"

namespace namesfile {

// Converts between name records and the tab-separated text kept beside a list; Format writes paths
// unchecked, so Representable has to be asked beforehand.
std::string PathFor(const std::string& listPath) { return listPath + ".names"; }

// Refusing control characters also keeps out the TAB and LF that separate fields and lines.
bool Representable(std::string_view path) {
  for (size_t i = 0; i < path.size();) {
    const auto c = static_cast<unsigned char>(path[i]);
    if (c < 0x20 || c == 0x7F) return false;
    // The lead byte gives the sequence length: E2 82 AC has length 3, so two continuation bytes
    // must follow.
    size_t length = c < 0x80                          ? 1
                    : (c & 0xE0) == 0xC0 && c >= 0xC2 ? 2
                    : (c & 0xF0) == 0xE0              ? 3
                    : (c & 0xF8) == 0xF0 && c <= 0xF4 ? 4
                                                      : 0;
    if (length == 0 || i + length > path.size()) return false;
    for (size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(path[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

std::string Format(const std::vector<Name>& names) {
  std::string text;
  for (const Name& name : names) text += name.listed + "\t" + name.path + "\n";
  return text;
}

// Copies the views, so the result may outlive the text.
std::vector<Name> Parse(std::string_view text) {
  std::vector<Name> names;
  ForEachName(text, [&](NameView n) {
    names.push_back({std::string(n.listed), std::string(n.path)});
  });
  return names;
}

}  // namespace namesfile
