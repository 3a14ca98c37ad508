// Scanning an area's directories into list entries.
#include "tools/lists/file_area.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>

#include "tools/lists/archive_desc.h"
#include "tools/lists/desc_files.h"
#include "tools/lists/desc_text.h"
#include "tools/lists/list_line.h"
#include "tools/lists/names_file.h"

namespace filearea {

namespace {

// Turns directories into list entries in two passes. ReadArea resolves the directories, reads each
// one's names in bulk, and returns the regular files sorted by date, noting the description files
// it passes on the way. Entries then takes that Area, gives each file its listed name and looks
// for a description, first inside the file and then in the noted description files of its
// directory. EntryText finally renders one entry. The two passes share the `described` map, whose
// keys must equal the directory part of each file's path.
constexpr std::string_view kFilesBbs = "FILES.BBS", kDescriptIon = "DESCRIPT.ION";

// The description file's place when the name is one (in any case), else nullptr. A name in
// upper case comes before another spelling of it.
std::string* DescriptionSlot(std::string_view name, DescriptionFiles& files) {
  return descfiles::SameInAnyCase(name, kFilesBbs)      ? &files.filesBbs
         : descfiles::SameInAnyCase(name, kDescriptIon) ? &files.descriptIon
                                                        : nullptr;
}

std::string Absolute(const std::string& dir) {
  // realpath resolves symbolic links and "..", so two spellings of one directory compare equal
  // later. It allocates the result, hence the free after the copy.
  char* real = realpath(dir.c_str(), nullptr);
  if (real == nullptr) return "";
  std::string out(real);
  std::free(real);
  return out;
}

// The directories' absolute paths, each once; empty with `error` set when one cannot be read.
std::vector<std::string> AreaDirectories(const std::vector<std::string>& dirs, std::string& error) {
  std::vector<std::string> out;
  for (const std::string& given : dirs) {
    const std::string dir = Absolute(given);
    struct stat st {};
    if (dir.empty() || stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      error = given + ": not a directory that can be read; the list is left as it was";
      return {};
    }
    if (std::find(out.begin(), out.end(), dir) == out.end()) out.push_back(dir);
  }
  return out;
}

// One entry of a directory: a description file is noted, a file that `skip` does not leave
// out is added. `path` is room for its path.
void AddEntry(const std::string& dir, std::string_view name, const Skip& skip, std::time_t now,
              Area& area, DescriptionFiles& described, std::string& path,
              std::vector<std::string>& warnings) {
  // The dot test also drops "." and "..".
  if (name.empty() || name[0] == '.') return;
  path.assign(dir).append("/").append(name);
  if (std::string* slot = DescriptionSlot(name, described)) {
    // Any spelling fills an empty slot, but only the exact upper-case name replaces a filled one.
    // So with both "files.bbs" and "FILES.BBS" present, the latter wins in either reading order.
    if (slot->empty() || name == kFilesBbs || name == kDescriptIon) *slot = path;
    return;
  }
  struct stat st {};
  // `skip` comes first because it needs only the name, which saves a stat for each file left out.
  // stat follows links, so a link to a regular file is listed with its target's size and date.
  if (skip(path, name) || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  if (!namesfile::Representable(path)) {
    warnings.push_back(path + ": left out: the name is not UTF-8 text without control characters");
    return;
  }
  AreaFile file{path, std::string(name), static_cast<unsigned long long>(st.st_size), st.st_mtime};
  if (file.when > now) {
    warnings.push_back(path + ": dated in the future; listed with today's date");
    file.when = now;
  }
  area.files.push_back(file);
}

// The directory's files that `skip` does not leave out; false when it cannot be read. Read in
// pieces of 64 KiB, twice readdir's: a large directory costs half the system calls.
bool ReadDirectory(const std::string& dir, const Skip& skip, std::time_t now, Area& area,
                   std::vector<std::string>& warnings) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  constexpr size_t kPiece = 64 * 1024;
  const std::unique_ptr<char[]> piece(new char[kPiece]);
  // Creates the map entry even when the directory has no description file; Entries relies on that
  // when it calls at().
  DescriptionFiles& described = area.described[dir];
  std::string path;
  ssize_t got = 0;
  // An interrupted call gives -1 and is retried; the inner loop does not run then, since `at <
  // got` is false at once.
  while ((got = getdents64(fd, piece.get(), kPiece)) > 0 || (got < 0 && errno == EINTR)) {
    for (ssize_t at = 0; at < got;) {
      const auto* e = reinterpret_cast<const dirent64*>(piece.get() + at);
      // Records vary in length, so d_reclen is the only way to the next one.
      at += e->d_reclen;
      AddEntry(dir, e->d_name, skip, now, area, described, path, warnings);
    }
  }
  close(fd);
  return got == 0;
}

}  // namespace

std::vector<std::string> DescriptionLines(const std::string& text, bool fromArchive) {
  return desctext::DescriptionLines(text, fromArchive, listline::kDescriptionWidth,
                                    listline::kEntryLines);
}

Area ReadArea(const std::vector<std::string>& dirs, const Skip& skip,
              std::vector<std::string>& warnings, std::string& error) {
  const std::time_t now = std::time(nullptr);
  Area area;
  for (const std::string& dir : AreaDirectories(dirs, error)) {
    if (!ReadDirectory(dir, skip, now, area, warnings)) {
      error = dir + ": not a directory that can be read; the list is left as it was";
      return {};
    }
  }
  // AreaDirectories returns no directories on an error, so the loop above does not run and the
  // error is caught here.
  if (!error.empty()) return {};
  // The path breaks ties between equal dates, so the order, and with it the order in which Entries
  // assigns names, does not depend on how the directory was read.
  std::sort(area.files.begin(), area.files.end(), [](const AreaFile& a, const AreaFile& b) {
    return a.when != b.when ? a.when < b.when : a.path < b.path;
  });
  return area;
}

std::vector<Entry> Entries(const Area& area, shortnames::NameTable& names,
                           std::vector<std::string>& warnings) {
  // A cache: a directory's description files are parsed at most once, and only when one of its
  // files has no usable description inside.
  std::map<std::string, std::map<std::string, std::string>> described;  // by directory
  std::vector<Entry> entries;
  entries.reserve(area.files.size());
  for (const AreaFile& file : area.files) {
    Entry entry{names.Assign(file.realName),   file.path, listline::SizeText(file.size),
                listline::DateText(file.when), file.when, {}};
    const archivedesc::Found inside = archivedesc::ArchiveDescription(file.path);
    if (!inside.problem.empty())
      warnings.push_back(file.path + ": " + inside.problem + "; listed without its FILE_ID.DIZ");
    if (inside.description) entry.description = DescriptionLines(*inside.description, true);
    // Also reached when the inner text yielded no lines, not just when there was none.
    if (entry.description.empty()) {
      // Matches the key ReadDirectory used, even for the root: "/" gives the path "//a.zip", whose
      // last slash is at 1, so the result is "/" again.
      const std::string dir = file.path.substr(0, file.path.rfind('/'));
      auto found = described.find(dir);
      if (found == described.end()) {
        const DescriptionFiles& files = area.described.at(dir);
        found = described
                    .emplace(dir,
                             descfiles::DirectoryDescriptions(files.filesBbs, files.descriptIon))
                    .first;
      }
      if (auto text = found->second.find(descfiles::UpperAscii(file.realName));
          text != found->second.end())
        entry.description = DescriptionLines(text->second, false);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::string EntryText(const Entry& entry) {
  std::string text = listline::FileLine(entry.listed, entry.size, entry.date,
                                        entry.description.empty() ? "" : entry.description.front());
  text += listline::kLineEnd;
  // Starts at 1 because the first description line already stands on the file line; the limit
  // counts that line too.
  for (size_t i = 1; i < entry.description.size() && i < static_cast<size_t>(listline::kEntryLines);
       ++i) {
    text += listline::ContinuationLine(entry.description[i]);
    text += listline::kLineEnd;
  }
  return text;
}

}  // namespace filearea
