// The list-writing commands of vorlix-host.
#include "tools/lists/list_commands.h"

#include <getopt.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lister/dateheader.h"
#include "lister/list_format.h"
#include "tools/common/options.h"
#include "tools/lists/desc_files.h"
#include "tools/lists/file_area.h"
#include "tools/lists/list_change.h"
#include "tools/lists/list_files.h"
#include "tools/lists/list_line.h"
#include "tools/lists/names_file.h"
#include "tools/lists/short_names.h"
#include "tools/lists/view_set.h"

namespace {

struct Options {
  std::string list;
  std::string dir;  // import-list
  bool quiet = false;
  std::vector<std::string> operands;
};

constexpr const char* kMakeUsage =
    "usage: vorlix-host make-list --list LIST [--quiet] DIR...\n"
    "Writes LIST (and LIST.names) from the files of the directories, oldest first.\n";
constexpr const char* kUpdateUsage =
    "usage: vorlix-host update-list --list LIST [--quiet] DIR...\n"
    "Appends the files of the directories that LIST does not hold yet, newest last.\n";
constexpr const char* kImportUsage =
    "usage: vorlix-host import-list --list LIST [--dir DIR] [--quiet] FILES.BBS\n"
    "Writes LIST from a FILES.BBS; sizes and dates from the files in DIR (default: beside it).\n";

// 0 when the options are good, else the exit code (--help: 0 after the usage, with `done`).
int Parse(int argc, char** argv, const char* command, const char* usage, bool withDir,
          Options& options, bool& done) {
  static const option kOptions[] = {{"list", required_argument, nullptr, 'l'},
                                    {"dir", required_argument, nullptr, 'd'},
                                    {"quiet", no_argument, nullptr, 'q'},
                                    {"help", no_argument, nullptr, 'h'},
                                    {nullptr, 0, nullptr, 0}};
  StartOptions();
  done = false;
  // Options may follow the directories, as in other GNU programs ("--" ends them).
  for (int got; (got = getopt_long(argc, argv, ":l:d:qh", kOptions, nullptr)) != -1;) {
    switch (got) {
      case 'l': options.list = optarg; break;
      case 'd':
        if (!withDir) return Refuse(command, "unknown option '--dir'");
        options.dir = optarg;
        break;
      case 'q': options.quiet = true; break;
      case 'h':
        std::fputs(usage, stdout);
        done = true;
        return 0;
      default: return RefuseOption(command, got, argv);
    }
  }
  for (int i = optind; i < argc; ++i) options.operands.emplace_back(argv[i]);
  if (options.list.empty()) return Refuse(command, "the list is missing: --list LIST");
  if (options.operands.empty())
    return Refuse(command, withDir ? "the FILES.BBS is missing" : "no directory given");
  return 0;
}

// The absolute form of a path whose directory exists; empty when it does not.
std::string AbsolutePath(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  char* real = realpath(dir.c_str(), nullptr);
  if (real == nullptr) return "";
  std::string out = std::string(real) + "/" +
                    (slash == std::string::npos ? path : path.substr(slash + 1));
  std::free(real);
  return out;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

void Warn(const char* command, const std::vector<std::string>& warnings) {
  for (const std::string& w : warnings)
    std::fprintf(stderr, "vorlix-host %s: %s\n", command, w.c_str());
}

int Fail(const char* command, const std::string& error) {
  std::fprintf(stderr, "vorlix-host %s: %s\n", command, error.c_str());
  return 1;
}

std::vector<namesfile::Name> NamesOf(const std::vector<filearea::Entry>& entries) {
  std::vector<namesfile::Name> names;
  for (const filearea::Entry& e : entries)
    if (!e.path.empty()) names.push_back({e.listed, e.path});
  return names;
}

std::string ListText(const std::vector<filearea::Entry>& entries) {
  std::string text;
  for (const filearea::Entry& e : entries) text += filearea::EntryText(e);
  return text;
}

// The list's own files are never entries of it.
bool IsOwnFile(const std::string& list, const std::string& path) {
  return path.starts_with(list) &&
         (path.size() == list.size() || path == namesfile::PathFor(list) ||
          path == listchange::JournalPathFor(list));
}

// Finishes or undoes what a killed run left; false (after the message) when that failed.
bool Recovered(const char* command, const std::string& list) {
  std::vector<std::string> notes;
  const std::string error = listchange::Recover(list, notes);
  Warn(command, notes);
  if (error.empty()) return true;
  Fail(command, error);
  return false;
}

std::string WriteWhole(const std::string& list, const std::vector<filearea::Entry>& entries) {
  return listchange::Apply(list, {listchange::Kind::Replace, ListText(entries),
                                  namesfile::Format(NamesOf(entries))});
}

int MakeList(const Options& options, const std::string& list) {
  if (!Recovered("make-list", list)) return 1;
  std::vector<std::string> warnings;
  std::string error;
  const auto own = [&](const std::string& path, std::string_view) { return IsOwnFile(list, path); };
  const filearea::Area area = filearea::ReadArea(options.operands, own, warnings, error);
  if (!error.empty()) return Fail("make-list", error);
  shortnames::NameTable names;
  std::vector<filearea::Entry> entries = filearea::Entries(area, names, warnings);
  Warn("make-list", warnings);
  if (std::string error = WriteWhole(list, entries); !error.empty())
    return Fail("make-list", error);
  if (!options.quiet) std::printf("%s: %zu entries\n", list.c_str(), entries.size());
  return 0;
}

// ---- update-list ----

// The age in days of a MM-DD-YY date as the lister counts it; nothing when it is none.
std::optional<int32_t> AgeOf(std::string_view line, const std::tm& today) {
  const std::optional<listformat::ListDate> date = listformat::LineDate(line);
  if (!date) return std::nullopt;
  return EntryAgeOn(today.tm_year + 1900, today.tm_mon + 1, today.tm_mday, date->month, date->day,
                    date->twoDigitYear);
}

bool IsFileHead(std::string_view line) {
  return listformat::ClassOf(line) == listformat::LineClass::FileLine;
}

// The list cut into entries (a head line with the lines after it), bytes kept as they are.
struct Block {
  std::string_view bytes;
  std::string_view name;       // a file line's name, else empty
  std::optional<int32_t> age;  // a file line's date as an age
};

// Calls visit(const Block&) for each entry of the list, in order.
template <typename Visit>
void ForEachBlock(std::string_view text, const std::tm& today, Visit&& visit) {
  Block block{{}, {}, std::nullopt};
  bool any = false;
  size_t blockStart = 0;
  std::string_view lastDate;  // entries run in date order: most share their date with the last
  std::optional<int32_t> lastAge;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    end = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view line = text.substr(at, end - at);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (!any || listformat::IsHeadLine(line)) {
      if (any) visit(static_cast<const Block&>(block));
      any = true;
      block = Block{{}, {}, std::nullopt};
      if (IsFileHead(line)) {
        std::string_view name = line.substr(0, listline::kNameWidth);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        block.name = name;
        const std::string_view date =
            line.substr(std::min(line.size(), size_t{listline::kDateColumn - 1}), 8);
        if (date != lastDate) lastAge = AgeOf(line, today), lastDate = date;
        block.age = lastAge;
      }
      blockStart = at;
    }
    block.bytes = text.substr(blockStart, end - blockStart);
    at = end;
  }
  if (any) visit(static_cast<const Block&>(block));
}

std::vector<Block> Blocks(std::string_view text, const std::tm& today) {
  std::vector<Block> blocks;
  ForEachBlock(text, today, [&](const Block& block) { blocks.push_back(block); });
  return blocks;
}

std::tm Today() {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return t;
}

// The list with the new entries put in date order among the old ones; headings keep their place.
std::string Merged(const std::vector<Block>& blocks, const std::vector<filearea::Entry>& added,
                   const std::tm& today) {
  std::string text;
  size_t next = 0;
  auto addedAge = [&](size_t i) { return *AgeOf(filearea::EntryText(added[i]), today); };
  for (const Block& block : blocks) {
    if (block.age)
      while (next < added.size() && addedAge(next) > *block.age)
        text += filearea::EntryText(added[next++]);
    text += block.bytes;
    if (!text.empty() && text.back() != '\n') text += listline::kLineEnd;
  }
  while (next < added.size()) text += filearea::EntryText(added[next++]);
  return text;
}

// The list as update-list finds it: its bytes and entries, and what it already holds (pieces
// of the bytes of its names file and of the list).
struct ListState {
  std::string bytes, namesBytes;
  viewset::ViewSet paths;         // the files the names file gives
  viewset::ViewSet aliased;       // the names the names file gives
  viewset::ViewSet unnamed;       // the names the list shows without a names line
  std::optional<int32_t> newest;  // the age of its newest entry
  // Every name in use: those above and the ones given to new files.
  shortnames::NameTable names{
      [this](std::string_view n) { return aliased.Contains(n) || unnamed.Contains(n); }};
};

size_t LineCount(std::string_view text) {
  size_t lines = 0;
  const char* const end = text.data() + text.size();
  for (const char* at = text.data();
       const void* lf = std::memchr(at, '\n', static_cast<size_t>(end - at));
       at = static_cast<const char*>(lf) + 1)
    ++lines;
  return lines;
}

// The sets of a list hold pieces of files of less than 4 GiB.
std::string TooLarge(const std::string& path, const std::string& bytes) {
  return bytes.size() > viewset::ViewSet::kMostBytes
             ? path + ": too large: update-list reads lists and names files of less than 4 GiB"
             : "";
}

std::string ReadState(const std::string& list, const std::tm& today, ListState& state) {
  if (std::string error = listfiles::ReadFile(list, state.bytes); !error.empty()) return error;
  const std::string namesPath = namesfile::PathFor(list);
  if (Exists(namesPath))
    if (std::string error = listfiles::ReadFile(namesPath, state.namesBytes); !error.empty())
      return error;
  if (std::string error = TooLarge(list, state.bytes); !error.empty()) return error;
  if (std::string error = TooLarge(namesPath, state.namesBytes); !error.empty()) return error;
  const size_t lines = LineCount(state.namesBytes);
  state.paths = viewset::ViewSet(state.namesBytes, lines);
  state.aliased = viewset::ViewSet(state.namesBytes, lines);
  namesfile::ForEachName(state.namesBytes, [&](namesfile::NameView n) {
    state.paths.Insert(n.path);
    state.aliased.Insert(n.listed);
  });
  state.unnamed = viewset::ViewSet(state.bytes);
  ForEachBlock(state.bytes, today, [&](const Block& block) {
    if (block.name.empty()) return;
    if (!state.aliased.Contains(block.name)) state.unnamed.Insert(block.name);
    if (block.age && (!state.newest || *block.age < *state.newest)) state.newest = block.age;
  });
  return "";
}

// A file is in the list when the names file gives its path, or when the list shows its own
// name without a names line (a line the host appended itself). Decided from the name alone,
// so only the files that are not in it are looked at.
bool Holds(const ListState& state, const std::string& path, std::string_view name) {
  if (state.paths.Contains(path)) return true;
  if (state.unnamed.Size() == 0) return false;
  const std::string dos = shortnames::DosForm(name);
  return !dos.empty() && state.unnamed.Contains(dos);
}

int AppendNew(const Options& options, const std::string& list, const ListState& state,
              const std::vector<filearea::Entry>& added) {
  std::string text = state.bytes.empty() || state.bytes.back() == '\n'
                         ? ""
                         : std::string(listline::kLineEnd);
  text += ListText(added);
  if (std::string error = listchange::Apply(list, {listchange::Kind::Append, text,
                                                   namesfile::Format(NamesOf(added))});
      !error.empty())
    return Fail("update-list", error);
  if (!options.quiet) std::printf("%s: %zu new entries appended\n", list.c_str(), added.size());
  return 0;
}

// A new file older than the newest entry goes in its place by date: the list is rewritten
// whole and renamed over the old one, unless the host appended to it meanwhile (`raced`).
int RewriteInOrder(const Options& options, const std::string& list, const ListState& state,
                   const std::vector<filearea::Entry>& added, const std::tm& today, bool& raced) {
  std::string allNames = state.namesBytes;
  if (!allNames.empty() && allNames.back() != '\n') allNames += '\n';
  allNames += namesfile::Format(NamesOf(added));
  const std::string merged = Merged(Blocks(state.bytes, today), added, today);
  struct stat st {};
  if (stat(list.c_str(), &st) != 0 || static_cast<size_t>(st.st_size) != state.bytes.size()) {
    raced = true;
    return 0;
  }
  if (std::string error = listchange::Apply(list, {listchange::Kind::Replace, merged, allNames});
      !error.empty())
    return Fail("update-list", error);
  if (!options.quiet)
    std::printf("%s: %zu new entries put in date order (the list was rewritten)\n", list.c_str(),
                added.size());
  return 0;
}

int UpdateOnce(const Options& options, const std::string& list, bool& raced) {
  raced = false;
  if (!Recovered("update-list", list)) return 1;
  const std::tm today = Today();
  ListState state;
  if (std::string error = ReadState(list, today, state); !error.empty())
    return Fail("update-list", error);
  std::vector<std::string> warnings;
  std::string error;
  const auto skip = [&](const std::string& path, std::string_view name) {
    return Holds(state, path, name) || IsOwnFile(list, path);
  };
  const filearea::Area fresh = filearea::ReadArea(options.operands, skip, warnings, error);
  if (!error.empty()) return Fail("update-list", error);
  const std::vector<filearea::Entry> added = filearea::Entries(fresh, state.names, warnings);
  Warn("update-list", warnings);
  if (added.empty()) {
    if (!options.quiet) std::printf("%s: no new files\n", list.c_str());
    return 0;
  }
  const bool older = std::any_of(added.begin(), added.end(), [&](const filearea::Entry& e) {
    return state.newest && *AgeOf(filearea::EntryText(e), today) > *state.newest;
  });
  return older ? RewriteInOrder(options, list, state, added, today, raced)
               : AppendNew(options, list, state, added);
}

// The options and the list's absolute path of make-list and update-list; 0 to go on, else
// the exit code (`done` after --help or --version).
int Prepare(int argc, char** argv, const char* command, const char* usage, Options& options,
            std::string& list, bool& done) {
  if (int code = Parse(argc, argv, command, usage, false, options, done); code != 0 || done)
    return code;
  list = AbsolutePath(options.list);
  if (list.empty())
    return Fail(command, options.list + ": the directory for the list does not exist");
  return 0;
}

}  // namespace

