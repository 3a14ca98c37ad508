// VORLIX.CFG as the caller sees it: written with or without comments and remarks it gives the
// same screens; a short file still runs, with its title and no colour for the missing roles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/bbs_fixture.h"
#include "tests/support/door_process.h"

namespace {

const char* const kCodes[] = {"@X07", "@X0B", "@X0E", "@X0A", "@X07", "@X0F", "@X0E",
                              "@X07", "@X09", "@X0F", "@X0B", "@X08", "@X09", "@X70"};

struct ListerRun {
  int exitCode;
  std::string callerBytes;
  std::string callerScreen;
};

// The caller looks at the first page, quits and leaves the pause. An empty listerConfig: the
// door's directory has no VORLIX.CFG.
ListerRun RunWith(const std::string& listerConfig, const std::vector<std::string>& env = {}) {
  BbsFixture bbs;
  bbs.Write();
  if (listerConfig.empty()) {
    bbs.Remove("DOOR/VORLIX.CFG");
  } else {
    bbs.WriteFile("DOOR/VORLIX.CFG", listerConfig);
  }
  DoorOptions options = OptionsFor(bbs);
  options.env.insert(options.env.end(), env.begin(), env.end());
  DoorProcess door(options);
  EXPECT_TRUE(door.WaitForText("More")) << door.Screen().Text();
  std::string screen = door.Screen().Text();
  door.Send("Q");
  EXPECT_TRUE(door.WaitForText("Press a key")) << door.Screen().Text();
  door.Send(" ");
  int code = door.Wait();
  return {code, door.CallerBytes(), screen};
}

std::string Plain(const std::string& title, const std::string& colourSuffix = "") {
  std::string text = title + "\r\n";
  for (const char* code : kCodes) text += std::string(code) + colourSuffix + "\r\n";
  return text;
}

}  // namespace

TEST(ListerConfigRun, CommentsAndRemarksChangeNothingTheCallerSees) {
  ListerRun plain = RunWith(Plain("Test Files"));
  ASSERT_EQ(plain.exitCode, 0);
  EXPECT_NE(plain.callerScreen.find("Test Files"), std::string::npos) << plain.callerScreen;

  std::string commented = "; the title\r\n\r\nTest Files\r\n";
  for (const char* code : kCodes) commented += "; next colour\r\n\r\n" + std::string(code) + "\r\n";
  commented += "; lines after the last value are not read\r\n@X4F\r\n";
  ListerRun withComments = RunWith(commented);
  EXPECT_EQ(withComments.exitCode, 0);
  EXPECT_EQ(withComments.callerBytes, plain.callerBytes);

  ListerRun withRemarks = RunWith(Plain("Test Files", " remark after the code"));
  EXPECT_EQ(withRemarks.exitCode, 0);
  EXPECT_EQ(withRemarks.callerBytes, plain.callerBytes);
  EXPECT_EQ(withRemarks.callerBytes.find("remark"), std::string::npos);
}

TEST(ListerConfigRun, ShortFileRunsWithItsTitle) {
  ListerRun run = RunWith("Three Values\r\n@X0E\r\n@X0B\r\n");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.callerScreen.find("Three Values"), std::string::npos) << run.callerScreen;
}

// Without a VORLIX.CFG in its directory the door reads the one VORLIX_CFG names (here the
// example installed with the programs); one in its directory comes first.
TEST(ListerConfigRun, VorlixCfgNamesTheConfigurationWhenTheDirectoryHasNone) {
  const std::string example = "VORLIX_CFG=" VORLIX_SOURCE_DIR "/docs/examples/VORLIX.CFG";
  ListerRun fromExample = RunWith("", {example});
  EXPECT_EQ(fromExample.exitCode, 0);
  EXPECT_NE(fromExample.callerScreen.find("Your Board - newest files first"), std::string::npos)
      << fromExample.callerScreen;

  ListerRun fromDirectory = RunWith(Plain("Test Files"), {example});
  EXPECT_EQ(fromDirectory.exitCode, 0);
  EXPECT_NE(fromDirectory.callerScreen.find("Test Files"), std::string::npos)
      << fromDirectory.callerScreen;
}
