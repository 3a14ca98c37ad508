// Choosing the file list at start-up: the run of CONF_FILEPATH lines, the door parameters, the
// private area's level, and what the caller sees when the run ends there.
#include "lister/areas.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lister/state.h"
#include "platform/console.h"
#include "session/session.h"
#include "tests/support/halt.h"
#include "tests/support/session_fakes.h"

using session_fakes::Caller;
namespace fs = std::filesystem;

namespace {

// Checks how the lister picks its file list, first through single helpers and then through the
// whole resolution on real files. AreaOf hands lines to DefaultFileArea through a callback that
// returns false at the end. The ResolveArea fixture builds a conference and a private directory,
// and its tests set door parameters and levels before calling Resolve, which turns the outcome
// into one string: the list's file name or the halt code. What the caller was told is read from
// the fake port's sent bytes.
std::optional<int32_t> AreaOf(const std::vector<std::string>& lines) {
  size_t next = 0;
  return DefaultFileArea([&](CountedString& line) {
    if (next == lines.size()) return false;
    line = std::string_view(lines[next++]);
    return true;
  });
}

TEST(DefaultFileArea, HighestAreaOfTheFirstRun) {
  // Within the run the highest number wins, not the last: 1, 3, 2 gives 3. No value means that no
  // file-area line was met, which is different from area 0, the result when the second word is not
  // a number. The key CONF_FILEPATH has 13 characters, so CONF_FILEPATHS matches it too.
  const struct {
    const char* name;
    std::vector<std::string> lines;
    std::optional<int32_t> area;
  } cases[] = {
      {"areas 1, 3, 2 in a row",
       {"CONF_NAME Main", "CONF_FILEPATH 1 C:\\F1", "CONF_FILEPATH 3 C:\\F3",
        "CONF_FILEPATH 2 C:\\F2", "X"},
       3},
      {"a run interrupted: the later, higher area is not seen",
       {"CONF_FILEPATH 2", "CONF_OTHER 1", "CONF_FILEPATH 9"},
       2},
      {"the last line of the file", {"CONF_NAME Main", "CONF_FILEPATH 7"}, 7},
      {"a lower-case key is no file-area line",
       {"conf_filepath 4", "Conf_FilePath 5"},
       std::nullopt},
      {"no file-area line", {"CONF_NAME Main", ""}, std::nullopt},
      {"an empty file", {}, std::nullopt},
      {"a second word that is not a number counts as 0",
       {"CONF_FILEPATH X1", "CONF_FILEPATH $F"},
       0},
      {"only the first 13 characters are the key", {"CONF_FILEPATHS 12"}, 12},
      {"an empty line ends the run", {"CONF_FILEPATH 1", "", "CONF_FILEPATH 8"}, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(AreaOf(c.lines), c.area) << c.name;
}

TEST(RequestedArea, TheFirstDecidingWordWins) {
  // Words are judged from left to right: "0 ?" is private, "? 0" is help. An ordinary word names
  // an area only from the second place on, so LIST alone is the default and "LIST 5" is named.
  // Case counts, which makes lower-case sysop an ordinary name.
  const struct {
    const char* params;
    AreaRequest request;
  } cases[] = {
      {"LIST 5", AreaRequest::Named},      {"LIST ? 5", AreaRequest::Help},
      {"LIST 0", AreaRequest::Private},    {"LIST SYSOP", AreaRequest::Private},
      {"PRIVATE", AreaRequest::Private},   {"LIST", AreaRequest::Default},
      {"", AreaRequest::Default},          {"LIST sysop", AreaRequest::Named},
      {"0 ?", AreaRequest::Private},       {"? 0", AreaRequest::Help},
      {"LIST   12  ", AreaRequest::Named}, {" LIST", AreaRequest::Default},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RequestedArea(c.params), c.request) << '"' << c.params << '"';
}

TEST(IsPlainAreaWord, OnlyANameInTheConferenceDirectory) {
  EXPECT_TRUE(IsPlainAreaWord("12"));
  EXPECT_TRUE(IsPlainAreaWord("NEW"));
  // Dots alone pass, because without a separator they remain part of the file name and cannot step
  // up a directory.
  EXPECT_TRUE(IsPlainAreaWord("..."));
  EXPECT_FALSE(IsPlainAreaWord("\\..\\..\\PRIV\\DIR0"));
  EXPECT_FALSE(IsPlainAreaWord("/../x"));
  EXPECT_FALSE(IsPlainAreaWord("C:X"));
  // The explicit length of 2 keeps the NUL in the view; built from the bare literal it would end
  // before it and be the valid word 5.
  EXPECT_FALSE(IsPlainAreaWord(std::string_view("5\0", 2)));
}

// Each test gets its own fixture object and so its own directory, which lets tests remove, rename
// or rewrite files without affecting one another.
class ResolveArea : public ::testing::Test {
 protected:
  void SetUp() override {
    Fresh();
    Lister.Reset();
    Lister.nodeText = "1";
    fs::create_directories(Conf());
    fs::create_directories(Priv());
    // With it, CONF/DIR/../../PRIV/DIR0.TXT leads to the existing private list, so the path case
    // in the table can fail only because the word is refused, not because a file is missing.
    fs::create_directories(Conf() + "/DIR");  // so that a path through it would resolve
    Put(Conf() + "/CONFDATA.1",
        "CONF_NAME Main\r\nCONF_FILEPATH 1\r\nCONF_FILEPATH 3\r\nCONF_FILEPATH 2\r\n");
    // DIR5.TXT exists although the conference data does not list area 5: a named area needs only
    // its file.
    for (const char* name : {"DIR1.TXT", "DIR3.TXT", "DIR5.TXT"}) Put(Conf() + "/" + name, name);
    Put(Priv() + "/DIR0.TXT", "private");
  }
  // A fresh session whose records name the two directories.
  void Fresh() {
    session_fakes::ResetSession();
    // The conference directory is given with a trailing backslash and the private one without, and
    // lists in both are expected to open.
    Session.DropRecord.SetConferenceDir(std::string_view(Conf() + "\\"));
    Session.NodeConfig.SetPrivateDir(std::string_view(Priv()));
  }
  std::string Conf() const { return dir_.Path() + "/CONF"; }
  std::string Priv() const { return dir_.Path() + "/PRIV"; }
  static void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static void Params(const std::string& params) {
    Session.DropRecord.SetDoorParams(std::string_view(params));
  }
  static void Level(uint8_t level) { Session.DropRecord.SetSecurityLevel(level); }

  // Runs the resolution; the list opened, or "halt N" when the run ended.
  static std::string Resolve() {
    // The keys are queued ahead because the test cannot type while ResolveFileArea runs. Those
    // left over go with the next session reset, which empties the keyboard.
    for (int i = 0; i < 2; ++i) console::PushKey(' ');  // for the "Press a key" pauses
    try {
      // ResetSession made Halt throw, so a run that ends in here comes back as an exception
      // instead of ending the test process.
      ResolveFileArea();
    } catch (const HaltCalled& halt) {
      return "halt " + std::to_string(halt.code);
    }
    return fs::path(Lister.listFile.path).filename().string() +
           (Lister.listOpen ? "" : " (not open)");
  }

  session_fakes::TempDir dir_;
};

TEST_F(ResolveArea, DoorParametersChooseTheList) {
  const struct {
    const char* name;
    const char* params;
    uint8_t level;
    // No value stands for a missing argument 2; private access is then refused even at level 255.
    // With a limit, a level equal to it is enough: 100 passes at 100, 99 does not.
    std::optional<uint8_t> minLevel;
    const char* result;
    const char* message;  // what the caller was sent before the pause, "" for nothing
  } cases[] = {
      {"LIST 5", "LIST 5", 10, 100, "DIR5.TXT", ""},
      {"one word: the highest area", "LIST", 10, 100, "DIR3.TXT", ""},
      {"no words", "", 10, 100, "DIR3.TXT", ""},
      {"LIST 0 at the limit", "LIST 0", 100, 100, "DIR0.TXT", ""},
      {"LIST PRIVATE, limit 0", "LIST PRIVATE", 0, 0, "DIR0.TXT", ""},
      {"LIST 0 one below", "LIST 0", 99, 100, "halt 0", "NO ACCESS TO PRIVATE DIR.\r\n"},
      {"LIST SYSOP without argument 2", "LIST SYSOP", 255, std::nullopt, "halt 0",
       "NO ACCESS TO PRIVATE DIR.\r\n"},
      {"LIST 12 missing", "LIST 12", 10, 100, "halt 0", "Filelist not found area:12\r\n"},
      {"a path in the area word", "LIST \\..\\..\\PRIV\\DIR0", 10, 100, "halt 0",
       "Filelist not found area:\\..\\..\\PRIV\\DIR0\r\n"},
  };
  for (const auto& c : cases) {
    Fresh();
    // Fresh does not reset Lister itself, and a flag left by the case before would make an
    // unopened list look open.
    Lister.listOpen = false;
    Params(c.params);
    Level(c.level);
    Lister.privateMinLevel = c.minLevel;
    EXPECT_EQ(Resolve(), c.result) << c.name;
    const std::string sent = Caller().sent;
    // Text from the first '[' on belongs to the pause. Without a '[' find returns npos and
    // everything sent is compared, so a case that opens its list must have sent nothing.
    EXPECT_EQ(sent.substr(0, sent.find('[')), c.message) << c.name;
    if (*c.message != '\0') {
      EXPECT_NE(sent.find("Press a key"), std::string::npos) << c.name;
    }
  }
}

TEST_F(ResolveArea, OneWordWhoseDefaultListIsMissing) {
  // Area 3 is the highest listed and so the default. DIR1.TXT is still there, but the run ends
  // instead of falling back to a lower area.
  fs::remove(Conf() + "/DIR3.TXT");
  Params("LIST");
  EXPECT_EQ(Resolve(), "halt 0");
  // The expected line is 26 characters long with its CR and LF. Nothing follows the colon, as LIST
  // has no second word to show.
  EXPECT_EQ(Caller().sent.substr(0, 26), "Filelist not found area:\r\n");
}

TEST_F(ResolveArea, NoFileAreaInTheConferenceData) {
  // The lower-case key does not count, so the conference has no area at all, and that ends the run
  // even though LIST 5 names an existing file.
  Put(Conf() + "/CONFDATA.1", "CONF_NAME Main\r\nconf_filepath 1\r\n");
  Params("LIST 5");
  EXPECT_EQ(Resolve(), "halt 0");
  // Everything sent is compared, so this ending shows no "Press a key" prompt.
  EXPECT_EQ(Caller().sent, "\r\nNo filearea.\r\n\r\n");
}

TEST_F(ResolveArea, HelpPagesThenTheEnd) {
  // The question mark comes before the 5 and decides, so DIR5.TXT stays unopened.
  Params("LIST ? 5");
  EXPECT_EQ(Resolve(), "halt 0");
  EXPECT_FALSE(Lister.listOpen);
  EXPECT_NE(Caller().sent.find("Functions on the commandline"), std::string::npos);
  EXPECT_NE(Caller().sent.find("File scanmodes"), std::string::npos);
}

TEST_F(ResolveArea, MissingConferenceDataIsARunTimeError) {
  fs::remove(Conf() + "/CONFDATA.1");
  Params("LIST ?");
  // Even a request for help needs the conference data: the run halts before a single byte reaches
  // the caller.
  EXPECT_EQ(Resolve(), "halt 2");
  EXPECT_EQ(Caller().sent, "");
}

TEST_F(ResolveArea, ArgumentOneAsTypedNamesTheConferenceData) {
  // The file now exists only with the ending 01, so it is found only if the node text is used as
  // typed and not turned into the number 1.
  fs::rename(Conf() + "/CONFDATA.1", Conf() + "/CONFDATA.01");
  Lister.nodeText = "01";
  EXPECT_EQ(Resolve(), "DIR3.TXT");
}

}  // namespace
