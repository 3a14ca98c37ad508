// The logs' time stamp.
#include "tools/common/time_stamp.h"

#include <cstdio>
#include <cstdlib>

namespace time_stamp {

// Formats a local time with its UTC offset; Now feeds it the current time, with tm_gmtoff filled
// in by localtime_r. Sign and size are split first: -12600 seconds are -210 minutes and give
// -03:30.
std::string Format(const std::tm& local) {
  const long offsetMinutes = local.tm_gmtoff / 60;
  const long away = std::labs(offsetMinutes);
  char text[128];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld",
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, offsetMinutes < 0 ? '-' : '+', away / 60, away % 60);
  return text;
}

std::string Now() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return Format(local);
}

}  // namespace time_stamp
