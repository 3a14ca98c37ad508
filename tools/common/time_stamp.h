// The time stamp that starts a line of the tools' logs (`vorlix-host serve`, vorlix-launch's
// log file): ISO 8601 local time with its offset from UTC, in the extended form throughout,
// 2026-12-22T19:02:03+01:00, so one pattern reads every log.
#pragma once

#include <ctime>
#include <string>

namespace time_stamp {

// `local` as the stamp, its offset from tm_gmtoff (whole minutes; seconds are dropped).
std::string Format(const std::tm& local);
std::string Now();

}  // namespace time_stamp
