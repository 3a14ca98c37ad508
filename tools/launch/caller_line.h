// The caller's line as the launcher finds it: which descriptors it inherited from the host (so a
// drop file cannot hand the door one of the launcher's own, such as its log pipe), and the one
// line a refused caller is told before the launcher ends.
#pragma once

#include <string>
#include <string_view>

// Notes the descriptors open now, before the launcher opens any of its own.
void NoteInheritedDescriptors();

// Why the line "fd:N" or "telnet:N" cannot be the caller's (a descriptor not inherited, or 0 to
// 2 when it is no socket); empty when it can, and for every other kind of line.
std::string LineProblem(const std::string& line);

// What a caller hears of a refusal at call time.
inline constexpr std::string_view kRefusalNotice =
    "The door cannot start now; the sysop has been told.";

// Writes `text` and CR LF to the caller on `line` (as VORLIX_COM1 spells it), without waiting on
// a caller who does not read; nothing for a local call or a line that is no caller's.
void TellCaller(const std::string& line, std::string_view text);
