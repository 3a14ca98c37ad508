// Tagging: the highlight on the screen and on the tag line, wrap-around both ways, toggling and
// untagging names in the flag list, and what the caller's screen shows.
#include "lister/tagging.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "lister/scan.h"
#include "lister/state.h"
#include "session/session.h"
#include "tests/support/caller_terminal.h"
#include "tests/support/session_fakes.h"

using session_fakes::Caller;

namespace {

// The caller's keys.
constexpr const char* kUp = "\x1b[A";
constexpr const char* kDown = "\x1b[B";
constexpr const char* kRight = "\x1b[C";

// The tests fill the tag table, queue the caller's keys and then run TagFiles, which reads keys
// until Enter or Q. The results are read from Lister.flaggedNames and from what was sent to the
// caller.
class Tagging : public ::testing::Test {
 protected:
  void SetUp() override {
    session_fakes::ResetSession();
    Lister.Reset();
  }
  // Rows A.ZIP, B.ZIP, C.ZIP shown on screen rows 5, 6, 7; the prompt on row 9.
  static void ThreeRowsOnScreen() {
    const char* names[] = {"A.ZIP", "B.ZIP", "C.ZIP"};
    for (int i = 0; i < 3; ++i) AddRow(names[i], static_cast<int16_t>(5 + i));
    Lister.pageLines = 9;
  }
  // A row as the scan adds it: the first 12 characters of the file line.
  static void AddRow(const std::string& name, int16_t pageLine) {
    // The count goes up before it is used, so the first row lands in slot 1 and slot 0 stays
    // unused.
    TagSlot& slot = Lister.tagSlots[++Lister.tagSlotCount];
    // The name is padded to 12 characters. A longer name must not be passed, since 12 -
    // name.size() is unsigned and would wrap.
    slot.name = std::string_view(name + std::string(12 - name.size(), ' '));
    slot.pageLine = pageLine;
  }
  static void Keys(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) session_fakes::Type(key);
  }
};

TEST_F(Tagging, KeysOnTheScreen) {
  const struct {
    const char* name;
    std::vector<std::string> keys;
    const char* before;
    const char* after;
  } cases[] = {
      {"Up on row 1 wraps to the last row", {kUp, " ", "\r"}, "", "C.ZIP "},
      {"Down on the last row wraps to row 1", {kDown, kDown, kDown, " ", "\r"}, "", "A.ZIP "},
      {"+ and - act as Down and Up", {"+", "-", "-", " ", "Q"}, "", "C.ZIP "},
      {"the last tagged in table order stands first",
       {kDown, " ", kDown, " ", "q"},
       "X ",
       "C.ZIP B.ZIP X "},
      {"Space twice untags", {" ", " ", "\r"}, "", ""},
      {"Right and other keys do nothing", {kRight, "z", " ", "\r"}, "", "A.ZIP "},
      {"untagging a name flagged with F", {kDown, " ", "\r"}, "B.ZIP *.ZIP ", "*.ZIP "},
      {"a name already flagged goes in again", {"\r"}, "A.ZIP ", "A.ZIP A.ZIP "},
  };
  for (const auto& c : cases) {
    SetUp();
    ThreeRowsOnScreen();
    Lister.flaggedNames = c.before;
    Keys(c.keys);
    TagFiles(Lister.pageLines);
    EXPECT_EQ(Lister.flaggedNames, c.after) << c.name;
    EXPECT_EQ(Lister.pageLines, 8) << c.name;
  }
}

TEST_F(Tagging, HighlightMovesOverTheEntriesOnTheCallersScreen) {
  ThreeRowsOnScreen();
  // This terminal replays the sent bytes, so the checks look at the screen the caller ends up with
  // and not at the exact sequences.
  CallerTerminal screen;
  // The entries and the prompt as the scan left them; the cursor at the prompt's start.
  screen.Feed(
      "\x1b[5;1HA.ZIP         1000  12-20-26  first\r\nB.ZIP         2000  12-20-26  second\r\n"
      "C.ZIP         3000  12-20-26  third\x1b[9;1H[-More...]\x1b[9;1H");
  Config.colours[tagBarColour] = "@X1F";
  Config.colours[nameColour] = "@X07";
  // Down to B, tag it, up to A, and leave. The highlight passes over both rows, and their text has
  // to come out unharmed.
  Keys({kDown, " ", kUp, "\r"});
  TagFiles(Lister.pageLines);
  screen.Feed(Caller().sent);
  EXPECT_EQ(screen.Row(5), "A.ZIP         1000  12-20-26  first");
  // The mark stands in column 13, right after the 12 columns of the name, and leaves the size
  // where it was.
  EXPECT_EQ(screen.Row(6), "B.ZIP       \u25A0 2000  12-20-26  second");
  EXPECT_EQ(screen.Row(7), "C.ZIP         3000  12-20-26  third");
  EXPECT_EQ(screen.Row(9), "[--Tag-[SPACE]--Select-[\u25BC/\u25B2]" + std::string(48, '-') + "]");
  // The cursor ends where it began, at the start of the prompt's row, so that later output goes on
  // from there.
  EXPECT_EQ(screen.CursorRow(), 9);
  EXPECT_EQ(screen.CursorCol(), 1);
  EXPECT_NE(Caller().sent.find("\x1b[3A"), std::string::npos);  // from row 9 up to row 6
  // The same three rows back down. A move up without its match would leave the cursor on the wrong
  // row.
  EXPECT_NE(Caller().sent.find("\x1b[3B"), std::string::npos);
}

