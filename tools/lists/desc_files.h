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
};

std::vector<Described> ParseFilesBbs(std::string_view text);
std::vector<Described> ParseDescriptIon(std::string_view text);

std::string UpperAscii(std::string_view text);
// The regular file in `dir` whose name equals `name` in any case; empty when there is none.
std::string FindInDirectory(const std::string& dir, std::string_view name);
// The descriptions of a directory's FILES.BBS, then of its DESCRIPT.ION for names the first
// does not describe, by upper-cased name.
std::map<std::string, std::string> DirectoryDescriptions(const std::string& dir);

}  // namespace descfiles
