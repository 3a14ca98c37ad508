// Description files that sit beside the files of an area: FILES.BBS (a name, then its
// description; lines that begin with a blank continue it; ";" starts a comment) and
// DESCRIPT.ION (a name, quoted when it holds spaces, and one line of description).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace descfiles {

struct Described {
  std::string name;         // as written in the file
  std::string description;  // lines separated by LF, bytes as in the file
  std::string size;         // digits, when the line gave a size before the description
  std::string date;         // MM-DD-YY, when the line gave a date before the description
  int line = 0;             // where the entry begins, from 1
  // Whether the line shows it is a file's: the name has an extension, or a size or a date
  // follows it. A bare word ("VERSION") may be the first word of any text.
  bool fileLike = false;
};

struct LineProblem {
  int line;  // from 1
  std::string what;
};

struct FilesBbs {
  std::vector<Described> entries;
  std::vector<LineProblem> problems;  // lines that are neither an entry, a comment nor blank
};

// A FILES.BBS's text as entries (a pure function of the text).
FilesBbs ParseFilesBbs(std::string_view text);
std::vector<Described> ParseDescriptIon(std::string_view text);

std::string UpperAscii(std::string_view text);
// Whether the texts are equal once upper-cased as UpperAscii does.
bool SameInAnyCase(std::string_view a, std::string_view b);
// The files of a directory by name in any case, read once: finding many names costs one
// listing of the directory, not one each.
class DirectoryIndex {
 public:
  explicit DirectoryIndex(std::string dir);
  // The regular file whose name equals `name` (exactly, else in any case); empty when none,
  // and for a name that is a path (a "/" in it, "." or "..").
  std::string Find(std::string_view name) const;

 private:
  std::string dir_;
  std::map<std::string, std::string> byUpperName_;  // the first name of each spelling
};
// The descriptions of a directory's FILES.BBS, then of its DESCRIPT.ION for names the first
// does not describe, by upper-cased name; from the files at these paths (empty: none).
std::map<std::string, std::string> DirectoryDescriptions(const std::string& filesBbs,
                                                         const std::string& descriptIon);

}  // namespace descfiles
