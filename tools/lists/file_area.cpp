// Scanning an area's directories into list entries.
#include "tools/lists/file_area.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "tools/lists/archive_desc.h"
#include "tools/lists/desc_files.h"
#include "tools/lists/desc_text.h"
#include "tools/lists/list_line.h"
#include "tools/lists/names_file.h"

namespace filearea {

namespace {

bool IsDescriptionFile(const std::string& name) {
  std::string upper = descfiles::UpperAscii(name);
  return upper == "FILES.BBS" || upper == "DESCRIPT.ION";
}

std::string Absolute(const std::string& dir) {
  char* real = realpath(dir.c_str(), nullptr);
  if (real == nullptr) return "";
  std::string out(real);
  std::free(real);
  return out;
}

}  // namespace

std::vector<std::string> DescriptionLines(const std::string& text, bool fromArchive) {
  return desctext::DescriptionLines(text, fromArchive, listline::kDescriptionWidth, listline::kEntryLines);
}

std::vector<AreaFile> AreaFiles(const std::vector<std::string>& dirs, const std::set<std::string>& skip,
                                std::vector<std::string>& warnings, std::string& error) {
  const std::time_t now = std::time(nullptr);
  std::vector<AreaFile> files;
  std::set<std::string> seen;
  for (const std::string& given : dirs) {
    const std::string dir = Absolute(given);
    DIR* d = dir.empty() ? nullptr : opendir(dir.c_str());
    if (d == nullptr) {
      error = given + ": not a directory that can be read; the list is left as it was";
      return {};
    }
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.empty() || name[0] == '.' || IsDescriptionFile(name)) continue;
      const std::string path = dir + "/" + name;
      struct stat st {};
      if (skip.count(path) != 0 || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      if (!namesfile::Representable(path)) {
        warnings.push_back(path + ": left out: the name is not UTF-8 text without control characters");
        continue;
      }
      if (!seen.insert(path).second) continue;
      AreaFile file{path, name, static_cast<unsigned long long>(st.st_size), st.st_mtime};
      if (file.when > now) {
        warnings.push_back(path + ": dated in the future; listed with today's date");
        file.when = now;
      }
      files.push_back(file);
    }
    closedir(d);
  }
  std::sort(files.begin(), files.end(), [](const AreaFile& a, const AreaFile& b) {
    return a.when != b.when ? a.when < b.when : a.path < b.path;
  });
  return files;
}

std::vector<Entry> Entries(const std::vector<AreaFile>& files, shortnames::NameTable& names) {
  std::map<std::string, std::map<std::string, std::string>> described;  // by directory
  std::vector<Entry> entries;
  entries.reserve(files.size());
  for (const AreaFile& file : files) {
    Entry entry{names.Assign(file.realName), file.path, listline::SizeText(file.size),
                listline::DateText(file.when), file.when, {}};
    if (std::optional<std::string> text = archivedesc::ArchiveDescription(file.path)) {
      entry.description = DescriptionLines(*text, true);
    }
    if (entry.description.empty()) {
      const std::string dir = file.path.substr(0, file.path.rfind('/'));
      auto found = described.find(dir);
      if (found == described.end()) found = described.emplace(dir, descfiles::DirectoryDescriptions(dir)).first;
      if (auto text = found->second.find(descfiles::UpperAscii(file.realName)); text != found->second.end())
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
  for (size_t i = 1; i < entry.description.size() && i < static_cast<size_t>(listline::kEntryLines); ++i) {
    text += listline::ContinuationLine(entry.description[i]);
    text += listline::kLineEnd;
  }
  return text;
}

}  // namespace filearea
