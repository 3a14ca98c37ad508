// The logs' time stamp: ISO 8601 extended form, the offset from UTC as +HH:MM.
#include "tools/common/time_stamp.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

TEST(TimeStamp, LocalTimeWithItsOffsetInTheExtendedForm) {
  struct {
    long gmtoff;
    const char* expected;
  } rows[] = {
      {0, "2026-12-22T19:02:03+00:00"},
      {3600, "2026-12-22T19:02:03+01:00"},
      {-(3 * 3600 + 30 * 60), "2026-12-22T19:02:03-03:30"},
      {5 * 3600 + 45 * 60, "2026-12-22T19:02:03+05:45"},
      {-(9 * 3600), "2026-12-22T19:02:03-09:00"},
      {75,
       "2026-12-22T19:02:03+00:01"},  // an offset in seconds (old local mean times): minutes kept
  };
  for (const auto& row : rows) {
    std::tm local{};
    local.tm_year = 126;
    local.tm_mon = 11;
    local.tm_mday = 22;
    local.tm_hour = 19;
    local.tm_min = 2;
    local.tm_sec = 3;
    local.tm_gmtoff = row.gmtoff;
    EXPECT_EQ(time_stamp::Format(local), row.expected) << row.gmtoff;
  }
  EXPECT_TRUE(std::regex_match(time_stamp::Now(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)")));
}

}  // namespace
