// The local screen left for tests and bug reports: written at every exit, headless included.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/door_process.h"

TEST(ScreenDumpProcess, HeadlessDoorLeavesItsFinalScreen) {
  DoorOptions options;
  options.caller = false;
  options.env = {"VORLIX_CONSOLE=none"};
  DoorResult result = RunDoor(options);  // no arguments: the usage message, then the end
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.screenDump.find("\xE2\x96\xA0 USAGE: DOOR <NODE>"), std::string::npos)
      << result.screenDump;
  size_t lines = 0;
  for (char c : result.screenDump) lines += c == '\n';
  EXPECT_EQ(lines, 25u);
}
