// Reading the BBS description through libinih. The file is handed to the parser line by line
// with leading blanks taken off, so an indented key is a key (not a continuation of the one
// before it) and the line number of every key is known when it is handled.
#include "tools/launch/description.h"

#include "tools/common/host_files.h"
#include "tools/launch/rundir.h"
#include "tools/launch/screen_rows.h"

#include <ini.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Reads a BBS description file into a BbsDescription and later checks it against the file system.
// ReadDescription loads the text and runs libinih, which pulls lines through NextLine and passes
// keys through OnKey to Parse::Handle. Handle stores values and collects errors with their lines
// instead of stopping; ReadDescription then resolves paths, joins areas to their conferences and
// sorts the errors. CheckPaths and the visibility functions work on the finished description.
constexpr size_t kMaxDescriptionBytes = 1024 * 1024;

// `text` is a view that shrinks as lines are taken, so the string behind it must stay alive and
// unchanged during the parse. `line` is the number of the line last handed out, counted from 1.
struct Reader {
  std::string_view text;
  int line = 0;
  std::vector<int> longLines;
};

// libinih's reader: the next line, leading blanks removed, cut to what the parser takes.
char* NextLine(char* out, int room, void* stream) {
  auto* reader = static_cast<Reader*>(stream);
  // A null pointer tells libinih that the input has ended.
  if (reader->text.empty()) return nullptr;
  size_t end = reader->text.find('\n');
  std::string_view line = reader->text.substr(0, end);
  reader->text.remove_prefix(end == std::string_view::npos ? reader->text.size() : end + 1);
  ++reader->line;
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  // Two places are kept for the line feed and the final NUL, so a room of 200 takes 198
  // characters. Leading blanks are already gone and do not count. A longer line is cut and still
  // parsed, but its number is kept and becomes an error.
  if (line.size() > static_cast<size_t>(room - 2)) {
    reader->longLines.push_back(reader->line);
    line = line.substr(0, static_cast<size_t>(room - 2));
  }
  std::memcpy(out, line.data(), line.size());
  // libinih expects what fgets would give: the line with its line feed, then a NUL.
  out[line.size()] = '\n';
  out[line.size() + 1] = '\0';
  return out;
}

std::optional<long> Number(std::string_view text, long low, long high) {
  long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty() || value < low ||
      value > high)
    return std::nullopt;
  return value;
}

// Exactly four characters with capitals: "@X1F" passes, "@x1f" and "@X1F " do not.
bool ValidColourCode(std::string_view code) {
  return code.size() == 4 && code[0] == '@' && code[1] == 'X' && code[2] >= '0' && code[2] <= '7' &&
         ((code[3] >= '0' && code[3] <= '9') || (code[3] >= 'A' && code[3] <= 'F'));
}

// The key of [handoff] that each mode needs.
struct ModeKey {
  HandoffMode mode;
  const char* key;
  std::string BbsDescription::*value;
};
const ModeKey kModeKeys[] = {
    {HandoffMode::File, "file", &BbsDescription::handoffFile},
    {HandoffMode::Command, "command", &BbsDescription::handoffCommand},
    {HandoffMode::SynchronetBatch, "synchronet_data", &BbsDescription::synchronetData},
};

struct Parse {
  BbsDescription d;
  Reader reader;
  std::vector<std::pair<int, std::string>> errors;  // line, what
  std::map<std::string, int> seen;                  // "section/key" -> line
  std::set<std::string> badSections;
  std::map<int, ConferenceDescription> conferences;
  std::map<std::pair<int, int>, AreaDescription> areas;  // (conference, area)
  AreaDescription privateArea;
  bool privateSection = false, privateLevelGiven = false, haveRoot = false, modesGiven = false;
  int privateLine = 0;

  // Takes the line being read, so it fits only during the parse; later errors are added with a
  // line of their own.
  void Error(const std::string& what) { errors.emplace_back(reader.line, what); }

