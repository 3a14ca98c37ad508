// The launcher's log: one line per call and every error, to syslog (the default), to standard
// error, or appended to a file with a time stamp.
#pragma once

#include <string>

namespace launchlog {

// "syslog", "stderr" or a file's path; the error names the file.
std::string Open(const std::string& target);
void Info(const std::string& text);
void Error(const std::string& text);
bool ToStderr();  // the log already goes to standard error

}  // namespace launchlog
