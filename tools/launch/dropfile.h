// The standard drop files a Linux BBS host writes for a door: DOOR32.SYS, DOOR.SYS (the long
// form and the short ones) and DORINFOn.DEF, read into one DropInfo. Lines may end in CR LF or
// LF, carry trailing blanks, and lines past the last one the door needs may be missing. What
// cannot be used is one DropError naming the line and what was expected there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

enum class DropFormat { Door32, DoorSys, DorInfo };

struct DropInfo {
  DropFormat format = DropFormat::Door32;
  std::string realName;
  std::string alias;     // empty when the file has none
  std::string location;  // empty when the file has none
  int securityLevel = 0;  // 0..65535
  int minutesLeft = 0;
  bool ansi = false;
  int screenLength = 0;  // 0: not given
  int node = 0;          // 0: not given (DORINFO1.DEF names it in its file name)
  int32_t speed = 0;
  bool local = false;
  // The caller's line as VORLIX_COM1 spells it ("stdio", "fd:N", "telnet:N"); empty in local mode.
  std::string line;
};

struct DropError {
  int line;  // 1-based; 0 when the whole file is at fault
  std::string what;
};

std::optional<DropFormat> FormatFromName(std::string_view name);  // "door32", "doorsys", "dorinfo"

// The format by the file's name (case-insensitively), else by its content.
std::optional<DropFormat> DetectFormat(std::string_view fileName, std::string_view text);

std::variant<DropInfo, DropError> ParseDropFile(std::string_view text, DropFormat format);

// Reads and parses the file at `path`; the error is one line "PATH:LINE: what was expected".
// DORINFOn.DEF gives node n when the file itself has no node.
std::variant<DropInfo, std::string> ReadDropFile(const std::string& path, std::optional<DropFormat> format);
