// The door's start-up as a host runs it: arguments, SYSTEM, the host's records and VORLIX.CFG,
// each case ending with its message (local screen and standard error) and exit code.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lister/flag_record.h"
#include "tests/support/bbs_fixture.h"
#include "tests/support/door_process.h"

namespace {

// Each test writes a fixture BBS directory, runs the door as a process in it, then compares the
// exit code, standard error, screen dump, caller output or files left behind. Most cases are
// StartCase entries: RunCase turns one into a fixture, an environment and DoorOptions, and Rows
// and ExpectStderr match the DoorResult against it. VORLIX.CFG is removed after the fixture is
// written, so a start that passes the earlier steps still ends at a known message. The capture and
// flag file tests build their own fixtures because they read files back after the run, while
// RunCase's fixture is gone when it returns.
const std::string kBox = "\xE2\x96\xA0";  // the 0xFE block as UTF-8 on standard error

struct StartCase {
  const char* name;
  std::vector<std::string> args;
  std::optional<std::string> system;        // nullopt: SYSTEM not set
  std::function<void(BbsFixture&)> change;  // after the fixture is written
  int wantExit;
  std::string wantStderr;               // the whole of standard error, or a prefix with ...
  std::vector<std::string> wantScreen;  // the local screen's first rows
  std::string fixtureNode = "1";
  bool remote = false;  // a caller on COM1 instead of local mode
};

void LocalCaller(BbsFixture& bbs) { bbs.drop.SetLocalMode(true); }  // LocalMode

// The trailing spaces are part of the message on standard error; FatalScreen trims them for the
// screen.
std::string Usage() { return kBox + " USAGE: DOOR <NODE>           \n"; }
std::string InvalidNode() { return kBox + " Invalid Node Number!\n"; }
std::string NoSystem() {
  return kBox + " You Must have enviroment SYSTEM set to point to your bbs path!\n" + kBox +
         " Example: SET SYSTEM=C:\\BBS\\\n";
}
std::string NotFound(const std::string& path) { return kBox + " File Not Found: " + path + "\n"; }
const std::string kNoListerConfig = "  VORLIX.CFG not found ! \n";
const std::string kCredits = "VORLIX 3.3 reverse file lister by DuVaKo/bRENKs";

// The fatal exit's screen: credits, a blank line, the message as standard error shows it.
std::vector<std::string> FatalScreen(const std::string& message) {
  std::vector<std::string> rows{kCredits, ""};
  size_t start = 0;
  // A row is taken at each newline, so text after the last one would be dropped. NoSystem() holds
  // two lines and gives four rows: credits, blank and both lines.
  for (size_t end; (end = message.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string row = message.substr(start, end - start);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    rows.push_back(row);
  }
  return rows;
}
// Without the status bar the window is the whole screen and start-up leaves the cursor on row 2.
const std::vector<std::string> kNoListerConfigScreen = {"", "  VORLIX.CFG not found !"};

DoorResult RunCase(const StartCase& c) {
  BbsFixture bbs(c.fixtureNode);
  if (!c.remote) LocalCaller(bbs);
  bbs.Write();
  bbs.Remove("DOOR/VORLIX.CFG");
  // The files are already on disk here, so a change to b.config or b.drop reaches the door only if
  // the case also calls WriteConfig or WriteDrop.
  if (c.change) c.change(bbs);
  std::vector<std::string> env;
  // The fixture's own SYSTEM is left out so that the case alone decides it. An empty string still
  // adds "SYSTEM=", which differs from nullopt adding nothing.
  for (const std::string& e : bbs.Environment())
    if (!e.starts_with("SYSTEM=")) env.push_back(e);
  if (c.system) env.push_back("SYSTEM=" + *c.system);
  DoorOptions options;
  options.args = c.args;
  options.env = env;
  options.workDir = bbs.DoorDir();
  options.caller = c.remote;
  return RunDoor(options);
}

std::vector<std::string> Rows(const std::string& dump, size_t count) {
  std::vector<std::string> rows;
  size_t start = 0;
  for (size_t end; rows.size() < count && (end = dump.find('\n', start)) != std::string::npos;
       start = end + 1)
    rows.push_back(dump.substr(start, end - start));
  return rows;
}

void ExpectStderr(const StartCase& c, const std::string& got) {
  const std::string& want = c.wantStderr;
  // With runtimeError + "..." the text ends in four dots; the last three are cut and the prefix
  // keeps its own full stop.
  if (want.size() >= 3 && want.ends_with("...")) {
    EXPECT_TRUE(got.starts_with(want.substr(0, want.size() - 3))) << c.name << ": " << got;
  } else {
    EXPECT_EQ(got, want) << c.name;
  }
}

}  // namespace

TEST(StartUp, EveryWrongInputEndsWithItsMessage) {
  const std::string bbs = "C:\\BBS";
  auto removeConfig = [](BbsFixture& b) { b.Remove("BBS/CONFIG.1"); };
  const std::string runtimeError = "Runtime error 100 at session.";
  const StartCase cases[] = {
      {"no arguments", {}, bbs, nullptr, 0, Usage(), FatalScreen(Usage())},
      {"node 0", {"0"}, bbs, nullptr, 0, InvalidNode(), FatalScreen(InvalidNode())},
      {"node 256", {"256"}, bbs, nullptr, 0, InvalidNode(), FatalScreen(InvalidNode())},
      {"node -1", {"-1"}, bbs, nullptr, 0, InvalidNode(), FatalScreen(InvalidNode())},
      {"node abc", {"abc"}, bbs, nullptr, 0, InvalidNode(), FatalScreen(InvalidNode())},
      {"node 3x", {"3x"}, bbs, nullptr, 0, InvalidNode(), FatalScreen(InvalidNode())},
      {"node 255 accepted",
       {"255"},
       bbs,
       nullptr,
       0,
       kNoListerConfig,
       kNoListerConfigScreen,
       "255"},
      {"node $FF accepted as 255",
       {"$FF"},
       bbs,
       nullptr,
       0,
       kNoListerConfig,
       kNoListerConfigScreen,
       "255"},
      {"node $FF reads CONFIG.255",
       {"$FF"},
       bbs,
       nullptr,
       0,
       NotFound("C:\\BBS\\CONFIG.255"),
       FatalScreen(NotFound("C:\\BBS\\CONFIG.255"))},
      {"SYSTEM not set", {"1"}, std::nullopt, nullptr, 0, NoSystem(), FatalScreen(NoSystem())},
      {"SYSTEM empty", {"1"}, "", nullptr, 0, NoSystem(), FatalScreen(NoSystem())},
      {"SYSTEM without a trailing backslash, path upper-cased",
       {"1"},
       "c:\\bbs",
       removeConfig,
       0,
       NotFound("C:\\BBS\\CONFIG.1"),
       FatalScreen(NotFound("C:\\BBS\\CONFIG.1"))},
      {"SYSTEM with a trailing backslash, the same path",
       {"1"},
       "c:\\bbs\\",
       removeConfig,
       0,
       NotFound("C:\\BBS\\CONFIG.1"),
       FatalScreen(NotFound("C:\\BBS\\CONFIG.1"))},
      {"SYSTEM with a trailing backslash finds the files",
       {"1"},
       "C:\\BBS\\",
       nullptr,
       0,
       kNoListerConfig,
       kNoListerConfigScreen},
      {"drop file missing, path upper-cased",
       {"1"},
       bbs,
       [](BbsFixture& b) {
         b.config.SetDropFileDir("c:\\bbs\\drop");
         b.WriteConfig();
       },
       0,
       NotFound("C:\\BBS\\DROP\\TQDOOR.1"),
       FatalScreen(NotFound("C:\\BBS\\DROP\\TQDOOR.1"))},
      {"CONFIG shorter than its record",
       {"1"},
       bbs,
       [](BbsFixture& b) { b.WriteFile("BBS/CONFIG.1", std::string(9999, '\0')); },
       100,
       runtimeError + "...",
       {runtimeError + "ReadNodeConfig."}},
      {"drop file shorter than its record",
       {"1"},
       bbs,
       [](BbsFixture& b) { b.WriteFile("BBS/TQDOOR.1", std::string(1452, '\0')); },
       100,
       runtimeError + "...",
       {runtimeError + "ReadDropRecord."}},
      {"COM port outside 1..8",
       {"1"},
       bbs,
       [](BbsFixture& b) {
         b.drop.SetLocalMode(false);
         b.WriteDrop();
         b.config.SetComPort(9);
         b.WriteConfig();
       },
       0,
       kBox + " Invalid COM port in node configuration: 9\n",
       FatalScreen(kBox + " Invalid COM port in node configuration: 9\n")},
      {"local mode needs no port, even with COM port 0",
       {"1"},
       bbs,
       [](BbsFixture& b) {
         b.config.SetComPort(0);
         b.WriteConfig();
       },
       0,
       kNoListerConfig,
       kNoListerConfigScreen},
      {"VORLIX.CFG missing", {"1"}, bbs, nullptr, 0, kNoListerConfig, kNoListerConfigScreen},
      {"remote caller on its line reaches VORLIX.CFG",
       {"1"},
       bbs,
       nullptr,
       0,
       kNoListerConfig,
       kNoListerConfigScreen,
       "1",
       true},
      {"COM port without a line",
       {"1"},
       bbs,
       [](BbsFixture& b) {
         b.config.SetComPort(2);
         b.WriteConfig();
       },
       0,
       kBox + " Failed to open port: 8906\n",
       {kBox + " Failed to open port: 8906", ""},
       "1",
       true},
  };
  for (const StartCase& c : cases) {
    DoorResult result = RunCase(c);
    EXPECT_EQ(result.exitCode, c.wantExit) << c.name;
    ExpectStderr(c, result.stderrText);
    EXPECT_EQ(result.callerBytes, "") << c.name;
    EXPECT_EQ(Rows(result.screenDump, c.wantScreen.size()), c.wantScreen) << c.name;
  }
}

// With the status bar on, the window starts below it; the bar's flags show the terminal mode,
// and only "ANS" exactly selects ANSI.
TEST(StartUp, StatusBarAndTerminalMode) {
  struct Case {
    const char* graphics;
    const char* flag;
  };
  for (const Case& c :
       {Case{"ANS", "Flags:[A"}, Case{"ans", "Flags:[a"}, Case{"ASC", "Flags:[a"}}) {
    const StartCase start{c.graphics,
                          {"1"},
                          "C:\\BBS",
                          [&c](BbsFixture& b) {
                            b.drop.SetStatusBarOn(true);
                            b.drop.SetGraphicsMode(c.graphics);
                            b.WriteDrop();
                          },
                          0,
                          kNoListerConfig};
    DoorResult result = RunCase(start);
    std::vector<std::string> rows = Rows(result.screenDump, 4);
    ASSERT_EQ(rows.size(), 4u) << c.graphics;
    EXPECT_TRUE(rows[0].starts_with("Test Caller")) << rows[0];
    EXPECT_NE(rows[0].find(c.flag), std::string::npos) << c.graphics << ": " << rows[0];
    EXPECT_EQ(rows[2], "  VORLIX.CFG not found !") << c.graphics;
  }
}

// Capture on at start: an existing capture file is appended to, a missing one created empty.
TEST(StartUp, CaptureFileKeptOrCreated) {
  for (bool existing : {true, false}) {
    BbsFixture bbs;
    LocalCaller(bbs);
    bbs.drop.SetCaptureOn(true);
    bbs.config.SetCaptureDir("c:\\bbs\\cap");
    bbs.Write();
    bbs.Remove("DOOR/VORLIX.CFG");
    // Without a capture file, .keep still makes the CAP directory exist, so the door has to create
    // just the file.
    if (existing) bbs.WriteFile("BBS/CAP/TQCAP1.CAP", "earlier session\r\n");
    else bbs.WriteFile("BBS/CAP/.keep", "");
    DoorOptions options = OptionsFor(bbs);
    options.caller = false;
    DoorResult result = RunDoor(options);
    EXPECT_EQ(result.exitCode, 0) << result.stderrText;
    ASSERT_TRUE(bbs.Exists("BBS/CAP/TQCAP1.CAP")) << existing;
    // Unchanged content shows that opening the capture neither truncates the file nor records the
    // VORLIX.CFG message.
    EXPECT_EQ(bbs.ReadFile("BBS/CAP/TQCAP1.CAP"), existing ? "earlier session\r\n" : "");
  }
}

// The flag file is loaded (or created empty) before VORLIX.CFG is looked for, under argument 1
// as typed, while the session reads the records under the node's number; a missing VORLIX.CFG
// leaves it as it was.
TEST(StartUp, FlagFileNamedByArgumentAsTypedAndLeftAlone) {
  struct Case {
    const char* argument;
    const char* flagFile;
    std::string before;  // empty: no flag file at start
  };
  const std::string oneRecord = flag_record::Encode("FILE0001.ZIP");
  for (const Case& c :
       {Case{"01", "BBS/FILEFLAG.01", ""}, Case{"1", "BBS/FILEFLAG.1", oneRecord}}) {
    BbsFixture bbs;
    LocalCaller(bbs);
    bbs.Write();
    bbs.Remove("DOOR/VORLIX.CFG");
    if (!c.before.empty()) bbs.WriteFile(c.flagFile, c.before);
    DoorOptions options = OptionsFor(bbs);
    options.args = {c.argument};
    options.caller = false;
    DoorResult result = RunDoor(options);
    EXPECT_EQ(result.stderrText, kNoListerConfig) << c.argument;
    ASSERT_TRUE(bbs.Exists(c.flagFile)) << c.argument;
    EXPECT_EQ(bbs.ReadFile(c.flagFile), c.before) << c.argument;
  }
}
