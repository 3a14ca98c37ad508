// FILES.BBS and DESCRIPT.ION.
#include "tools/lists/desc_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>

#include "lister/list_format.h"
#include "tools/common/text_lines.h"

namespace descfiles {

namespace {

// Reads the two kinds of description file into Described entries and finds the files of a
// directory by name in any case. Both parsers split their text with Lines; ParseFilesBbs also
// takes sizes, dates and continuation lines and lists what it left out, while ParseDescriptIon
// skips unusable lines silently. DirectoryDescriptions reads both files and merges them under
// names from UpperAscii, the same spelling DirectoryIndex uses for its keys. Upper-casing covers
// the letters a to z alone, so other bytes must match exactly.
constexpr char kCtrlZ = 0x1A;
// Bytes past this limit are not read, so the last line of a longer file may be cut in the middle.
constexpr size_t kMostBytes = 16 * 1024 * 1024;

// Text from the first Ctrl-Z on is ignored; without one, find gives npos and the whole text is
// used. The lines are views, so the text must outlive them.
std::vector<std::string_view> Lines(std::string_view text) {
  return textlines::LfLines(text.substr(0, text.find(kCtrlZ)));
}

bool Blank(char c) { return c == ' ' || c == '\t'; }

char UpperChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string_view SkipBlanks(std::string_view text) {
  while (!text.empty() && Blank(text.front())) text.remove_prefix(1);
  return text;
}

// The first word of the text, and the text is left after it and the blanks that follow.
std::string_view TakeWord(std::string_view& text) {
  // "GAME.ZIP  120 x" gives "GAME.ZIP" and leaves "120 x". Text that begins with a blank gives an
  // empty word.
  size_t end = 0;
  while (end < text.size() && !Blank(text[end])) ++end;
  std::string_view word = text.substr(0, end);
  text = SkipBlanks(text.substr(end));
  return word;
}

bool AllDigits(std::string_view word) {
  // An empty word is not a number, so a line that ends after its name gets no size.
  if (word.empty()) return false;
  for (char c : word)
    if (c < '0' || c > '9') return false;
  return true;
}

// MM-DD-YY, MM/DD/YY or the same with a four-digit year, as MM-DD-YY; empty when not a date
// the list's calendar has.
std::string DateWord(std::string_view word) {
  // The length test makes the fixed positions below valid: separators at 2 and 5, the year from 6.
  if (word.size() != 8 && word.size() != 10) return "";
  const char sep = word[2];
  if ((sep != '-' && sep != '/') || word[5] != sep) return "";
  std::string_view year = word.substr(6);
  if (!AllDigits(year)) return "";
  // The last two digits of the year are kept: "03/15/1996" becomes "03-15-96". Month and day are
  // not tested here for digits or range; DateAt decides on them.
  std::string date = std::string(word.substr(0, 2)) + "-" + std::string(word.substr(3, 2)) + "-" +
                     std::string(year.substr(year.size() - 2));
  return listformat::DateAt(date, 0) ? date : "";
}

// Tells a name from a rule such as "-----". Bytes from 0x80 up do not count, so a rule of
// line-drawing characters is no name either.
bool HasLetterOrDigit(std::string_view word) {
  for (char c : word)
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  return false;
}

// The file's first kMostBytes, read in pieces so a small file costs little memory.
std::string ReadSmallFile(const std::string& path) {
  // A file that cannot be opened gives empty text, the same as an empty file.
  std::ifstream in(path, std::ios::binary);
  std::string text;
  char chunk[65536];
  while (in && text.size() < kMostBytes) {
    in.read(chunk, static_cast<std::streamsize>(std::min(sizeof chunk, kMostBytes - text.size())));
    // The last read usually ends short and fails the stream; gcount still tells how much arrived,
    // so that piece is not lost.
    text.append(chunk, static_cast<size_t>(in.gcount()));
  }
  return text;
}

// A continuation line's text: after its blanks and a leading | or +.
std::string_view ContinuedText(std::string_view line) {
  std::string_view more = SkipBlanks(line);
  if (!more.empty() && (more.front() == '|' || more.front() == '+')) {
    more.remove_prefix(1);
    // Takes a single space after the mark, so deeper indentation stays: "|   x" gives "  x".
    if (!more.empty() && more.front() == ' ') more.remove_prefix(1);
  }
  return more;
}

// An entry's first line: the name, a size and a date when given, the description; nothing
// when the line does not begin with a name (a heading or a rule).
std::optional<Described> EntryLine(std::string_view line, int number) {
  std::string_view rest = line;
  std::string_view name = TakeWord(rest);
  if (!HasLetterOrDigit(name)) return std::nullopt;
  Described entry{std::string(name), "", "", "", number, false};
  // `after` looks ahead while `rest` stays put until a date is certain; whatever is not accepted
  // remains in the description.
  std::string_view after = rest;
  std::string_view first = TakeWord(after);
  // A number counts as a size when a date follows it. "GAME.ZIP 12345 03-15-96 A game" gives a
  // size and a date, but "GAME.ZIP 3 new levels" keeps "3 new levels" as its description.
  if (AllDigits(first)) {
    std::string_view afterDate = after;
    std::string date = DateWord(TakeWord(afterDate));
    if (!date.empty()) {
      entry.size = std::string(first);
      entry.date = date;
      rest = afterDate;
    }
  } else if (std::string date = DateWord(first); !date.empty()) {
    entry.date = date;
    rest = after;
  }
  const size_t dot = name.rfind('.');
  // The dot must have something on both sides, so ".ZIP" and "END." do not pass by name. A size is
  // stored together with a date, so testing the date covers both.
  entry.fileLike = (dot != std::string_view::npos && dot > 0 && dot + 1 < name.size()) ||
                   !entry.date.empty();
  entry.description = std::string(rest);
  return entry;
}

}  // namespace

FilesBbs ParseFilesBbs(std::string_view text) {
  FilesBbs out;
  // True while the last entry can still take continuation lines, which also guarantees that
  // entries.back() exists.
  bool continuing = false;
  int number = 0;
  for (std::string_view line : Lines(text)) {
    ++number;
    // An empty line does not end the entry: an indented line after it still continues the
    // description.
    if (line.empty()) continue;
    if (Blank(line.front())) {
      // Within an entry, a line of blanks adds an empty line to the description; outside one it is
      // passed over without a problem.
      if (continuing) out.entries.back().description += "\n" + std::string(ContinuedText(line));
      else if (!SkipBlanks(line).empty())
        out.problems.push_back({number, "left out: a continuation line with no entry before it"});
      continue;
    }
    // A comment or a heading ends the entry above, so indented lines below it are not added to
    // that entry.
    continuing = false;
    if (line.front() == ';') continue;
    std::optional<Described> entry = EntryLine(line, number);
    if (!entry) {
      out.problems.push_back({number, "left out: the line does not begin with a file name"});
      continue;
    }
    out.entries.push_back(std::move(*entry));
    continuing = true;
  }
  return out;
}

std::vector<Described> ParseDescriptIon(std::string_view text) {
  std::vector<Described> entries;
  for (std::string_view line : Lines(text)) {
    std::string name;
    if (!line.empty() && line.front() == '"') {
      size_t close = line.find('"', 1);
      // A quoted name without its closing quote gives no entry.
      if (close == std::string_view::npos) continue;
      name = std::string(line.substr(1, close - 1));
      line.remove_prefix(close + 1);
    } else {
      size_t end = 0;
      while (end < line.size() && !Blank(line[end])) ++end;
      name = std::string(line.substr(0, end));
      line.remove_prefix(end);
    }
    // Drops empty lines, lines that begin with a blank and names quoted as "".
    if (name.empty()) continue;
    std::string description(SkipBlanks(line));
    // A multi-line description ends in 0x04 0xC2 and writes its line breaks as "\n".
    if (description.size() >= 2 &&
        description.compare(description.size() - 2, 2, "\x04\xC2") == 0) {
      // Line breaks are restored only when the end mark is present. Without it, a path such as
      // C:\new in the description keeps its backslash and n.
      description.resize(description.size() - 2);
      for (size_t at = description.find("\\n"); at != std::string::npos;
           at = description.find("\\n", at + 1))
        description.replace(at, 2, "\n");
    }
    entries.push_back({name, description, "", ""});
  }
  return entries;
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperChar(c);
  return out;
}

bool SameInAnyCase(std::string_view a, std::string_view b) {
  // Sizes are compared first because std::equal reads as many characters of b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return UpperChar(x) == UpperChar(y);
         });
}

