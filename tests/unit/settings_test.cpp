// Whole-number settings from the environment: the value in its range, the default when unset
// or empty, and anything else refused with the setting's name and range.
#include "platform/linux/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

constexpr const char* kName = "VORLIX_TEST_SETTING";

TEST(Settings, NumberInItsRangeOrTheDefault) {
  struct Case {
    const char* text;  // nullptr: unset
    int expected;
  };
  const Case cases[] = {{nullptr, 7}, {"", 7},          {"0", 0},
                        {"250", 250}, {"60000", 60000}, {"00012", 12}};
  for (const Case& c : cases) {
    if (c.text == nullptr) unsetenv(kName);
    else setenv(kName, c.text, 1);
    EXPECT_EQ(settings::NumberFromEnvironment(kName, 7, 0, 60000), c.expected)
        << (c.text ? c.text : "unset");
  }
  unsetenv(kName);
}

TEST(Settings, AnythingElseEndsTheProgramNamingTheSetting) {
  for (const char* text : {"60001", "-1", "12ms", " 5", "abc", "9999999999"}) {
    setenv(kName, text, 1);
    EXPECT_EXIT(settings::NumberFromEnvironment(kName, 7, 0, 60000), testing::ExitedWithCode(1),
                "VORLIX_TEST_SETTING: '.*' is not a number from 0 to 60000")
        << text;
  }
  unsetenv(kName);
}

}  // namespace