  // A path value: an error when empty; relative paths are resolved after parsing.
  bool Path(const std::string& key, std::string_view value, std::string& out) {
    if (value.empty()) {
      Error(key + ": expected a path");
      return false;
    }
    out = value;
    d.pathLines.emplace_back(key, reader.line);
    return true;
  }
  bool Level(const std::string& key, std::string_view value, int& out) {
    std::optional<long> n = Number(value, 0, 65535);
    if (!n) {
      Error(key + ": expected a security level, a whole number from 0 to 65535, found \"" +
            std::string(value) + "\"");
      return false;
    }
    out = static_cast<int>(*n);
    return true;
  }

  void Modes(std::string_view value) {
    auto parsed = ParseHandoffModes(value);
    if (auto* error = std::get_if<std::string>(&parsed)) Error("handoff: " + *error);
    else d.handoffModes = std::get<std::vector<HandoffMode>>(parsed), modesGiven = true;
  }
  void YesNo(const std::string& key, std::string_view value, bool& out) {
    if (value == "yes" || value == "no") out = value == "yes";
    else Error(key + ": expected yes or no, found \"" + std::string(value) + "\"");
  }
  // Each chosen mode has what it needs, and what is given is for a chosen mode.
  void CheckModes() {
    if (!modesGiven) {
      if (!d.handoffFile.empty()) d.handoffModes.push_back(HandoffMode::File);
      if (!d.handoffCommand.empty()) d.handoffModes.push_back(HandoffMode::Command);
    }
    for (const ModeKey& k : kModeKeys) {
      const bool chosen = HasMode(d, k.mode), given = !(d.*k.value).empty();
      if (chosen && !given) errors.emplace_back(seen["bbs/handoff"], ModeNeeds(d, k.mode));
      if (!chosen && given)
        errors.emplace_back(seen[std::string("handoff/") + k.key],
                            std::string(k.key) + ": give handoff = " + HandoffModeName(k.mode) +
                                " in [bbs] too");
    }
  }

  void Host(std::string_view value) {
    d.host = HostFromName(value);
    if (!d.host)
      Error("host: expected " + std::string(HostNames()) + ", found \"" + std::string(value) +
            "\"");
  }
  void Rows(std::string_view value) {
    std::optional<long> n = Number(value, kMinRows, kMaxRows);
    if (!n)
      Error("rows: expected the callers' screen rows, " + std::to_string(kMinRows) + " to " +
            std::to_string(kMaxRows) + ", found \"" + std::string(value) + "\"");
    else d.rows = static_cast<int>(*n);
  }

  void Log(std::string_view value) {
    if (value == "syslog" || value == "stderr" || value.starts_with("/")) d.log = value;
    else
      Error("log: expected syslog, stderr or the absolute path of a file, found \"" +
            std::string(value) + "\"");
  }