TEST_F(Tagging, TheThreeStatusLines) {
  const std::string line = "[A.ZIP        ]--Line-tagging-[\u25BC/\u25B2]-Quit-[ENTER]" +
                           std::string(28, '-') + "]";
  const struct {
    const char* name;
    bool nonstop;
    int16_t mode;
    std::string row;  // the status line (row 2, the entry on row 1) after Enter
    int16_t pageLines;
  } cases[] = {
      {"nonstop", true, 1,
       "[A.ZIP        ]-Nonstop-tagging-[+/-]-Tag-[SPACE]-Quit-[ENTER]" + std::string(14, '-') +
           "]",
       2},
      {"nonstop in scan mode 3", true, 3,
       "[A.ZIP        ]-Nonstop-tagging-[+/-]-Tag-[SPACE]-Quit-[ENTER]" + std::string(14, '-') +
           "]",
       2},
      {"line", false, 3, line, 2},
      {"screen", false, 2, "[--Tag-[SPACE]--Select-[\u25BC/\u25B2]" + std::string(48, '-') + "]",
       1},
  };
  for (const auto& c : cases) {
    SetUp();
    AddRow("A.ZIP", 1);
    Lister.pageLines = 2;
    Lister.nonstop = c.nonstop;
    Lister.scanMode = c.mode;
    Keys({"\r"});
    TagFiles(Lister.pageLines);
    CallerTerminal screen;
    screen.Feed("A.ZIP         1000\r\n");
    screen.Feed(Caller().sent);
    EXPECT_EQ(screen.Row(1), "A.ZIP         1000") << c.name;
    EXPECT_EQ(screen.Row(2), c.row) << c.name;
    EXPECT_EQ(Lister.pageLines, c.pageLines) << c.name;
  }
}

TEST_F(Tagging, TagLineOffersTheLastFiftyAfterANonstopScan) {
  for (int i = 1; i <= kTagSlots; ++i)
    AddRow("F" + std::to_string(100 + i) + ".ZIP", static_cast<int16_t>(i));
  Lister.nonstop = true;
  Lister.pageLines = 24;
  Keys({kUp, " ", kUp, kDown, kDown, " ", "\r"});
  TagFiles(Lister.pageLines);
  EXPECT_EQ(Lister.flaggedNames, "F150.ZIP F101.ZIP ");
  EXPECT_EQ(Lister.pageLines, 24);
  EXPECT_FALSE(std::regex_search(Caller().sent, std::regex("\x1b\\[[0-9]+[AB]")))
      << "no moves up or down on the tag line";
}

TEST_F(Tagging, EveryTaggedNameJoinsALongFlagList) {
  std::string before, tagged;
  for (int i = 1; i <= 30; ++i)
    before += "OLD" + std::to_string(10000 + i) + ".ZIP ";  // 390 characters
  for (int i = 1; i <= kTagSlots; ++i) {
    AddRow("FILE" + std::to_string(1000 + i) + ".ZIP", static_cast<int16_t>(i));
    tagged.insert(0, "FILE" + std::to_string(1000 + i) + ".ZIP ");
  }
  Lister.flaggedNames = before;
  Lister.nonstop = true;
  std::vector<std::string> keys;
  for (int i = 1; i <= kTagSlots; ++i) keys.insert(keys.end(), {" ", "+"});
  keys.push_back("\r");
  Keys(keys);
  TagFiles(Lister.pageLines);
  EXPECT_EQ(Lister.flaggedNames, tagged + before);
}

TEST_F(Tagging, AFullTableDropsItsOldestRowForEachLineShown) {
  auto show = [](int n) {
    ShowFileLine("F" + std::to_string(100 + n) + ".ZIP      1000  01-01-26  x");
  };
  for (int n = 1; n <= kTagSlots; ++n) show(n);
  Lister.TagRow(1).tagged = true;  // F101: its slot takes a new line, which starts untagged
  Lister.TagRow(5).tagged = true;  // F105: moves up with its row
  for (int n = kTagSlots + 1; n <= kTagSlots + 3; ++n) show(n);
  EXPECT_EQ(Lister.tagSlotCount, kTagSlots);
  Lister.nonstop = true;
  Lister.pageLines = 24;
  Keys({"\r"});
  TagFiles(Lister.pageLines);
  EXPECT_EQ(Lister.flaggedNames, "F105.ZIP ");
  EXPECT_EQ(Lister.TagRow(1).name.Str(), "F104.ZIP    ");
  EXPECT_EQ(Lister.TagRow(kTagSlots).name.Str(), "F153.ZIP    ");
  EXPECT_NE(Caller().sent.find("F153.ZIP"), std::string::npos);
}

TEST_F(Tagging, NoRowInUseAddsNothing) {
  Lister.nonstop = true;
  Keys({"-", " ", "+", " ", " ", "\r"});
  TagFiles(Lister.pageLines);
  EXPECT_EQ(Lister.flaggedNames, "");
  EXPECT_FALSE(Lister.tagSlots[0].tagged);
}

TEST_F(Tagging, TaggedMarksStayUntilTheTableIsCleared) {
  AddRow("A.ZIP", 1);
  Lister.scanMode = 3;
  Keys({" ", "\r", "\r"});
  TagFiles(Lister.pageLines);
  Lister.flaggedNames.clear();
  TagFiles(Lister.pageLines);
  EXPECT_EQ(Lister.flaggedNames, "A.ZIP ");
  ClearTagSlots();
  EXPECT_EQ(Lister.tagSlotCount, 0);
  EXPECT_FALSE(Lister.tagSlots[1].tagged);
  EXPECT_TRUE(Lister.tagSlots[1].name.Empty());
}

}  // namespace