int RunMakeList(int argc, char** argv) {
  Options options;
  std::string list;
  bool done = false;
  if (int code = Prepare(argc, argv, "make-list", kMakeUsage, options, list, done);
      code != 0 || done)
    return code;
  if (!Exists(list)) return MakeList(options, list);
  listfiles::ListLock lock(list);
  if (!lock.Error().empty()) return Fail("make-list", lock.Error());
  return MakeList(options, list);
}

int RunUpdateList(int argc, char** argv) {
  Options options;
  std::string list;
  bool done = false;
  if (int code = Prepare(argc, argv, "update-list", kUpdateUsage, options, list, done);
      code != 0 || done)
    return code;
  if (!Exists(list)) return MakeList(options, list);
  listfiles::ListLock lock(list);
  if (!lock.Error().empty()) return Fail("update-list", lock.Error());
  for (int attempt = 0; attempt < 5; ++attempt) {
    bool raced = false;
    int code = UpdateOnce(options, list, raced);
    if (!raced) return code;
  }
  return Fail("update-list",
              list + ": the list kept growing while it was rewritten; nothing was changed");
}

namespace {

// import-list's sources: the FILES.BBS and the directory of the files it describes.
struct ImportSource {
  std::string path;      // the FILES.BBS as given
  std::string dir;       // absolute
  std::time_t when = 0;  // the FILES.BBS's date
};

// An entry dated as the FILES.BBS gives it, or with the FILES.BBS's own date.
filearea::Entry GivenEntry(const descfiles::Described& d, const ImportSource& source) {
  filearea::Entry entry;
  entry.size = d.size.size() <= static_cast<size_t>(listline::kSizeWidth) ? d.size : "";
  entry.when = source.when;
  entry.date = listline::DateText(entry.when);
  if (!d.date.empty()) {
    std::tm t{};
    t.tm_mon = std::atoi(d.date.substr(0, 2).c_str()) - 1;
    t.tm_mday = std::atoi(d.date.substr(3, 2).c_str());
    const int yy = std::atoi(d.date.substr(6, 2).c_str());
    t.tm_year = listformat::FullYear(yy, Today().tm_year + 1900) - 1900;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    entry.when = std::mktime(&t);
    entry.date = d.date;
  }
  return entry;
}

// The FILES.BBS's entries as list entries, in date order. A name with no file keeps the
// size and date the line gives; a bare word with no file is no entry (the text is not a
// FILES.BBS there). Each line left out is added to `warnings`.
std::vector<filearea::Entry> ImportedEntries(const descfiles::FilesBbs& parsed,
                                             const ImportSource& source,
                                             std::vector<std::string>& warnings) {
  const std::time_t now = std::time(nullptr);
  shortnames::NameTable names;
  std::vector<filearea::Entry> entries;
  const std::string at = source.path + ":";
  const descfiles::DirectoryIndex files(source.dir);
  for (const descfiles::LineProblem& p : parsed.problems)
    warnings.push_back(at + std::to_string(p.line) + ": " + p.what);
  for (const descfiles::Described& d : parsed.entries) {
    const std::string path = files.Find(d.name);
    struct stat st {};
    filearea::Entry entry;
    if (!path.empty() && stat(path.c_str(), &st) == 0 && namesfile::Representable(path)) {
      entry.path = path;
      entry.when = std::min(st.st_mtime, now);
      entry.size = listline::SizeText(static_cast<unsigned long long>(st.st_size));
      entry.date = listline::DateText(entry.when);
      entry.listed = names.Assign(path.substr(path.rfind('/') + 1));
    } else if (!d.fileLike) {
      warnings.push_back(at + std::to_string(d.line) + ": left out: \"" + d.name +
                         "\" is no file in " + source.dir +
                         " and no file name (no extension, size or date)");
      continue;
    } else {
      warnings.push_back(
          at + std::to_string(d.line) + ": " + d.name + ": no such file in " + source.dir +
          "; listed with the " +
          (d.date.empty() ? "date of " + source.path : std::string("date the FILES.BBS gives")));
      entry = GivenEntry(d, source);
      entry.listed = names.Assign(d.name);
    }
    entry.description = filearea::DescriptionLines(d.description, false);
    entries.push_back(std::move(entry));
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const filearea::Entry& a, const filearea::Entry& b) {
                     return a.when < b.when;
                   });
  return entries;
}