  void Bbs(const std::string& k, std::string_view value) {
    if (k == "name") d.name = value;
    else if (k == "root") haveRoot = Path(k, value, d.root);
    else if (k == "run_dir") Path(k, value, d.runDir);
    else if (k == "door") Path(k, value, d.door);
    else if (k == "host") Host(value);
    else if (k == "rows") Rows(value);
    else if (k == "log") Log(value);
    else if (k == "handoff") Modes(value);
    else
      Error("unknown key " + k +
            " in [bbs]; expected name, root, run_dir, door, host, rows, log or handoff");
  }
  void Lister(const std::string& k, std::string_view value) {
    if (k == "title") d.title = value;
    else if (k == "config") Path(k, value, d.listerConfig);
    else if (k == "new_since_last_call") YesNo(k, value, d.newSinceLastCall);
    else Error("unknown key " + k + " in [lister]; expected title, config or new_since_last_call");
  }
  void Colour(const std::string& k, std::string_view value) {
    const auto& roles = ListerColourRoles();
    auto role = std::find_if(roles.begin(), roles.end(),
                             [&](const ColourRole& r) { return k == r.key; });
    if (role == roles.end()) {
      Error("unknown colour " + k +
            "; the colours are continuation, name, size, date, description, label, value, "
            "date_header, title_frame, title_text, status, dash, bracket and tag_bar");
    } else if (!ValidColourCode(value)) {
      Error(k +
            ": expected a colour code @X followed by a background 0-7 and a foreground 0-9 or A-F, "
            "found \"" +
            std::string(value) + "\"");
    } else {
      d.colours[static_cast<size_t>(role - roles.begin())] = value;
    }
  }
  void Private(const std::string& k, std::string_view value) {
    if (!privateSection) privateLine = reader.line;
    privateSection = true;
    if (k == "list") Path(k, value, privateArea.list);
    else if (k == "files") Path(k, value, privateArea.files);
    else if (k == "level") privateLevelGiven = Level(k, value, d.privateLevel);
    else if (k == "dircode") privateArea.dirCode = value;
    else Error("unknown key " + k + " in [private]; expected list, files, level or dircode");
  }
  void Handoff(const std::string& k, std::string_view value) {
    if (k == "file") Path(k, value, d.handoffFile);
    else if (k == "command") Path(k, value, d.handoffCommand);
    else if (k == "arg") d.handoffArgs.emplace_back(value);
    else if (k == "sz") Path(k, value, d.sz);
    else if (k == "synchronet_data") Path(k, value, d.synchronetData);
    else
      Error("unknown key " + k +
            " in [handoff]; expected file, command, arg, sz or synchronet_data");
  }
  void Conference(std::string_view section, const std::string& k, std::string_view value) {
    std::optional<long> number = Number(section.substr(11), 1, 255);
    if (!number) {
      if (badSections.insert(std::string(section)).second)
        Error("[" + std::string(section) + "]: expected a conference number from 1 to 255");
      return;
    }
    const int n = static_cast<int>(*number);
    ConferenceDescription& c = conferences[n];
    if (c.line == 0) c.line = reader.line, c.number = n;
    if (k == "name") {
      c.name = value;
    } else if (k == "level") {
      Level(k, value, c.level);
    } else if (k.starts_with("dircode") && k.size() == 8 && k.back() >= '1' && k.back() <= '9') {
      areas[{n, k.back() - '0'}].dirCode = value;
    } else if ((k.starts_with("list") || k.starts_with("files")) &&
               k.size() == (k[0] == 'l' ? 5u : 6u) && k.back() >= '1' && k.back() <= '9') {
      std::string path;
      if (!Path(k, value, path)) return;
      AreaDescription& a = areas[{n, k.back() - '0'}];
      a.number = k.back() - '0';
      if (k[0] == 'l') a.line = reader.line, a.list = path;
      else a.filesLine = reader.line, a.files = path;
    } else {
      Error("unknown key " + k + " in [conference " + std::to_string(n) +
            "]; expected name, level, list1 to "
            "list9, files1 to files9 or dircode1 to dircode9");
    }
  }

  void Handle(std::string_view section, std::string_view key, std::string_view value) {
    std::string k(key);
    const std::string where = std::string(section) + "/" + k;
    if (k != "arg") {
      auto [it, fresh] = seen.emplace(where, reader.line);
      if (!fresh) {
        Error(k + " is given twice in [" + std::string(section) + "] (first on line " +
              std::to_string(it->second) + ")");
        return;
      }
    }
    if (section == "bbs") Bbs(k, value);
    else if (section == "lister") Lister(k, value);
    else if (section == "colours" || section == "colors") Colour(k, value);
    else if (section == "private") Private(k, value);
    else if (section == "handoff") Handoff(k, value);
    else if (section.starts_with("conference ")) Conference(section, k, value);
    else if (badSections.insert(std::string(section)).second)
      Error(section.empty() ? "key " + k + " stands before any [section]"
                            : "unknown section [" + std::string(section) +
                                  "]; expected [bbs], [lister], [colours], "
                                  "[private], [handoff] or [conference N]");
  }
};

