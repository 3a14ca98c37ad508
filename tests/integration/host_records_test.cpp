// vorlix-host show and set on the host's records: fields by name, records made at their size,
// every other byte kept, wrong input refused with exit code 2 and the file untouched.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "session/records.h"
#include "tests/support/door_process.h"

namespace fs = std::filesystem;

namespace {

// Gives each test an empty directory of its own. Host() is for exit codes and error text, Stdout()
// for what a command that must succeed prints.
class HostRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the name it chose over the X's, so this has to be an array that can be
    // changed.
    char pattern[] = "/tmp/vorlix-host-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs in the test's directory, so a bare name such as TQDOOR.7 lands there, and without a
  // caller's side, which these commands do not need.
  DoorResult Host(std::vector<std::string> args) {
    DoorOptions options;
    options.program = VORLIX_HOST_BIN;
    options.args = std::move(args);
    options.caller = false;
    options.workDir = dir_;
    return RunDoor(options);
  }
  std::string Stdout(std::vector<std::string> args) {
    // show prints to standard output: run it through the shell into a file.
    std::string out = dir_ + "/out.txt";
    // The shell starts in the test program's own directory and not in dir_, so file arguments need
    // their full path here.
    std::string command = std::string(VORLIX_HOST_BIN);
    for (const std::string& a : args) command += " '" + a + "'";
    command += " > " + out;
    // An EXPECT, so the output is still read and returned after a failure.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return Read(out);
  }
  // Reads in binary, so record bytes arrive unchanged. A file that cannot be opened gives an empty
  // string.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string dir_;
};

}  // namespace

TEST_F(HostRecordsTest, SetCreatesTheRecordByNameAndShowPrintsEveryField) {
  // No such file exists yet: the name alone tells set which record to make.
  DoorResult set = Host({"set", "TQDOOR.7", "UserName=Sysop Jones", "LocalMode=1", "TimeLeft=3600",
                         "UploadTotal=1.5", "CurrentConference=-2", "GraphicsMode=ANS"});
  ASSERT_EQ(set.exitCode, 0) << set.stderrText;
  std::string bytes = Read(dir_ + "/TQDOOR.7");
  // Naming a few fields still makes a record of full size. The check also guards the copy below,
  // which fills a fixed array.
  ASSERT_EQ(bytes.size(), DoorDropRecord::kSize);
  DoorDropRecord drop;
  std::copy(bytes.begin(), bytes.end(), drop.bytes.begin());
  EXPECT_EQ(drop.UserName().View(), "Sysop Jones");
  EXPECT_TRUE(drop.LocalMode());
  EXPECT_EQ(drop.TimeLeft(), 3600);
  EXPECT_EQ(drop.UploadTotal(), 1.5);
  EXPECT_EQ(drop.CurrentConference(), -2);

  std::string shown = Stdout({"show", dir_ + "/TQDOOR.7"});
  // The last two fields were not set above and must show the 0 of a new record.
  for (const char* line :
       {"UserName=Sysop Jones\n", "LocalMode=1\n", "TimeLeft=3600\n", "UploadTotal=1.5\n",
        "GraphicsMode=ANS\n", "StatusBarOn=0\n", "ConferenceListNumber=0\n"})
    EXPECT_NE(shown.find(line), std::string::npos) << line;
}

TEST_F(HostRecordsTest, SetKeepsUnlistedBytesAndSetsArrayElements) {
  NodeConfigRecord config;
  // A mark to be found again after set has rewritten the file.
  config.bytes[5] = 0xAB;  // a byte no field names
  std::ofstream(dir_ + "/node.cfg", std::ios::binary)
      .write(reinterpret_cast<const char*>(config.bytes.data()), NodeConfigRecord::kSize);
  // The record is chosen by size, whatever the file's name.
  DoorResult set = Host({"set", dir_ + "/node.cfg", "SysopMacros.3=Hello \xE2\x96\xA0",
                         "ComPort=$2", "DropFileDir=C:\\BBS"});
  ASSERT_EQ(set.exitCode, 0) << set.stderrText;
  std::string bytes = Read(dir_ + "/node.cfg");
  ASSERT_EQ(bytes.size(), NodeConfigRecord::kSize);
  std::copy(bytes.begin(), bytes.end(), config.bytes.begin());
  EXPECT_EQ(config.bytes[5], 0xAB);
  // The square is three bytes in UTF-8 but the single byte FE in the record, so it takes one place
  // of the field.
  EXPECT_EQ(config.SysopMacros(3).View(), "Hello \xFE");  // UTF-8 typed, code page 437 stored
  EXPECT_EQ(config.ComPort(), 2);
  EXPECT_EQ(config.DropFileDir().View(), "C:\\BBS");
  // And back again: show prints the stored FE as the three UTF-8 bytes that were typed.
  EXPECT_NE(Stdout({"show", dir_ + "/node.cfg"}).find("SysopMacros.3=Hello \xE2\x96\xA0\n"),
            std::string::npos);
}

