// The files of an area as entries of its file list: every regular file of the given
// directories (hidden files, description files and the list's own files left out), oldest first,
// each with the name the list shows, its size, its date and its description: FILE_ID.DIZ or
// DESC.SDI inside the archive, else its FILES.BBS or DESCRIPT.ION entry, else none.
#pragma once

#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lists/short_names.h"

namespace filearea {

struct AreaFile {
  std::string path;      // absolute
  std::string realName;  // the last part of the path
  unsigned long long size = 0;
  std::time_t when = 0;  // its date; a date in the future is taken as now
};

struct Entry {
  std::string listed;  // the name the list shows
  std::string path;    // the real file, absolute; empty when there is none
  std::string size;    // as the size column shows it
  std::string date;    // MM-DD-YY
  std::time_t when = 0;
  std::vector<std::string> description;  // list lines, each at most the description's width
};

// The description files of a directory that its listing found: paths, empty when none.
struct DescriptionFiles {
  std::string filesBbs, descriptIon;
};

struct Area {
  std::vector<AreaFile> files;
  std::map<std::string, DescriptionFiles> described;  // by directory
};

// Whether to leave out a file (by its absolute path and its name) without looking at it.
using Skip = std::function<bool(const std::string& path, std::string_view name)>;

// The regular files of the directories, oldest first (then by path); a directory named twice
// counts once. Each problem found is added to `warnings` as a message naming the path. A
// directory that cannot be read sets `error` (naming it) and gives no files at all: a list
// written from the others would drop that directory's files.
Area ReadArea(const std::vector<std::string>& dirs, const Skip& skip,
              std::vector<std::string>& warnings, std::string& error);
// The files as entries, their names assigned from `names` (which grows); an archive that
// cannot be read is added to `warnings`.
std::vector<Entry> Entries(const Area& area, shortnames::NameTable& names,
                           std::vector<std::string>& warnings);
// An entry as list lines, each ending in CR LF.
std::string EntryText(const Entry& entry);
// A description's text as list lines (see desctext::DescriptionLines).
std::vector<std::string> DescriptionLines(const std::string& text, bool fromArchive);

}  // namespace filearea
