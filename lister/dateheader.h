// The "Today" / "Yesterday" / "n days old" separator lines between entries of different dates,
// marked "new since your last call" on the days after the caller's last new-files scan.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "lister/state.h"

#include "platform/counted_string.h"

void ShowDateHeader(const CountedString& line, CountedString& lastHeaderDate);

// VORLIX_NEW_SINCE's MM-DD-YY (the launcher sets it from the drop file when the sysop turns
// the marker on): the day whose later headers say "new since your last call"; nothing for
// anything else.
std::optional<ListerState::ScanDate> ParseNewSince(std::string_view text);

// Day number of a date counted from 1900 (year offset, month, day), as the header counts.
int32_t DayNumber(int32_t yearOffset, int32_t month, int32_t day);
// The age in days of an entry's MM, DD, YY fields against today (two-digit year placed in the
// century that puts it within 80 years before and 20 years after today).
int32_t EntryAge(int32_t month, int32_t day, int32_t twoDigitYear);
// The same age against a given day (full year, month, day).
int32_t EntryAgeOn(int32_t year, int32_t month, int32_t day, int32_t entryMonth, int32_t entryDay,
                   int32_t twoDigitYear);
