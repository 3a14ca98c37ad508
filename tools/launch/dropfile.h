// The standard drop files a Linux BBS host writes for a door: DOOR32.SYS, DOOR.SYS (the long
// form and the short ones) and DORINFOn.DEF, read into one DropInfo as the host's preset says
// they are meant. Lines may end in CR LF, LF or CR alone, carry trailing blanks, stop at a
// Ctrl-Z, be followed by ';' comment lines, and lines past the last one the door needs may be
// missing. What cannot be used is one DropError naming the line and what was expected there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "tools/launch/hosts.h"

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
  int node = 0;          // 0: not given (a DORINFO name may give it)
  int32_t speed = 0;
  bool local = false;
  // The caller's line as VORLIX_COM1 spells it ("stdio", "fd:N", "telnet:N"); empty in local mode.
  std::string line;
  int lineFrom = 0;  // the file's line that named the caller's line (0: an option did)
};

struct DropError {
  int line;  // 1-based; 0 when the whole file is at fault
  std::string what;
  std::optional<std::string> found;  // the line's text, when the message may show it
};

std::optional<DropFormat> FormatFromName(std::string_view name);  // "door32", "doorsys", "dorinfo"

// The format by the file's name (case-insensitively), else by its content.
std::optional<DropFormat> DetectFormat(std::string_view fileName, std::string_view text);

// The node a DORINFOx.DEF name gives under the host's naming; nothing when it names none.
std::optional<int> DorInfoNode(std::string_view fileName, DorInfoNaming naming);

std::variant<DropInfo, DropError> ParseDropFile(std::string_view text, DropFormat format,
                                                const HostPreset& host = GenericHost());

// Reads and parses the file at `path`; the error is one line "PATH:LINE: what was expected".
// A line's text is shown only from a file that is no link and bears its format's own name.
std::variant<DropInfo, std::string> ReadDropFile(const std::string& path, std::optional<DropFormat> format,
                                                 const HostPreset& host = GenericHost());
