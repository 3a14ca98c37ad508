// Reading the standard drop files: the text is cut into lines once (line ends, Ctrl-Z, trailing
// comments), each format is a table of the lines the door takes, read by one loop; the numbers
// are range-checked where they stand; the host's preset turns comm type and handle into a line.
#include "tools/launch/dropfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <span>
#include <vector>

#include "tools/common/text_lines.h"

namespace {

// Checked twice in ReadText: against the size fstat reports, and again while reading, so a file
// that grows in between can't fill the memory.
constexpr size_t kMaxDropFileBytes = 64 * 1024;
constexpr char kCtrlZ = 0x1A;  // DOS's end of a text file

// Cuts blanks and tabs by narrowing the view; nothing is copied, so the result is good only as
// long as the text behind it.
std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// The file's lines: a Ctrl-Z ends the text, and CR LF, LF or a CR alone ends a line.
std::vector<std::string_view> SplitLines(std::string_view text) {
  // Without a Ctrl-Z, find gives npos and substr keeps the whole text. The lines are views, so the
  // caller must keep the text alive while it uses them.
  std::vector<std::string_view> lines = textlines::AnyEndLines(text.substr(0, text.find(kCtrlZ)));
  // Trailing blanks go here, once for all readers: WholeNumber and EqualNoCase would refuse "15 "
  // or "GR ". Leading blanks stay, and each reader trims those itself.
  for (std::string_view& line : lines) line = TrimRight(line);
  return lines;
}

// The casts to unsigned char matter: tolower is undefined for a negative char, and names in a drop
// file may hold bytes above 127.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The number must fill the text after leading blanks: "-1" is taken, while "12x", "+5", "5 ", an
// empty text and a value too big for a long all give nothing. Ranges are the caller's business.
std::optional<long> WholeNumber(std::string_view text) {
  text = TrimLeft(text);
  long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Where a COM port field puts the caller, as a DOOR32.SYS comm type and handle would.
struct Port {
  int commType;
  long handle;
};

// "COM0:", "COM1", "COM0:STDIO", "COM0:SOCKET5" (read by door kits): the port, or nothing.
std::optional<Port> ComPort(std::string_view text) {
  text = TrimLeft(text);
  // Four characters at least, so a bare "COM" with no number is refused.
  if (text.size() < 4 || !EqualNoCase(text.substr(0, 3), "COM")) return std::nullopt;
  text.remove_prefix(3);
  const size_t colon = text.find(':');
  const std::string_view suffix = colon == std::string_view::npos ? "" : text.substr(colon + 1);
  // Only the part before the colon must be a number; with no colon, substr(0, npos) takes
  // everything that is left.
  std::optional<long> n = WholeNumber(text.substr(0, colon));
  if (!n || *n < 0 || *n > 99) return std::nullopt;
  // "COM0:" gives comm type 0, which ResolveLine may take as local; "COM1" gives type 1 with
  // handle 0, which it turns into "stdio".
  if (suffix.empty()) return Port{*n == 0 ? 0 : 1, 0};  // COMn: the caller on standard I/O
  // A suffix goes with port 0 only: "COM1:STDIO" is refused, "COM0:STDIO" gives type 1 and handle
  // -1.
  if (*n != 0) return std::nullopt;
  if (EqualNoCase(suffix, "STDIO")) return Port{1, -1};
  // More than six characters means that something follows the word: "SOCKET5" gives type 2 and
  // handle 5, a bare "SOCKET" is refused. Socket 0 is refused too, because ResolveLine reads a
  // handle of 0 or less as standard I/O.
  if (suffix.size() > 6 && EqualNoCase(suffix.substr(0, 6), "SOCKET")) {
    std::optional<long> socket = WholeNumber(suffix.substr(6));
    if (socket && *socket > 0 && *socket <= 1048575) return Port{2, *socket};
  }
  return std::nullopt;
}

// What a drop file line gives the door.
enum class Field {
  CommType,
  Handle,
  Speed,
  SpeedWithFormat,
  ComPort,
  RealName,
  FirstName,
  LastName,
  Alias,
  Location,
  Level,
  Minutes,
  Emulation,
  GraphicsLetters,
  GraphicsNumber,
  ScreenLength,
  Node,
  // Taken when they hold what they should, passed over otherwise: hosts fill them loosely.
  UserNumber,
  LastScanDate,
};

// One line the door takes. `required` means that the line must exist, not that it holds text: an
// empty name or location passes. `low` and `high` count for number fields and UserNumber,
// SpeedWithFormat uses `high` alone, and the 0, 0 of the others is not looked at.
struct LineRule {
  int line;
  Field field;
  bool required;
  const char* expected;  // what the message says was expected
  long low, high;        // for numbers
};

// clang-format off
constexpr LineRule kDoor32[] = {
    {1, Field::CommType, true, "the comm type: 0 local, 1 serial or 2 telnet", 0, 2},
    {2, Field::Handle, true, "the comm or socket handle, a descriptor number or -1", -1, 1048575},
    {3, Field::Speed, true, "the line speed in bits per second", 0, 2147483647},
    {6, Field::RealName, true, "the caller's real name", 0, 0},
    {7, Field::Alias, true, "the caller's handle", 0, 0},
    {8, Field::Level, true, "the security level, a whole number from 0 to 65535", 0, 65535},
    {5, Field::UserNumber, false, "the caller's record number", 1, 2147483647},
    {9, Field::Minutes, true, "the minutes left, a whole number from 0 to 99999", 0, 99999},
    {10, Field::Emulation, true, "the emulation: 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP or 4 max graphics", 0, 4},
    {11, Field::Node, false, "the node number, 1 to 255", 1, 255},
};
constexpr LineRule kDoorSys[] = {
    {1, Field::ComPort, true, "the COM port: COM0: for local, COM1: and up for a caller", 0, 0},
    {2, Field::Speed, true, "the line speed in bits per second", 0, 2147483647},
    {4, Field::Node, true, "the node number, 1 to 255", 1, 255},
    {10, Field::RealName, true, "the caller's full name", 0, 0},
    {11, Field::Location, true, "the caller's location", 0, 0},
    {15, Field::Level, true, "the security level, a whole number from 0 to 65535", 0, 65535},
    {19, Field::Minutes, true, "the minutes left, a whole number from 0 to 99999", 0, 99999},
    {20, Field::GraphicsLetters, true, "the graphics mode: GR for ANSI, NG or 7E for plain text", 0, 0},
    {21, Field::ScreenLength, false, "the page length in lines, 0 to 255", 0, 255},
    {26, Field::UserNumber, false, "the caller's record number", 1, 2147483647},
    {36, Field::Alias, false, "the caller's alias", 0, 0},
    {43, Field::LastScanDate, false, "the last new-files scan date, MM/DD/YY", 0, 0},
};
constexpr LineRule kDorInfo[] = {
    {4, Field::ComPort, true, "the COM port: COM0 for local, COM1 and up for a caller", 0, 0},
    {5, Field::SpeedWithFormat, true, "the speed and format, such as 38400 BAUD,N,8,1", 0, 2147483647},
    {7, Field::FirstName, true, "the caller's first name", 0, 0},
    {8, Field::LastName, true, "the caller's last name (may be empty)", 0, 0},
    {9, Field::Location, true, "the caller's location", 0, 0},
    {10, Field::GraphicsNumber, true, "the graphics mode: 0 plain, 1 to 3 ANSI", 0, 3},
    {11, Field::Level, true, "the security level, a whole number from 0 to 65535", 0, 65535},
    {12, Field::Minutes, true, "the minutes left, a whole number from 0 to 99999", 0, 99999},
};
// A host that keeps seconds on DOOR32.SYS line 9 (the minutes are those over 60).
constexpr LineRule kDoor32Seconds =
    {9, Field::Minutes, true, "the seconds left, a whole number from 0 to 5999940", 0, 99999L * 60};
// clang-format on

std::span<const LineRule> RulesOf(DropFormat format) {
  // The spans point at the constant tables, so they stay valid for the whole run.
  switch (format) {
    case DropFormat::Door32: return kDoor32;
    case DropFormat::DoorSys: return kDoorSys;
    case DropFormat::DorInfo: return kDorInfo;
  }
  return {};
}

// Each required rule overwrites the one before, so the result is right only while the tables list
// those in ascending order: 10 for DOOR32.SYS, 20 for DOOR.SYS, 12 for DORINFO.
int LastRequiredLine(DropFormat format) {
  int last = 0;
  for (const LineRule& rule : RulesOf(format))
    if (rule.required) last = rule.line;
  return last;
}

// A ';' line past the last required one starts the comments some hosts append: the file ends.
void DropTrailingComments(std::vector<std::string_view>& lines, DropFormat format) {
  for (size_t i = static_cast<size_t>(LastRequiredLine(format)); i < lines.size(); ++i)
    if (TrimLeft(lines[i]).starts_with(';')) {
      lines.resize(i);
      return;
    }
}

DropError Expected(const LineRule& rule, std::string_view found) {
  return {rule.line, "expected " + std::string(rule.expected), std::string(found)};
}

// The values read so far; comm type and handle become the caller's line at the end.
struct Reading {
  const HostPreset& host;
  DropInfo info;
  int commType = -1;
  long handle = -1;
};

// Both ends belong to the range. Text that is no number and a number outside the range look the
// same to the caller.
std::optional<long> InRange(const LineRule& rule, std::string_view text) {
  std::optional<long> n = WholeNumber(text);
  if (!n || *n < rule.low || *n > rule.high) return std::nullopt;
  return n;
}

// DOOR32.SYS line 10 as a word, as some hosts write it ("ANSI").
std::optional<long> EmulationWord(std::string_view text) {
  static constexpr const char* kWords[] = {"ASCII", "ANSI", "AVATAR", "RIP"};
  for (long i = 0; i < 4; ++i)
    if (EqualNoCase(TrimLeft(text), kWords[i])) return i;
  return std::nullopt;
}

std::optional<DropError> ApplyNumber(const LineRule& rule, std::string_view text, Reading& r) {
  std::optional<long> n = InRange(rule, text);
  // The words are tried only after the number fails, so "ANSI" passes as 1, while "7" is neither
  // in range nor a word and ends in the error.
  if (!n && rule.field == Field::Emulation) n = EmulationWord(text);
  if (!n) return Expected(rule, text);
  // Fits an int because no `high` in the tables exceeds 2147483647; a new rule has to keep to
  // that.
  const int value = static_cast<int>(*n);
  switch (rule.field) {
    case Field::CommType: r.commType = value; break;
    case Field::Handle: r.handle = *n; break;
    case Field::Speed: r.info.speed = value; break;
    case Field::Level: r.info.securityLevel = value; break;
    // Only the seconds rule has a `high` above 99999, and that is how it is told apart here. The
    // division rounds down: 3599 seconds become 59 minutes, and the limit of 5999940 becomes
    // 99999.
    case Field::Minutes: r.info.minutesLeft = rule.high > 99999 ? value / 60 : value; break;
    case Field::Emulation:
    // Every mode but 0 counts as ANSI, so emulation 3 and graphics mode 1 both set it.
    case Field::GraphicsNumber: r.info.ansi = value != 0; break;
    case Field::ScreenLength: r.info.screenLength = value; break;
    case Field::Node: r.info.node = value; break;
    default: break;
  }
  return std::nullopt;
}

void ApplyText(const LineRule& rule, std::string_view text, DropInfo& info) {
  const std::string value(TrimLeft(text));
  switch (rule.field) {
    case Field::RealName:
    case Field::FirstName: info.realName = value; break;
    case Field::LastName:
      // The blank goes in only between two names: "JOHN" and "SMITH" give "JOHN SMITH", an empty
      // last name leaves "JOHN", and an empty first name leaves "SMITH".
      if (!value.empty()) info.realName += (info.realName.empty() ? "" : " ") + value;
      break;
    case Field::Alias: info.alias = value; break;
    case Field::Location: info.location = value; break;
    default: break;
  }
}

// Handles the fields that need more than a range check. Only the speed, the COM port and the
// graphics letters can fail here; the user number and the scan date are dropped quietly when they
// don't fit, and the rest is plain text.
std::optional<DropError> ApplyOther(const LineRule& rule, std::string_view text, Reading& r) {
  switch (rule.field) {
    case Field::SpeedWithFormat: {
      std::string_view first = TrimLeft(text);
      // Cuts at the first blank or comma, so "38400 BAUD,N,8,1" and "38400,N,8,1" both leave
      // "38400".
      first = first.substr(0, first.find_first_of(" ,"));
      std::optional<long> speed = WholeNumber(first);
      if (!speed || *speed < 0 || *speed > rule.high) return Expected(rule, text);
      r.info.speed = static_cast<int32_t>(*speed);
      return std::nullopt;
    }
    case Field::ComPort: {
      std::optional<Port> port = ComPort(text);
      if (!port) return Expected(rule, text);
      r.commType = port->commType;
      r.handle = port->handle;
      // Recorded here because this line number differs by format, 1 in DOOR.SYS and 4 in DORINFO;
      // ResolveLine sets it for DOOR32.SYS.
      r.info.lineFrom = rule.line;
      return std::nullopt;
    }
    case Field::GraphicsLetters: {
      std::string_view mode = TrimLeft(text);
      if (EqualNoCase(mode, "GR")) r.info.ansi = true;
      else if (EqualNoCase(mode, "NG") || EqualNoCase(mode, "7E")) r.info.ansi = false;
      else return Expected(rule, text);
      return std::nullopt;
    }
    case Field::UserNumber:
      if (std::optional<long> n = InRange(rule, text)) r.info.userNumber = static_cast<int>(*n);
      return std::nullopt;
    case Field::LastScanDate: r.info.lastNewFilesScan = ParseDropDate(text); return std::nullopt;
    default: ApplyText(rule, text, r.info); return std::nullopt;
  }
}

// Must match the cases of ApplyNumber: a field named here but not handled there would be checked
// and then lost. UserNumber is left out on purpose of its loose reading, since ApplyNumber would
// turn a bad value into an error.
bool IsNumberField(Field field) {
  switch (field) {
    case Field::CommType:
    case Field::Handle:
    case Field::Speed:
    case Field::Level:
    case Field::Minutes:
    case Field::Emulation:
    case Field::GraphicsNumber:
    case Field::ScreenLength:
    case Field::Node: return true;
    default: return false;
  }
}

// Applies one line; an error when the line does not hold what the rule expects.
std::optional<DropError> Apply(const LineRule& rule, std::string_view text, Reading& r) {
  return IsNumberField(rule.field) ? ApplyNumber(rule, text, r) : ApplyOther(rule, text, r);
}

// The caller's line from comm type and handle, as the host means them.
void ResolveLine(Reading& r) {
  DropInfo& info = r.info;
  if (info.format == DropFormat::Door32) info.lineFrom = r.commType == 0 ? 1 : 2;
  // Comm type 0 means a local caller only if the host's preset says so; if not, it falls through
  // to standard I/O below. A local caller gets no `line`.
  info.local = r.commType == 0 && r.host.zeroComm == ZeroComm::Local;
  if (info.local) return;
  // Tested before `plain`, so a handle of 0 or less is not written out as a descriptor. Type 1
  // with handle 5 gives "fd:5", type 2 with handle 5 gives "telnet:5", or "fd:5" if the host
  // passes raw handles, and type 2 with handle -1 gives "stdio".
  const bool stdio = r.commType == 0 || r.handle <= 0 || r.host.handleUse == HandleUse::Stdio;
  const bool plain = r.commType == 1 || r.host.handleUse == HandleUse::Raw;
  info.line = stdio ? "stdio" : (plain ? "fd:" : "telnet:") + std::to_string(r.handle);
}

// DORINFO lines 7 and 8 holding the one name twice, as a host writes it: the name once.
void NameOnce(DropInfo& info) {
  // Compares what stands before the first blank with all that follows, case included: "SYSOP
  // SYSOP" becomes "SYSOP", "ANN LEE" stays.
  const size_t space = info.realName.find(' ');
  if (space != std::string::npos &&
      info.realName.substr(0, space) == info.realName.substr(space + 1))
    info.realName.resize(space);
}

std::optional<int> HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

}  // namespace

// These names are matched exactly, lower case only, unlike the file names in FormatByName.
std::optional<DropFormat> FormatFromName(std::string_view name) {
  if (name == "door32") return DropFormat::Door32;
  if (name == "doorsys") return DropFormat::DoorSys;
  if (name == "dorinfo") return DropFormat::DorInfo;
  return std::nullopt;
}

namespace {

// Seven letters, one or two characters and a four-character extension make 12 or 13. The length is
// tested first, which keeps both substr calls in bounds. The characters in the middle are not
// judged here; DorInfoNode does that.
bool IsDorInfoName(std::string_view name) {
  return (name.size() == 12 || name.size() == 13) && EqualNoCase(name.substr(0, 7), "DORINFO") &&
         EqualNoCase(name.substr(name.size() - 4), ".DEF");
}

std::optional<DropFormat> FormatByName(std::string_view fileName) {
  if (EqualNoCase(fileName, "DOOR32.SYS")) return DropFormat::Door32;
  if (EqualNoCase(fileName, "DOOR.SYS")) return DropFormat::DoorSys;
  if (IsDorInfoName(fileName)) return DropFormat::DorInfo;
  return std::nullopt;
}

}  // namespace

std::optional<DropFormat> DetectFormat(std::string_view fileName, std::string_view text) {
  // A known name settles it without a look at the content, so a damaged DOOR.SYS is reported as a
  // bad DOOR.SYS and not as an unknown format.
  if (std::optional<DropFormat> byName = FormatByName(fileName)) return byName;
  std::vector<std::string_view> lines = SplitLines(text);
  if (!lines.empty() && ComPort(lines[0]) && lines[0].find(':') != std::string_view::npos)
    return DropFormat::DoorSys;
  if (lines.size() >= 4 && ComPort(lines[3])) return DropFormat::DorInfo;
  if (lines.size() >= 10 && (lines[0] == "0" || lines[0] == "1" || lines[0] == "2"))
    return DropFormat::Door32;
  return std::nullopt;
}

std::optional<DropDate> ParseDropDate(std::string_view text) {
  text = TrimLeft(text);
  // Eight characters for a two-digit year, ten for a four-digit one. This also makes the fixed
  // positions 2 and 5 valid to read.
  if (text.size() != 8 && text.size() != 10) return std::nullopt;
  const char separator = text[2];
  if ((separator != '/' && separator != '-') || text[5] != separator) return std::nullopt;
  // WholeNumber alone would let a sign or a leading blank through, as in "12/-1/95", so every
  // place but the separators must be a digit.
  for (size_t i = 0; i < text.size(); ++i)
    if (i != 2 && i != 5 && (text[i] < '0' || text[i] > '9')) return std::nullopt;
  std::optional<long> month = WholeNumber(text.substr(0, 2)), day = WholeNumber(text.substr(3, 2)),
                      year = WholeNumber(text.substr(6));
  if (!month || !day || !year || *month < 1 || *month > 12 || *day < 1 || *day > 31)
    return std::nullopt;
  // The year stays as written: "12/31/95" gives 95, "12/31/1995" gives 1995.
  return DropDate{static_cast<int>(*month), static_cast<int>(*day), static_cast<int>(*year)};
}

std::optional<int> DorInfoNode(std::string_view fileName, DorInfoNaming naming) {
  if (!IsDorInfoName(fileName) || naming == DorInfoNaming::Fixed) return std::nullopt;
  // Takes what stands between "DORINFO" and ".DEF", 7 and 4 characters, so one or two are left.
  const std::string_view x = fileName.substr(7, fileName.size() - 11);
  if (naming == DorInfoNaming::Letters) {
    if (x.size() != 1) return std::nullopt;
    // One character counts on past nine: '1' to '9' are themselves, '0' is 10, 'a' is 11 and 'z'
    // is 36.
    if (x[0] >= '1' && x[0] <= '9') return x[0] - '0';
    if (x[0] == '0') return 10;
    if (x[0] >= 'a' && x[0] <= 'z') return x[0] - 'a' + 11;
    return std::nullopt;
  }
  int node = 0;
  for (char c : x) {
    std::optional<int> digit = HexDigit(c);
    if (!digit || (naming == DorInfoNaming::Decimal && *digit > 9)) return std::nullopt;
    // Base 16 serves both remaining schemes, because a decimal name may have one digit only: "1F"
    // gives 1 * 16 + 15 = 31, and "7" gives 7 either way.
    node = node * 16 + *digit;
  }
  if (naming == DorInfoNaming::Decimal && x.size() != 1) return std::nullopt;
  // A result of 0 or 1 gives no node, so under these schemes DORINFO1.DEF says nothing about it.
  return node >= 2 && node <= 255 ? std::optional<int>(node) : std::nullopt;
}

// Works on the text alone, without touching the file system. The steps depend on their order:
// comments are dropped before lines are counted, the line is resolved once comm type and handle
// are both read, and the names are settled last.
std::variant<DropInfo, DropError> ParseDropFile(std::string_view text, DropFormat format,
                                                const HostPreset& host) {
  std::vector<std::string_view> lines = SplitLines(text);
  DropTrailingComments(lines, format);
  if (lines.empty()) return DropError{0, "the file is empty", std::nullopt};
  Reading r{host, {}};
  r.info.format = format;
  for (const LineRule& tableRule : RulesOf(format)) {
    const LineRule& rule = format == DropFormat::Door32 && host.door32Seconds &&
                                   tableRule.field == Field::Minutes
                               ? kDoor32Seconds
                               : tableRule;
    if (rule.line > static_cast<int>(lines.size())) {
      // A short file is an error only if a required line is missing; optional rules beyond its end
      // leave their defaults.
      if (!rule.required) continue;
      return DropError{rule.line,
                       "expected " + std::string(rule.expected) + ", but the file ends at line " +
                           std::to_string(lines.size()),
                       std::nullopt};
    }
    std::string_view line = lines[static_cast<size_t>(rule.line - 1)];
    // Must come before Apply: an empty page length or node would otherwise fail as a number. One
    // that is filled in wrongly still is an error, though the line is optional.
    if (!rule.required && line.empty()) continue;
    if (std::optional<DropError> error = Apply(rule, line, r)) return *error;
  }
  ResolveLine(r);
  DropInfo& info = r.info;
  if (format == DropFormat::DorInfo && host.dorInfoNameTwice) NameOnce(info);
  // One of the two names is enough. The error points at the format's first line for the real name,
  // and `found` stays unset because the text already says that the line is empty.
  if (info.realName.empty() && info.alias.empty())
    return DropError{format == DropFormat::DorInfo ? 7 : (format == DropFormat::Door32 ? 6 : 10),
                     "expected the caller's name, found an empty line", std::nullopt};
  // From here on the real name is not empty, whichever of the two the host filled in.
  if (info.realName.empty()) info.realName = info.alias;
  return info;
}

namespace {

struct FileText {
  std::string text;
  std::string problem;  // what keeps the file from being a drop file; empty when read
};

FileText ReadText(const std::string& path) {
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer, and O_NOCTTY keeps a
  // terminal from becoming the controlling one. The type is then checked on the open descriptor,
  // so it is that of the very file being read.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return {"", std::string("cannot open the drop file: ") + std::strerror(errno)};
  struct stat st {};
  std::string text, problem;
  if (fstat(fd, &st) != 0) {
    problem = std::string("cannot read the drop file: ") + std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    problem = "is a directory, not a drop file";
  } else if (!S_ISREG(st.st_mode)) {
    problem = "is not a regular file, so not a drop file";
  } else if (static_cast<size_t>(st.st_size) > kMaxDropFileBytes) {
    problem = "is larger than 64 KiB, so not a drop file";
  } else {
    char buffer[4096];
    ssize_t got;
    // The size test bounds the text at the limit plus one buffer, whatever the file does
    // meanwhile.
    while ((got = read(fd, buffer, sizeof buffer)) > 0 && text.size() <= kMaxDropFileBytes)
      text.append(buffer, static_cast<size_t>(got));
    if (got < 0) problem = std::string("cannot read the drop file: ") + std::strerror(errno);
  }
  close(fd);
  return {text, problem};
}

// Why a line's text stays out of a message, or "" when it may be shown.
std::string WhyNotShown(const std::string& path, std::string_view name, DropFormat format) {
  // lstat looks at the link itself, where stat would follow it. A link, or a name that doesn't fit
  // the format, may lead to a file that is no drop file at all, and its text should not be copied
  // into a message.
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    return "the drop file is a symbolic link";
  // A name of no known format gives an empty optional, which differs from every format, so a file
  // called "notes.txt" read with a given format has its lines hidden.
  if (FormatByName(name) != format) return "the file's name is not that of the format";
  return "";
}

std::string ErrorText(const std::string& path, const DropError& error, const std::string& hidden) {
  std::string text = path + (error.line > 0 ? ":" + std::to_string(error.line) : "") + ": " +
                     error.what;
  if (!error.found) return text;
  if (!hidden.empty()) return text + " (the line is not shown: " + hidden + ")";
  return text +
         (error.found->empty() ? ", found an empty line" : ", found \"" + *error.found + "\"");
}

}  // namespace

std::variant<DropInfo, std::string> ReadDropFile(const std::string& path,
                                                 std::optional<DropFormat> format,
                                                 const HostPreset& host) {
  const FileText read = ReadText(path);
  if (!read.problem.empty()) return path + ": " + read.problem;
  const std::string& text = read.text;

  const std::string name = std::filesystem::path(path).filename().string();
  // A format the caller gives wins over both name and content.
  if (!format) format = DetectFormat(name, text);
  if (!format) {
    if (SplitLines(text).empty()) return path + ": the file is empty";
    return path + ": cannot tell the drop file's format from its name or content; give --format";
  }
  std::variant<DropInfo, DropError> parsed = ParseDropFile(text, *format, host);
  if (auto* error = std::get_if<DropError>(&parsed))
    return ErrorText(path, *error, WhyNotShown(path, name, *format));
  DropInfo info = std::get<DropInfo>(parsed);
  // DORINFO has no node line, so 0 means not known yet. If the name tells nothing under the host's
  // naming scheme, it stays 0 for the caller to deal with.
  if (info.format == DropFormat::DorInfo && info.node == 0)
    info.node = DorInfoNode(name, host.dorInfoNaming).value_or(0);
  return info;
}
