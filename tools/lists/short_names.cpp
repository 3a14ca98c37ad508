// DOS names and aliases for a file list.
#include "tools/lists/short_names.h"

#include <cstring>

#include "lister/list_format.h"

namespace shortnames {

namespace {

constexpr size_t kStem = listformat::kStemWidth;
constexpr size_t kExtension = listformat::kExtensionWidth;

// Characters of a DOS name that the lister shows as they are ("@" would start a colour code,
// "~" is kept for aliases).
bool NameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::strchr("!#$%&'()-^_{}`", c) != nullptr;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string NameChars(std::string_view text, size_t most) {
  std::string out;
  for (char c : text) {
    if (out.size() == most) break;
    if (NameChar(Upper(c))) out += Upper(c);
  }
  return out;
}

}  // namespace

std::string DosForm(std::string_view realName) {
  const size_t dot = realName.find('.');
  std::string_view stem = realName.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view()
                                                       : realName.substr(dot + 1);
  if (stem.empty() || stem.size() > kStem || ext.size() > kExtension) return "";
  if (dot != std::string_view::npos && ext.empty()) return "";
  std::string out;
  for (char c : realName) {
    if (c == '.') {
      out += c;
      continue;
    }
    if (!NameChar(Upper(c))) return "";
    out += Upper(c);
  }
  return out;
}

std::string NameTable::Assign(std::string_view realName) {
  std::string name = DosForm(realName);
  if (!name.empty() && !Contains(name)) {
    Reserve(name);
    return name;
  }
  const size_t dot = realName.rfind('.');
  const bool hasExt = dot != std::string_view::npos && dot > 0;
  std::string stem = NameChars(realName.substr(0, hasExt ? dot : realName.size()), kStem);
  std::string ext = hasExt ? NameChars(realName.substr(dot + 1), kExtension) : "";
  if (stem.empty()) stem = "FILE";
  // Numbers below the one remembered for this stem are taken, so a large area of similar long
  // names costs one lookup per name, not one per earlier alias.
  unsigned& n = nextNumber_[stem + "." + ext];
  for (n = n == 0 ? 1 : n;; ++n) {
    std::string suffix = "~" + std::to_string(n);
    std::string alias = stem.substr(0, kStem - suffix.size()) + suffix +
                        (ext.empty() ? "" : "." + ext);
    if (!Contains(alias)) {
      Reserve(alias);
      ++n;
      return alias;
    }
  }
}

}  // namespace shortnames