// The FILES.BBS's directory: the one given, else its own; empty when it is not one.
std::string ImportDirectory(const Options& options, const std::string& source) {
  std::string dir = options.dir;
  if (dir.empty()) {
    const size_t slash = source.rfind('/');
    dir = slash == std::string::npos ? "." : source.substr(0, slash == 0 ? 1 : slash);
  }
  char* real = realpath(dir.c_str(), nullptr);
  if (real == nullptr) return "";
  dir = real;
  std::free(real);
  return dir;
}

}  // namespace

int RunImportList(int argc, char** argv) {
  Options options;
  bool done = false;
  if (int code = Parse(argc, argv, "import-list", kImportUsage, true, options, done);
      code != 0 || done)
    return code;
  if (options.operands.size() != 1)
    return Refuse("import-list",
                  "expected one FILES.BBS, not " + std::to_string(options.operands.size()));
  ImportSource source{options.operands.front(), "", 0};
  const std::string list = AbsolutePath(options.list);
  if (list.empty())
    return Fail("import-list", options.list + ": the directory for the list does not exist");
  std::string bytes;
  if (std::string error = listfiles::ReadFile(source.path, bytes); !error.empty())
    return Fail("import-list", error + " (expected a FILES.BBS)");
  source.dir = ImportDirectory(options, source.path);
  if (source.dir.empty())
    return Fail("import-list", (options.dir.empty() ? source.path : options.dir) +
                                   ": not a directory (expected the files' directory)");
  struct stat sourceStat {};
  stat(source.path.c_str(), &sourceStat);
  source.when = sourceStat.st_mtime;

  std::vector<std::string> warnings;
  const std::vector<filearea::Entry> entries = ImportedEntries(descfiles::ParseFilesBbs(bytes),
                                                               source, warnings);
  Warn("import-list", warnings);
  std::optional<listfiles::ListLock> lock;
  if (Exists(list)) {
    lock.emplace(list);
    if (!lock->Error().empty()) return Fail("import-list", lock->Error());
  }
  if (!Recovered("import-list", list)) return 1;
  if (std::string error = WriteWhole(list, entries); !error.empty())
    return Fail("import-list", error);
  if (!options.quiet) std::printf("%s: %zu entries\n", list.c_str(), entries.size());
  return 0;
}