// The C callback for libinih; `user` is the Parse given to ini_parse_stream. It returns 1 because
// libinih takes 0 as an error, and Handle keeps its own list of errors.
int OnKey(void* user, const char* section, const char* name, const char* value) {
  static_cast<Parse*>(user)->Handle(section, name, value);
  return 1;
}

// An empty path stays empty, so an optional path that was not given does not turn into the root
// itself. With root "/bbs", "lists/../new.txt" becomes "/bbs/new.txt".
std::string Resolve(const std::string& root, const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  return (fs::path(root) / path).lexically_normal().string();
}

}  // namespace

DescriptionResult ReadDescription(const std::string& path) {
  DescriptionResult result;
  std::string text;
  {
    struct stat st {};
    std::ifstream in(path, std::ios::binary);
    if (stat(path.c_str(), &st) != 0 || !in) {
      result.errors.push_back(path + ": cannot read the BBS description: " + std::strerror(errno));
      return result;
    }
    if (!S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > kMaxDescriptionBytes) {
      result.errors.push_back(path +
                              ": expected a BBS description file (a regular file under 1 MiB)");
      return result;
    }
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
  }

  Parse p;
  p.d.path = path;
  p.d.colours = DefaultListerColours();
  p.reader.text = text;
  int syntax = ini_parse_stream(NextLine, &p.reader, OnKey, &p);
  if (syntax > 0) p.errors.emplace_back(syntax, "expected [section], key = value or a ; comment");
  for (int line : p.reader.longLines)
    p.errors.emplace_back(line, "the line is too long (at most 198 characters)");

  BbsDescription& d = p.d;
  const std::string base = fs::absolute(fs::path(path)).parent_path().string();
  if (!p.haveRoot) d.root = base;
  d.root = Resolve(base, d.root);
  if (!d.runDir.empty() && d.runDir.front() != '/')
    p.errors.emplace_back(p.seen["bbs/run_dir"], "run_dir: expected an absolute path");
  if (!d.handoffCommand.empty() && d.handoffCommand.front() != '/')
    p.errors.emplace_back(p.seen["handoff/command"],
                          "command: expected the absolute path of a program");
  if (!d.listerConfig.empty() &&
      (p.seen.count("lister/title") || std::any_of(p.seen.begin(), p.seen.end(), [](auto& s) {
         return s.first.starts_with("colours/") || s.first.starts_with("colors/");
       })))
    p.errors.emplace_back(p.seen["lister/config"],
                          "config: give either a VORLIX.CFG or a title and [colours], not both");
  if (d.title.empty()) d.title = d.name.empty() ? "VORLIX" : d.name;
  p.CheckModes();

  for (auto& [number, conference] : p.conferences) {
    for (auto& [key, area] : p.areas) {
      if (key.first != number) continue;
      if (area.list.empty()) {
        p.errors.emplace_back(conference.line, "conference " + std::to_string(number) + ": files" +
                                                   std::to_string(area.number) +
                                                   " is given without list" +
                                                   std::to_string(area.number));
        continue;
      }
      area.list = Resolve(d.root, area.list);
      area.files = Resolve(d.root, area.files);
      conference.areas.push_back(area);
    }
    if (conference.areas.empty() && conference.number != 0)
      p.errors.emplace_back(conference.line,
                            "conference " + std::to_string(number) +
                                " has no areas: give at least list1 (list1 to list9)");
    if (conference.name.empty()) conference.name = "Conference " + std::to_string(number);
    d.conferences.push_back(conference);
  }
  if (p.conferences.empty() && p.errors.empty())
    p.errors.emplace_back(0, "expected at least one [conference N] section");
  if (p.privateSection) {
    if (p.privateArea.list.empty())
      p.errors.emplace_back(p.privateLine, "[private]: expected list, the private file list");
    if (!p.privateLevelGiven)
      p.errors.emplace_back(p.privateLine,
                            "[private]: expected level, the lowest security level that may see it");
    p.privateArea.list = Resolve(d.root, p.privateArea.list);
    p.privateArea.files = Resolve(d.root, p.privateArea.files);
    d.privateArea = p.privateArea;
  }
  d.door = Resolve(d.root, d.door);
  d.listerConfig = Resolve(d.root, d.listerConfig);
  d.handoffFile = Resolve(d.root, d.handoffFile);
  d.synchronetData = Resolve(d.root, d.synchronetData);
  if (!d.sz.empty() && d.sz.find('/') != std::string::npos) d.sz = Resolve(d.root, d.sz);

  std::stable_sort(p.errors.begin(), p.errors.end(),
                   [](auto& a, auto& b) { return a.first < b.first; });
  for (auto& [line, what] : p.errors)
    result.errors.push_back(path + (line > 0 ? ":" + std::to_string(line) : "") + ": " + what);
  result.description = std::move(d);
  return result;
}

