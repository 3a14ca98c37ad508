// Choosing the conference's file list at start-up from CONFDATA.<node> and the door parameters,
// checking the private area's level, and opening the list (or ending the run with the message).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/counted_string.h"

void ResolveFileArea();

// A line of the conference data that names a file area: its first 13 characters are
// CONF_FILEPATH, as they stand.
bool IsFileAreaLine(const CountedString& line);
// The highest area number of the first run of file-area lines (a second word that is not a
// number counts as 0); nothing when no line names a file area. `nextLine` gives the lines in
// order and returns false at the end of the file.
std::optional<int32_t> DefaultFileArea(const std::function<bool(CountedString& line)>& nextLine);

// What the door parameters ask for: the first "?", "0", "SYSOP" or "PRIVATE" decides; without
// one, the second word names the area when there is a second word.
enum class AreaRequest { Help, Private, Named, Default };
AreaRequest RequestedArea(const CountedString& doorParams);
bool PrivateAreaAllowed(uint8_t securityLevel, std::optional<uint8_t> privateMinLevel);
// Whether an area word from the door parameters names a file in the conference directory
// only: no path separator, drive colon or control character.
bool IsPlainAreaWord(const CountedString& word);