TEST_F(HostRecordsTest, WrongInputIsRefusedAndTheFileLeftAlone) {
  // A valid record to begin with, so that there is something the refused commands could spoil.
  ASSERT_EQ(Host({"set", "CONFIG.1", "ComPort=1"}).exitCode, 0);
  const std::string before = Read(dir_ + "/CONFIG.1");
  struct Case {
    std::vector<std::string> args;
    const char* wantMessage;
    // Wrong input gives 2; the one case that differs is a file that cannot be read, with 1.
    int wantExit = 2;
  };
  // Several values lie just past a limit: element 20 of a list numbered 0 to 19, four characters
  // where three fit, 2147483648 where 2147483647 is the largest. A good ComPort=1 does not save a
  // command whose next assignment is wrong.
  const Case cases[] = {
      {{"set", "CONFIG.1", "NoSuchField=1"}, "unknown field 'NoSuchField'"},
      {{"set", "CONFIG.1", "ComPort=1", "ComPort=300"},
       "ComPort needs a whole number from 0 to 255"},
      {{"set", "CONFIG.1", "ComPort=x"}, "ComPort needs a whole number"},
      {{"set", "CONFIG.1", "SysopMacros=hi"}, "SysopMacros is a list"},
      {{"set", "CONFIG.1", "SysopMacros.20=hi"}, "SysopMacros has elements 0 to 19"},
      {{"set", "CONFIG.1", "ComPort.1=1"}, "ComPort is not a list"},
      {{"set", "CONFIG.1", "PortVectorText=1234"},
       "PortVectorText is 4 characters; it holds at most 3"},
      {{"set", "CONFIG.1", "ComPort"}, "expected Field=Value"},
      {{"set", "TQDOOR.1", "LocalMode=2"}, "LocalMode needs a whole number from 0 to 1"},
      {{"set", "TQDOOR.1", "TimeLeft=2147483648"}, "TimeLeft needs a 32-bit whole number"},
      {{"set", "TQDOOR.1", "UploadTotal=1.5x"}, "UploadTotal needs a number"},
      {{"set", "NOTES.TXT", "UserName=x"}, "cannot tell the record"},
      {{"show", "CONFIG.2"}, "cannot read", 1},
      {{"frobnicate"}, "unknown command"},
  };
  for (const Case& c : cases) {
    DoorResult result = Host(c.args);
    EXPECT_EQ(result.exitCode, c.wantExit) << c.wantMessage;
    EXPECT_NE(result.stderrText.find(c.wantMessage), std::string::npos) << result.stderrText;
  }
  EXPECT_EQ(Read(dir_ + "/CONFIG.1"), before);
  // A refused set must not leave a new file behind, whether the record was known by its name or
  // not.
  EXPECT_FALSE(fs::exists(dir_ + "/TQDOOR.1"));
  EXPECT_FALSE(fs::exists(dir_ + "/NOTES.TXT"));

  // Nine characters, a size that fits neither record, and a name that tells nothing.
  std::ofstream(dir_ + "/short.bin") << "too short";
  DoorResult show = Host({"show", dir_ + "/short.bin"});
  EXPECT_EQ(show.exitCode, 2);
  EXPECT_NE(show.stderrText.find("9 bytes: not a CONFIG (10000) or TQDOOR (1453) record"),
            std::string::npos);
}
