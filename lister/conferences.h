// Moving between conferences: the caller's ACP info file says which conferences are open to
// them, CONFCFG.<n> gives each conference's directory, and a change opens the new conference's
// file list. Every search ends after one full round; where nothing can be opened the caller
// stays where they were.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/counted_string.h"

bool ConferenceListed(uint8_t conference);
uint8_t LastListedConference();
// The directory of `conference` from CONFCFG.<listNumber>; a conference missing there gives
// conference 1 (CurrentConference becomes 1). Nothing when conference 1 is missing too.
std::optional<CountedString> FindConferenceDir(uint8_t listNumber, uint8_t conference);
// "J " followed by a number; false (nothing changed) when no directory was found.
bool JoinConference(const CountedString& command);
// The next (previous) listed conference, wrapping at 1 and at the last listed one; false when
// none can be joined.
bool NextConference();
bool PreviousConference();

enum class ConferenceChange { Opened, NoFileArea };
// The whole change for the scan prompt's "/", "*" and digit keys (a digit the ACP info file
// lists): the new list is open and the page restarted, or "No filearea." was written.
ConferenceChange OpenConferenceList(uint8_t key);
