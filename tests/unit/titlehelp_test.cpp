// The title bar, both help pages and the "Press a key" pause, rendered on the caller's terminal
// from what the caller receives, in ANSI and in plain-text mode.
#include "lister/titlehelp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lister/state.h"
#include "platform/console.h"
#include "session/session.h"
#include "tests/support/caller_terminal.h"
#include "tests/support/session_fakes.h"

using session_fakes::Caller;

namespace {

// Replays the bytes sent to the caller into a terminal model and compares the resulting rows with
// the expected title frame, help pages and key pause. The expected rows are built from the frame
// strings here, and the fixture resets the session and sets title and colours before each test.
// Tests that loop over several cases reset the session again for each one, because the model is
// fed everything sent since the last reset.
const std::string kTop =
    ".--[ VORLIX 3.3 ]----------------------------------------[ DuVaKo/bRENKs ]--.";
const std::string kBottom = "`" + std::string(75, '-') + "'";

// The title may have at most 72 characters: a longer one would wrap the unsigned subtraction and
// make the string constructor throw.
std::string Middle(const std::string& title) {
  return "| " + title + std::string(72 - title.size(), ' ') + "  |";
}

// The frame comes twice, since the title bar is drawn again below the text, just before the pause.
// With it the page takes 23 rows.
const std::vector<std::string> kPageOne = {
    kTop,
    Middle("Newest files first"),
    kBottom,
    " [Functions on the commandline]",
    "     0       private sysop directory",
    " [Prompt functions in VX-DOOR]",
    "     M       Change scanmode",
    "     UP/DN   Jump backwards/upwards",
    "LEFT/RIGHT   Previous/Next conference",
    "     1..9    Join conference",
    "     T/F     Tag/Flag files",
    "     Q/ESC/N Quit",
    "     S       Nonstop filescan, Other key = Quit nonstop-mode",
    "     X       Toggle ANSI/ASCII",
    "     Other   Continue scanning",
    " [Functions while tagging]",
    "     UP/DN   Up/Down one item",
    "     SPACE   Tag/Untag file for download",
    "     ENTER   Quit tagging                                 More info ->",
    kTop,
    Middle("Newest files first"),
    kBottom,
    "[-Press a key-]",
};

// The wording is compared character for character, spelling included, so a change to the help text
// has to be made here too.
const std::vector<std::string> kPageTwo = {
    kTop,
    Middle("Newest files first"),
    kBottom,
    " [File scanmodes]",
    " This reverse file lister has several options to scan the filelists.",
    " By using the scanmode-key 'M' you can select three different types",
    " of scanning: (Current scanmode is shown in statusbar)",
    " 1. Screen by screen    when the maximum screenlength is reached",
    "                        the prompt/statusbar will appear.",
    " 2. File_id by File_id  All file_id's whil be shows complete.",
    "                        A prompt will appear a file_id does not fit",
    "                        anymore.",
    " 3. Line by line        After every line the prompt will appear.",
    " Tagging while using option 1 and 2 uses the actual screen for tagging.",
    " Tagging with option 3 or after nonstop scanning uses a different",
    " Tagline. In this case you can tag the last 50 files shown.",
    "",
    " There is allways the ordinary flagging option (F) where you can type",
    " Either a filename or a filename with wildcards.",
    kTop,
    Middle("Newest files first"),
    kBottom,
    "[-Press a key-]",
};

// The rows of a page from its first line on.
std::vector<std::string> PageRows(const CallerTerminal& screen) {
  // Only blank rows at the two ends go; one inside a page, as on page two, stays and is compared.
  // A wholly blank screen gives an empty list, which the check after ShowHelp relies on.
  std::vector<std::string> rows = screen.Rows();
  while (!rows.empty() && rows.front().empty()) rows.erase(rows.begin());
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

class TitleHelp : public ::testing::Test {
 protected:
  void SetUp() override {
    session_fakes::ResetSession();
    Lister.Reset();
    // The two colour codes take no column on the screen, so the rows show just "Newest files
    // first".
    Config.titleText = "@X0ENewest @X0Bfiles first";
    const char* codes[] = {"@X07", "@X0F", "@X02", "@X0B", "@X03", "@X0E", "@X0F",
                           "@X08", "@X09", "@X0A", "@X0C", "@X01", "@X09", "@X1F"};
    // The array needs at least kColourCount entries, or this loop reads past its end. Filling the
    // colours for each test also restores them after the test that clears them.
    for (int k = 0; k < kColourCount; ++k) Config.colours[k] = codes[k];
  }
};

TEST_F(TitleHelp, BothPagesColumnForColumn) {
  for (const char* mode : {"ANS", "ASC"}) {
    session_fakes::ResetSession();
    Session.TerminalMode = mode;
    // At each "Press a key" the caller's screen is taken, then the caller presses a key.
    std::vector<std::vector<std::string>> pages;
    // Runs while the help waits for a key. A new terminal is fed everything sent so far, so it
    // shows what the caller sees at that pause, and the typed space then lets ShowHelp go on.
    // Since pages is captured by reference, it has to outlive that call.
    session_fakes::OnIdle([&pages] {
      CallerTerminal screen;
      screen.Feed(Caller().sent);
      pages.push_back(PageRows(screen));
      session_fakes::Type(" ");
    });
    ShowHelp();
    // Stops here on a wrong count, as the lines below index both pages.
    ASSERT_EQ(pages.size(), 2u) << mode;
    EXPECT_EQ(pages[0], kPageOne) << mode;
    EXPECT_EQ(pages[1], kPageTwo) << mode;
    CallerTerminal after;
    after.Feed(Caller().sent);
    EXPECT_EQ(PageRows(after), std::vector<std::string>{})
        << mode << ": the help pages leave an empty screen";
    // Compares two truth values: the sequence must appear in ANS mode and must be absent in ASC
    // mode.
    EXPECT_EQ(Caller().sent.find("\x1b[0;1m") != std::string::npos, std::string(mode) == "ANS")
        << mode;
  }
}

TEST_F(TitleHelp, TitleTextFitsTheFrame) {
  // Checks the helpers themselves first: 1 + 75 + 1 columns for the bottom edge, 2 + 72 + 3 for
  // the title row.
  ASSERT_EQ(kTop.size(), 77u);
  ASSERT_EQ(kBottom.size(), 77u);
  ASSERT_EQ(Middle("").size(), 77u);
  const std::string eighty(80, 'T');
  // In the colour case 76 letters are visible behind 8 characters of codes. The cut keeps 72
  // letters, 36 of each, which with the codes makes 80 stored characters.
  const struct {
    const char* name;
    std::string title;
    std::string shown;
  } cases[] = {
      {"80 plain characters are cut to 72", eighty, eighty.substr(0, 72)},
      {"10 characters are padded to 72", "Ten chars.", "Ten chars."},
      {"two colour codes allow 80 characters",
       "@X0E" + std::string(36, 'a') + "@X0B" + std::string(40, 'b'),
       std::string(36, 'a') + std::string(36, 'b')},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    session_fakes::ResetSession();
    Config.titleText = std::string_view(c.title);
    DrawTitleBar();
    CallerTerminal screen;
    screen.Feed(Caller().sent);
    EXPECT_EQ(screen.Rows(), (std::vector<std::string>{kTop,    Middle(c.shown),
                                                       kBottom, "",
                                                       "",      "",
                                                       "",      "",
                                                       "",      "",
                                                       "",      "",
                                                       "",      "",
                                                       "",      "",
                                                       "",      "",
                                                       "",      "",
                                                       "",      "",
                                                       "",      "",
                                                       ""}))
        << c.name;
    const std::string local[] = {kTop, Middle(c.shown), kBottom};
    for (int row = 1; row <= 3; ++row) {
      std::string shown = session_fakes::RowText(row);
      // Local rows are padded with spaces. On a blank row the search gives npos, and adding 1
      // wraps it to 0, so the whole text is erased.
      shown.erase(shown.find_last_not_of(' ') + 1);
      EXPECT_EQ(shown, local[row - 1]) << c.name << ": the local screen, row " << row;
    }
  }
}

// The limit grows by four for every @, whether or not a colour code follows. "@X0Eab" with 3 may
// hold 7 characters and gets one space; "a@b" with 2 may hold 6 and gets three. With 255 of them
// the limit is far above what the string can hold, and the length stays 255.
TEST_F(TitleHelp, FitVisibleCountsFourCharactersPerAt) {
  EXPECT_EQ(FitVisible("abcdef", 4, false).Str(), "abcd");
  EXPECT_EQ(FitVisible("abc", 5, false).Str(), "abc");
  EXPECT_EQ(FitVisible("abc", 5, true).Str(), "abc  ");
  EXPECT_EQ(FitVisible("@X0Eab", 3, true).Str(), "@X0Eab ");
  EXPECT_EQ(FitVisible("a@b", 2, true).Str(), "a@b   ");
  EXPECT_EQ(FitVisible(CountedString(std::string(255, '@')), 72, true).Length(), 255);
}

TEST_F(TitleHelp, BlankedColoursLeaveTheFixedGrey) {
  for (CountedString& colour : Config.colours) colour.Clear();
  DrawTitleBar();
  // The 15 characters are 5 of frame, 4 of reset, 5 of grey and the V.
  EXPECT_EQ(Caller().sent.substr(0, 15), ".--[ \x1b[0m\x1b[37mV");
}

TEST_F(TitleHelp, PressAKeyEndsOnAnyKeyAndBlanksItsLine) {
  // The last key is a cursor key that arrives as three bytes.
  for (const char* key : {"x", "\r", "\x1b[A"}) {
    session_fakes::ResetSession();
    session_fakes::Type(key);
    PressAKey();
    const std::string sent = Caller().sent;
    // The prompt is 15 columns wide: the cursor goes back over it, spaces blank the line, and the
    // cursor goes back again before the line end.
    const std::string tail = "\x1b[15D" + std::string(80, ' ') + "\x1b[15D\r\n";
    // Guards the subtraction below, which would wrap if less had been sent.
    ASSERT_GE(sent.size(), tail.size());
    EXPECT_EQ(sent.substr(sent.size() - tail.size()), tail) << key;
    CallerTerminal screen;
    screen.Feed(sent);
    EXPECT_EQ(screen.Row(1), "") << key;
  }
}

}  // namespace
