// The F command: what the caller types joins the flag list upper-cased, C alone clears it, the
// list keeps every name however long it grows, and the lines its echo takes are counted.
#include "lister/flagbyname.h"

#include <gtest/gtest.h>

#include <string>

#include "lister/state.h"
#include "session/session.h"
#include "tests/support/caller_terminal.h"
#include "tests/support/session_fakes.h"

using session_fakes::Caller;

namespace {

class FlagByNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_fakes::ResetSession();
    Lister.Reset();
  }
};

TEST_F(FlagByNameTest, TypedNamesJoinTheList) {
  // With the closing space this list is 81 characters, one more than an 80-column row holds, so it
  // must count as two rows.
  const std::string eighty(80, 'N');
  // 250 characters with the closing space. Adding ABCDEFGH and its space makes 259, so the result
  // crosses 255 during the command itself.
  const std::string list250 = std::string(249, 'L') + " ";
  const std::string list300 = std::string(299, 'L') + " ";
  // The expected counts fit one line for the question plus one for each started row of 80 in the
  // echoed list, with an empty list taking one. For 250 characters that is 4 + 1 = 5.
  const struct {
    const char* name;
    std::string before;
    const char* typed;
    std::string after;
    int lines;  // pageLines added
  } cases[] = {
      {"Enter alone adds nothing", "A.ZIP ", "\r", "A.ZIP ", 2},
      {"c alone clears", "A.ZIP B.ZIP ", "c\r", "", 2},
      {"C alone clears", "A.ZIP ", "C\r", "", 2},
      {"C with other words is a name", "A.ZIP ", "C b.zip\r", "A.ZIP C B.ZIP ", 2},
      {"several names, patterns, lower case", "", "one.zip *.gif file?.txt\r",
       "ONE.ZIP *.GIF FILE?.TXT ", 2},
      {"a name already there goes in again", "A.ZIP ", "a.zip\r", "A.ZIP A.ZIP ", 2},
      {"the rest of the list is upper-cased too", "readme.txt ", "x\r", "README.TXT X ", 2},
      {"an 81-character list takes two lines", eighty + " ", "\r", eighty + " ", 3},
      {"past 255 no name is cut", list250, "abcdefgh\r", list250 + "ABCDEFGH ", 5},
      {"the echo of a longer list takes the lines of its first 255", list300, "\r", list300, 5},
      {"backspace edits the line", "", "ab\bc\r", "AC ", 2},
  };
  for (const auto& c : cases) {
    // The framework runs SetUp once per test, not once per row, so each row resets the session and
    // the list itself.
    SetUp();
    Lister.flaggedNames = std::string_view(c.before);
    Lister.pageLines = 10;
    session_fakes::Type(c.typed);
    FlagByName();
    EXPECT_EQ(Lister.flaggedNames, c.after) << c.name;
    EXPECT_EQ(Lister.pageLines, 10 + c.lines) << c.name;
  }
}

TEST_F(FlagByNameTest, TheCallerSeesTheListAndTheQuestion) {
  Lister.flaggedNames = "A.ZIP *.GIF ";
  Config.colours[labelColour] = "@X0E";
  Config.colours[valueColour] = "@X0F";
  session_fakes::Type("new.zip\r");
  FlagByName();
  CallerTerminal screen;
  // The raw bytes go through a terminal, so the rows compare what is displayed and colour
  // sequences don't show up as text.
  screen.Feed(Caller().sent);
  EXPECT_EQ(screen.Row(1), "");
  EXPECT_EQ(screen.Row(2), "A.ZIP *.GIF");
  EXPECT_EQ(screen.Row(3), "Files to flag: (C)lear, Enter=none:new.zip");
  // The Enter after new.zip moves the cursor below the question on row 3.
  EXPECT_EQ(screen.CursorRow(), 4);
}

TEST_F(FlagByNameTest, AnEmptyListStillTakesALine) {
  session_fakes::Type("\r");
  FlagByName();
  CallerTerminal screen;
  screen.Feed(Caller().sent);
  EXPECT_EQ(screen.Row(2), "");
  EXPECT_EQ(screen.Row(3), "Files to flag: (C)lear, Enter=none:");
}

}  // namespace
