// The launcher's log: one line per call and every error, to syslog (the default), to standard
// error, or appended to a file with a time stamp. Its lines carry what callers chose (name,
// alias, location, flagged names): every control byte of a line is written as \xNN, so nothing
// in it moves, clears or retitles the terminal a sysop reads the log on, starts a line of its
// own or cuts one short.
#pragma once

#include <string>
#include <string_view>

namespace launchlog {

// "syslog", "stderr" or a file's path; the error names the file.
std::string Open(const std::string& target);
void Info(const std::string& text);
void Error(const std::string& text);
bool ToStderr();  // the log already goes to standard error
// Standard error is the caller's terminal: a log that went there only for want of a system
// logger writes nothing more (the caller's screen is no log).
void KeepOffStderr();

// `text` with its control bytes (C0, DEL, and C1 whether a byte or a UTF-8 character) as \xNN.
std::string Escaped(std::string_view text);

}  // namespace launchlog