namespace {

std::string LineOf(const BbsDescription& d, int line) {
  return d.path + (line > 0 ? ":" + std::to_string(line) : "") + ": ";
}

enum class Kind { File, Directory, Program };

bool CheckOne(std::vector<std::string>& problems, const BbsDescription& d, int line,
              const std::string& what, const std::string& path, Kind kind) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    problems.push_back(LineOf(d, line) + what + " " + path + ": " + std::strerror(errno));
    return false;
  }
  const bool ok = kind == Kind::Directory ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
  if (!ok) {
    problems.push_back(LineOf(d, line) + what + " " + path + ": expected " +
                       (kind == Kind::Directory ? "a directory" : "a regular file"));
    return false;
  }
  const int mode = kind == Kind::Program ? X_OK : (kind == Kind::Directory ? R_OK | X_OK : R_OK);
  if (access(path.c_str(), mode) != 0) {
    problems.push_back(LineOf(d, line) + what + " " + path + ": " + std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> CheckPaths(const BbsDescription& d) {
  std::vector<std::string> problems;
  auto lineOf = [&](const std::string& key) {
    for (auto& [k, line] : d.pathLines)
      if (k == key) return line;
    return 0;
  };
  for (const ConferenceDescription& c : d.conferences) {
    for (const AreaDescription& a : c.areas) {
      const std::string n = std::to_string(a.number);
      CheckOne(problems, d, a.line,
               "conference " + std::to_string(c.number) + " area " + n + " list", a.list,
               Kind::File);
      if (!a.files.empty())
        CheckOne(problems, d, a.filesLine,
                 "conference " + std::to_string(c.number) + " area " + n + " files", a.files,
                 Kind::Directory);
    }
  }
  if (d.privateArea) {
    CheckOne(problems, d, lineOf("list"), "private list", d.privateArea->list, Kind::File);
    if (!d.privateArea->files.empty())
      CheckOne(problems, d, lineOf("files"), "private files", d.privateArea->files,
               Kind::Directory);
  }
  if (!d.listerConfig.empty())
    CheckOne(problems, d, lineOf("config"), "lister config", d.listerConfig, Kind::File);
  if (!d.door.empty()) CheckOne(problems, d, lineOf("door"), "door", d.door, Kind::Program);
  if (!d.handoffCommand.empty())
    CheckOne(problems, d, lineOf("command"), "hand-off command", d.handoffCommand, Kind::Program);
  if (HasMode(d, HandoffMode::Zmodem) && FindProgram(d.sz.empty() ? "sz" : d.sz).empty())
    problems.push_back(
        LineOf(d, d.sz.empty() ? 0 : lineOf("sz")) + "hand-off zmodem: no program " +
        (d.sz.empty() ? std::string("sz on the PATH (Debian's lrzsz package has it)") : d.sz));
  if (HasMode(d, HandoffMode::SynchronetBatch)) {
    const std::string dir = d.synchronetData + "/user";
    if (CheckOne(problems, d, lineOf("synchronet_data"), "batch queue directory", dir,
                 Kind::Directory) &&
        access(dir.c_str(), W_OK) != 0)
      problems.push_back(LineOf(d, lineOf("synchronet_data")) + "batch queue directory " + dir +
                         ": " + std::strerror(errno));
  }
  if (!d.handoffFile.empty()) {
    const std::string dir = fs::path(WithNode(d.handoffFile, 1)).parent_path().string();
    if (CheckOne(problems, d, lineOf("file"), "hand-off file's directory", dir, Kind::Directory) &&
        access(dir.c_str(), W_OK) != 0)
      problems.push_back(LineOf(d, lineOf("file")) + "hand-off file's directory " + dir + ": " +
                         std::strerror(errno));
  }
  if (!d.runDir.empty())
    if (std::string problem = BaseProblem(d.runDir); !problem.empty())
      problems.push_back(LineOf(d, lineOf("run_dir")) + "run_dir " + problem);
  return problems;
}

// The pointers lead into `d.conferences`, so `d` must outlive the result and its conferences must
// not change meanwhile. A level equal to the conference's is enough: 50 enters a conference of
// level 50 but not one of 51.
std::vector<const ConferenceDescription*> VisibleConferences(const BbsDescription& d, int level) {
  std::vector<const ConferenceDescription*> visible;
  for (const ConferenceDescription& c : d.conferences)
    if (level >= c.level && !c.areas.empty()) visible.push_back(&c);
  return visible;
}

bool PrivateVisible(const BbsDescription& d, int level) {
  return d.privateArea && level >= d.privateLevel;
}

namespace {

constexpr std::pair<HandoffMode, const char*> kModeNames[] = {
    {HandoffMode::File, "file"},
    {HandoffMode::Command, "command"},
    {HandoffMode::Zmodem, "zmodem"},
    {HandoffMode::SynchronetBatch, "synchronet-batch"},
};

}  // namespace

const char* HandoffModeName(HandoffMode mode) {
  for (auto& [m, name] : kModeNames)
    if (m == mode) return name;
  return "";
}

std::variant<std::vector<HandoffMode>, std::string> ParseHandoffModes(std::string_view text) {
  std::vector<HandoffMode> modes;
  while (true) {
    const size_t comma = text.find(',');
    std::string_view word = text.substr(0, comma);
    while (!word.empty() && (word.front() == ' ' || word.front() == '\t')) word.remove_prefix(1);
    while (!word.empty() && (word.back() == ' ' || word.back() == '\t')) word.remove_suffix(1);
    const auto* known = std::find_if(std::begin(kModeNames), std::end(kModeNames),
                                     [&](auto& m) { return word == m.second; });
    if (known == std::end(kModeNames))
      return "expected file, command, zmodem or synchronet-batch, separated by commas, found \"" +
             std::string(word) + "\"";
    if (std::find(modes.begin(), modes.end(), known->first) == modes.end())
      modes.push_back(known->first);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return modes;
}

std::string ModeNeeds(const BbsDescription& d, HandoffMode mode) {
  for (const ModeKey& k : kModeKeys)
    if (k.mode == mode && (d.*k.value).empty())
      return std::string("handoff ") + HandoffModeName(mode) + " needs " + k.key + " in [handoff]";
  return "";
}

bool HasMode(const BbsDescription& d, HandoffMode mode) {
  return std::find(d.handoffModes.begin(), d.handoffModes.end(), mode) != d.handoffModes.end();
}

std::string FindProgram(const std::string& name) {
  auto runnable = [](const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
  };
  if (name.find('/') != std::string::npos) return runnable(name) ? name : "";
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
  while (true) {
    const size_t colon = dirs.find(':');
    const std::string dir(dirs.substr(0, colon));
    if (!dir.empty() && runnable(dir + "/" + name)) return dir + "/" + name;
    if (colon == std::string_view::npos) return "";
    dirs.remove_prefix(colon + 1);
  }
}

std::string WithNode(const std::string& text, int node) {
  std::string out = text;
  for (size_t at; (at = out.find("{node}")) != std::string::npos;)
    out.replace(at, 6, std::to_string(node));
  return out;
}
