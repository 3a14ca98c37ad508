// Names as a file list shows them: a DOS name of at most 8 characters, a dot and at most 3, in
// upper case, in the 12 columns the lister reads. A real name already of that form (in any case)
// is shown upper-cased; any other name, and a name that another file of the list already shows,
// gets the alias STEM~N.EXT: the first letters and digits of the name, "~", the lowest number
// that makes it unique, and the first three of its last extension. The real path of every name
// is kept beside the list in <list>.names (see NamesFile).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>

namespace shortnames {

// The name upper-cased when that is a DOS 8.3 name of the characters a list can show; empty otherwise.
std::string DosForm(std::string_view realName);

// The names a list already shows, and the next name for a real one.
class NameTable {
 public:
  // `shown` tells the names a list shows already, when the table does not hold them itself.
  explicit NameTable(std::function<bool(std::string_view)> shown = nullptr)
      : shown_(std::move(shown)) {}
  void Reserve(const std::string& listedName) { used_.insert(listedName); }
  bool Contains(const std::string& listedName) const {
    return used_.count(listedName) != 0 || (shown_ && shown_(listedName));
  }
  // The name to show for a real file name, unique in the table, and reserved.
  std::string Assign(std::string_view realName);

 private:
  std::function<bool(std::string_view)> shown_;
  std::unordered_set<std::string> used_;
  std::map<std::string, unsigned> nextNumber_;  // by STEM.EXT: the lowest number not yet tried
};

}  // namespace shortnames