DirectoryIndex::DirectoryIndex(std::string dir) : dir_(std::move(dir)) {
  // If the directory cannot be opened the index stays empty, and Find can still succeed by the
  // exact spelling. The listing also holds subdirectories, which Find rules out later.
  DIR* d = opendir(dir_.c_str());
  if (d == nullptr) return;
  while (const dirent* e = readdir(d)) byUpperName_.emplace(UpperAscii(e->d_name), e->d_name);
  closedir(d);
}

std::string DirectoryIndex::Find(std::string_view name) const {
  // A name is a file of this directory, never a path to somewhere else.
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
    return "";
  // stat follows symbolic links, so a link to a regular file counts as one.
  const auto regular = [](const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  };
  // The exact spelling is tried first, so with both "a.zip" and "A.ZIP" present the one asked for
  // is found.
  if (std::string exact = dir_ + "/" + std::string(name); regular(exact)) return exact;
  const auto found = byUpperName_.find(UpperAscii(name));
  if (found == byUpperName_.end()) return "";
  std::string path = dir_ + "/" + found->second;
  // Tested again because the name may belong to a directory, or the file may have gone since the
  // listing.
  return regular(path) ? path : "";
}

std::map<std::string, std::string> DirectoryDescriptions(const std::string& filesBbs,
                                                         const std::string& descriptIon) {
  // emplace keeps the first description of a name, so FILES.BBS has to be read first. An entry
  // there with an empty description still holds its place against DESCRIPT.ION, and of two entries
  // in one file the earlier wins.
  std::map<std::string, std::string> descriptions;
  if (!filesBbs.empty())
    for (const Described& entry : ParseFilesBbs(ReadSmallFile(filesBbs)).entries)
      descriptions.emplace(UpperAscii(entry.name), entry.description);
  if (!descriptIon.empty())
    for (const Described& entry : ParseDescriptIon(ReadSmallFile(descriptIon)))
      descriptions.emplace(UpperAscii(entry.name), entry.description);
  return descriptions;
}

}  // namespace descfiles
