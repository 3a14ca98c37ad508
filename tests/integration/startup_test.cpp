// The door's start-up as a host runs it: arguments, SYSTEM, the host's records and VORLIX.CFG,
// each case ending with its message (local screen and standard error) and exit code.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/bbs_fixture.h"
#include "tests/support/door_process.h"

namespace {

const std::string kBox = "\xE2\x96\xA0";  // the 0xFE block as UTF-8 on standard error

struct StartCase {
  const char* name;
  std::vector<std::string> args;
  std::optional<std::string> system;           // nullopt: SYSTEM not set
  std::function<void(BbsFixture&)> change;     // after the fixture is written
  int wantExit;
  std::string wantStderr;                      // the whole of standard error, or a prefix with ...
  std::string fixtureNode = "1";
};

void LocalCaller(BbsFixture& bbs) { bbs.drop.SetBool(765, true); }  // LocalMode

std::string Usage() { return kBox + " USAGE: DOOR <NODE>           \n"; }
std::string InvalidNode() { return kBox + " Invalid Node Number!\n"; }
std::string NoSystem() {
  return kBox + " You Must have enviroment SYSTEM set to point to your bbs path!\n" + kBox +
         " Example: SET SYSTEM=C:\\BBS\\\n";
}
std::string NotFound(const std::string& path) { return kBox + " File Not Found: " + path + "\n"; }
const std::string kNoListerConfig = "  VORLIX.CFG not found ! \n";

DoorResult RunCase(const StartCase& c) {
  BbsFixture bbs(c.fixtureNode);
  LocalCaller(bbs);
  bbs.Write();
  bbs.Remove("DOOR/VORLIX.CFG");
  if (c.change) c.change(bbs);
  std::vector<std::string> env;
  for (const std::string& e : bbs.Environment())
    if (!e.starts_with("SYSTEM=")) env.push_back(e);
  if (c.system) env.push_back("SYSTEM=" + *c.system);
  DoorOptions options;
  options.args = c.args;
  options.env = env;
  options.workDir = bbs.DoorDir();
  options.caller = false;
  return RunDoor(options);
}

void ExpectStderr(const StartCase& c, const std::string& got) {
  const std::string& want = c.wantStderr;
  if (want.size() >= 3 && want.ends_with("...")) {
    EXPECT_TRUE(got.starts_with(want.substr(0, want.size() - 3))) << c.name << ": " << got;
  } else {
    EXPECT_EQ(got, want) << c.name;
  }
}

}  // namespace

TEST(StartUp, EveryWrongInputEndsWithItsMessage) {
  const std::string bbs = "C:\\BBS";
  const StartCase cases[] = {
      {"no arguments", {}, bbs, nullptr, 0, Usage()},
      {"node 0", {"0"}, bbs, nullptr, 0, InvalidNode()},
      {"node 256", {"256"}, bbs, nullptr, 0, InvalidNode()},
      {"node -1", {"-1"}, bbs, nullptr, 0, InvalidNode()},
      {"node abc", {"abc"}, bbs, nullptr, 0, InvalidNode()},
      {"node 3x", {"3x"}, bbs, nullptr, 0, InvalidNode()},
      {"node 255 accepted", {"255"}, bbs, nullptr, 0, kNoListerConfig, "255"},
      {"node $FF accepted as 255", {"$FF"}, bbs, nullptr, 0, kNoListerConfig, "255"},
      {"node $FF reads CONFIG.255", {"$FF"}, bbs, nullptr, 0, NotFound("C:\\BBS\\CONFIG.255")},
      {"SYSTEM not set", {"1"}, std::nullopt, nullptr, 0, NoSystem()},
      {"SYSTEM empty", {"1"}, "", nullptr, 0, NoSystem()},
      {"SYSTEM without a trailing backslash", {"1"}, "c:\\bbs",
       [](BbsFixture& b) { b.Remove("BBS/CONFIG.1"); }, 0, NotFound("C:\\BBS\\CONFIG.1")},
      {"SYSTEM with a trailing backslash", {"1"}, "c:\\bbs\\",
       [](BbsFixture& b) { b.Remove("BBS/CONFIG.1"); }, 0, NotFound("C:\\BBS\\CONFIG.1")},
      {"SYSTEM with a trailing backslash finds the files", {"1"}, "C:\\BBS\\", nullptr, 0, kNoListerConfig},
      {"drop file missing",
       {"1"},
       bbs,
       [](BbsFixture& b) {
         b.config.SetString(174, 244, "c:\\bbs\\drop");  // DropFileDir
         b.WriteConfig();
       },
       0,
       NotFound("C:\\BBS\\DROP\\TQDOOR.1")},
      {"CONFIG shorter than its record", {"1"}, bbs,
       [](BbsFixture& b) { b.WriteFile("BBS/CONFIG.1", std::string(9999, '\0')); }, 100, "Runtime error 100 at ..."},
      {"drop file shorter than its record", {"1"}, bbs,
       [](BbsFixture& b) { b.WriteFile("BBS/TQDOOR.1", std::string(1452, '\0')); }, 100, "Runtime error 100 at ..."},
      {"COM port outside 1..8",
       {"1"},
       bbs,
       [](BbsFixture& b) {
         b.drop.SetBool(765, false);
         b.WriteDrop();
         b.config.SetByte(857, 9);  // ComPort
         b.WriteConfig();
       },
       0,
       kBox + " Invalid COM port in node configuration: 9\n"},
      {"local mode needs no port, even with COM port 0",
       {"1"},
       bbs,
       [](BbsFixture& b) {
         b.config.SetByte(857, 0);
         b.WriteConfig();
       },
       0,
       kNoListerConfig},
      {"VORLIX.CFG missing", {"1"}, bbs, nullptr, 0, kNoListerConfig},
  };
  for (const StartCase& c : cases) {
    DoorResult result = RunCase(c);
    EXPECT_EQ(result.exitCode, c.wantExit) << c.name;
    ExpectStderr(c, result.stderrText);
    EXPECT_EQ(result.callerBytes, "") << c.name;
  }
}
