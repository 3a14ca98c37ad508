// The caller's screen rows, which the door pages by: the drop file's page length where it has
// one, else the caller's terminal's size, else what the sysop configured, else the usual 24
// (23 at the local console, below the status bar).
#pragma once

#include <string>

inline constexpr int kMinRows = 10;
inline constexpr int kMaxRows = 255;

// `dropRows` and `configured` are 0 when not given; `line` is VORLIX_COM1's value, empty for local.
int CallerRows(int dropRows, const std::string& line, int configured);
