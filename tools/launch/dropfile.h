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

// A date as a drop file writes it (MM/DD/YY or MM-DD-YY, or with a four-digit year).
struct DropDate {
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  int year = 0;   // as written: two digits (0..99) or four
};

struct DropInfo {
  DropFormat format = DropFormat::Door32;
  std::string realName;
  std::string alias;      // empty when the file has none
  std::string location;   // empty when the file has none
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
  int userNumber =
      0;  // the caller's record number on the host (DOOR32.SYS line 5, DOOR.SYS 26); 0: not given
  // The caller's last new-files scan (DOOR.SYS line 43); the other formats have none.
  std::optional<DropDate> lastNewFilesScan;
};

struct DropError {
  int line;  // 1-based; 0 when the whole file is at fault
  std::string what;
  std::optional<std::string> found;  // the line's text, when the message may show it
};

std::optional<DropFormat> FormatFromName(std::string_view name);  // "door32", "doorsys", "dorinfo"

// The format by the file's name (case-insensitively), else by its content.
std::optional<DropFormat> DetectFormat(std::string_view fileName, std::string_view text);

// "MM/DD/YY", "MM-DD-YYYY" and the like; nothing for anything else (hosts write "00/00/00" or
// blanks for a caller who never scanned).
std::optional<DropDate> ParseDropDate(std::string_view text);

// The node a DORINFOx.DEF name gives under the host's naming; nothing when it names none.
std::optional<int> DorInfoNode(std::string_view fileName, DorInfoNaming naming);

std::variant<DropInfo, DropError> ParseDropFile(std::string_view text, DropFormat format,
                                                const HostPreset& host = GenericHost());

// Reads and parses the file at `path`; the error is one line "PATH:LINE: what was expected".
// A line's text is shown only from a file that is no link and bears its format's own name.
std::variant<DropInfo, std::string> ReadDropFile(const std::string& path,
                                                 std::optional<DropFormat> format,
                                                 const HostPreset& host = GenericHost());
