// Reading the standard drop files: each format is a table of the lines the door takes, read by
// one loop; the numbers are range-checked where they stand.
#include "tools/launch/dropfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <cctype>
#include <filesystem>
#include <span>
#include <vector>

namespace {

constexpr size_t kMaxDropFileBytes = 64 * 1024;

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::optional<long> WholeNumber(std::string_view text) {
  text = TrimLeft(text);
  long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// "COM0:", "COM1", ... : the port number, or nothing when the text is not a COM port.
std::optional<int> ComPortNumber(std::string_view text) {
  text = TrimLeft(text);
  if (text.size() < 4 || !EqualNoCase(text.substr(0, 3), "COM")) return std::nullopt;
  text.remove_prefix(3);
  if (!text.empty() && text.back() == ':') text.remove_suffix(1);
  std::optional<long> n = WholeNumber(text);
  if (!n || *n < 0 || *n > 99) return std::nullopt;
  return static_cast<int>(*n);
}

// What a drop file line gives the door.
enum class Field {
  CommType, Handle, Speed, SpeedWithFormat, ComPort, RealName, FirstName, LastName, Alias, Location,
  Level, Minutes, Emulation, GraphicsLetters, GraphicsNumber, ScreenLength, Node,
  // Taken when they hold what they should, passed over otherwise: hosts fill them loosely.
  UserNumber, LastScanDate,
};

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
    {2, Field::Handle, true, "the comm or socket handle, a descriptor number", 0, 1048575},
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
// clang-format on

std::span<const LineRule> RulesOf(DropFormat format) {
  switch (format) {
    case DropFormat::Door32: return kDoor32;
    case DropFormat::DoorSys: return kDoorSys;
    case DropFormat::DorInfo: return kDorInfo;
  }
  return {};
}

DropError Expected(const LineRule& rule, std::string_view found) {
  std::string what = "expected " + std::string(rule.expected);
  what += found.empty() ? ", found an empty line" : ", found \"" + std::string(found) + "\"";
  return {rule.line, what};
}

// Applies one line; an error when the line does not hold what the rule expects.
std::optional<DropError> Apply(const LineRule& rule, std::string_view text, DropInfo& info, int& commType,
                               long& handle) {
  auto number = [&](long& out) -> bool {
    std::optional<long> n = WholeNumber(text);
    if (!n || *n < rule.low || *n > rule.high) return false;
    out = *n;
    return true;
  };
  long n = 0;
  switch (rule.field) {
    case Field::CommType:
      if (!number(n)) return Expected(rule, text);
      commType = static_cast<int>(n);
      break;
    case Field::Handle:
      if (!number(n)) return Expected(rule, text);
      handle = n;
      break;
    case Field::Speed:
      if (!number(n)) return Expected(rule, text);
      info.speed = static_cast<int32_t>(n);
      break;
    case Field::SpeedWithFormat: {
      std::string_view first = TrimLeft(text);
      first = first.substr(0, first.find_first_of(" ,"));
      std::optional<long> speed = WholeNumber(first);
      if (!speed || *speed < 0 || *speed > rule.high) return Expected(rule, text);
      info.speed = static_cast<int32_t>(*speed);
      break;
    }
    case Field::ComPort: {
      std::optional<int> port = ComPortNumber(text);
      if (!port) return Expected(rule, text);
      info.local = *port == 0;
      info.line = info.local ? "" : "stdio";
      break;
    }
    case Field::RealName:
      info.realName = TrimLeft(text);
      break;
    case Field::FirstName:
      info.realName = TrimLeft(text);
      break;
    case Field::LastName:
      if (!TrimLeft(text).empty()) info.realName += (info.realName.empty() ? "" : " ") + std::string(TrimLeft(text));
      break;
    case Field::Alias:
      info.alias = TrimLeft(text);
      break;
    case Field::Location:
      info.location = TrimLeft(text);
      break;
    case Field::Level:
      if (!number(n)) return Expected(rule, text);
      info.securityLevel = static_cast<int>(n);
      break;
    case Field::Minutes:
      if (!number(n)) return Expected(rule, text);
      info.minutesLeft = static_cast<int>(n);
      break;
    case Field::Emulation:
    case Field::GraphicsNumber:
      if (!number(n)) return Expected(rule, text);
      info.ansi = n != 0;
      break;
    case Field::GraphicsLetters: {
      std::string_view mode = TrimLeft(text);
      if (EqualNoCase(mode, "GR")) info.ansi = true;
      else if (EqualNoCase(mode, "NG") || EqualNoCase(mode, "7E")) info.ansi = false;
      else return Expected(rule, text);
      break;
    }
    case Field::ScreenLength:
      if (!number(n)) return Expected(rule, text);
      info.screenLength = static_cast<int>(n);
      break;
    case Field::Node:
      if (!number(n)) return Expected(rule, text);
      info.node = static_cast<int>(n);
      break;
    case Field::UserNumber:
      if (number(n)) info.userNumber = static_cast<int>(n);
      break;
    case Field::LastScanDate:
      info.lastNewFilesScan = ParseDropDate(text);
      break;
  }
  return std::nullopt;
}

}  // namespace

std::optional<DropFormat> FormatFromName(std::string_view name) {
  if (name == "door32") return DropFormat::Door32;
  if (name == "doorsys") return DropFormat::DoorSys;
  if (name == "dorinfo") return DropFormat::DorInfo;
  return std::nullopt;
}

std::optional<DropFormat> DetectFormat(std::string_view fileName, std::string_view text) {
  if (EqualNoCase(fileName, "DOOR32.SYS")) return DropFormat::Door32;
  if (EqualNoCase(fileName, "DOOR.SYS")) return DropFormat::DoorSys;
  if (fileName.size() == 12 && EqualNoCase(fileName.substr(0, 7), "DORINFO") && EqualNoCase(fileName.substr(8), ".DEF"))
    return DropFormat::DorInfo;
  std::vector<std::string_view> lines = SplitLines(text);
  if (!lines.empty() && ComPortNumber(lines[0]) && lines[0].back() == ':') return DropFormat::DoorSys;
  if (lines.size() >= 4 && ComPortNumber(lines[3])) return DropFormat::DorInfo;
  if (lines.size() >= 10 && (lines[0] == "0" || lines[0] == "1" || lines[0] == "2")) return DropFormat::Door32;
  return std::nullopt;
}

std::optional<DropDate> ParseDropDate(std::string_view text) {
  text = TrimLeft(text);
  if (text.size() != 8 && text.size() != 10) return std::nullopt;
  const char separator = text[2];
  if ((separator != '/' && separator != '-') || text[5] != separator) return std::nullopt;
  for (size_t i = 0; i < text.size(); ++i)
    if (i != 2 && i != 5 && (text[i] < '0' || text[i] > '9')) return std::nullopt;
  std::optional<long> month = WholeNumber(text.substr(0, 2)), day = WholeNumber(text.substr(3, 2)),
                      year = WholeNumber(text.substr(6));
  if (!month || !day || !year || *month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
  return DropDate{static_cast<int>(*month), static_cast<int>(*day), static_cast<int>(*year)};
}

std::variant<DropInfo, DropError> ParseDropFile(std::string_view text, DropFormat format) {
  std::vector<std::string_view> lines = SplitLines(text);
  if (lines.empty()) return DropError{0, "the file is empty"};
  DropInfo info;
  info.format = format;
  int commType = -1;
  long handle = -1;
  for (const LineRule& rule : RulesOf(format)) {
    if (rule.line > static_cast<int>(lines.size())) {
      if (!rule.required) continue;
      return DropError{rule.line, "expected " + std::string(rule.expected) + ", but the file ends at line " +
                                      std::to_string(lines.size())};
    }
    std::string_view line = lines[static_cast<size_t>(rule.line - 1)];
    if (!rule.required && line.empty()) continue;
    if (std::optional<DropError> error = Apply(rule, line, info, commType, handle)) return *error;
  }
  if (format == DropFormat::Door32) {
    // 0 local; 1 serial and 2 telnet name an inherited descriptor, 0 meaning the host gave stdio.
    info.local = commType == 0;
    if (!info.local) {
      const std::string fd = std::to_string(handle);
      info.line = handle == 0 ? "stdio" : (commType == 2 ? "telnet:" : "fd:") + fd;
    }
  }
  if (info.realName.empty() && info.alias.empty())
    return DropError{format == DropFormat::DorInfo ? 7 : (format == DropFormat::Door32 ? 6 : 10),
                     "expected the caller's name, found an empty line"};
  if (info.realName.empty()) info.realName = info.alias;
  return info;
}

std::variant<DropInfo, std::string> ReadDropFile(const std::string& path, std::optional<DropFormat> format) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return path + ": cannot open the drop file: " + std::strerror(errno);
  struct stat st {};
  std::string text;
  std::string problem;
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
    while ((got = read(fd, buffer, sizeof buffer)) > 0 && text.size() <= kMaxDropFileBytes)
      text.append(buffer, static_cast<size_t>(got));
    if (got < 0) problem = std::string("cannot read the drop file: ") + std::strerror(errno);
  }
  close(fd);
  if (!problem.empty()) return path + ": " + problem;

  const std::string name = std::filesystem::path(path).filename().string();
  if (!format) format = DetectFormat(name, text);
  if (!format) {
    if (SplitLines(text).empty()) return path + ": the file is empty";
    return path + ": cannot tell the drop file's format from its name or content; give --format";
  }
  std::variant<DropInfo, DropError> parsed = ParseDropFile(text, *format);
  if (auto* error = std::get_if<DropError>(&parsed))
    return path + (error->line > 0 ? ":" + std::to_string(error->line) : "") + ": " + error->what;
  DropInfo info = std::get<DropInfo>(parsed);
  if (info.format == DropFormat::DorInfo && info.node == 0 && name.size() == 12 && name[7] >= '1' && name[7] <= '9')
    info.node = name[7] - '0';
  return info;
}
