// The local ANSI interpreter against the console: cursor moves, clears, colours, and what
// falls through as text.
#include "session/ansi.h"

#include <gtest/gtest.h>

#include <string_view>

#include "platform/console.h"
#include "platform/screen.h"
#include "session/session.h"

namespace {
// Feeds byte strings to AnsiPutChar one byte at a time and checks the console cursor, the text
// attribute, the screen cells and the session's fields. The interpreter keeps an unfinished
// sequence in Session, so SetUp resets that along with the screen and console, and table tests
// that need a clean screen for each case call SetUp again inside their loop. Row drops trailing
// spaces, so a cleared row compares as empty.
class AnsiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen::Init(25);
    console::Reset();
    Session.Reset();
  }
  static void Feed(std::string_view text) {
    for (char c : text) AnsiPutChar(static_cast<uint8_t>(c));
  }
  static std::string Row(int row) {
    std::string out;
    for (int col = 1; col <= 80; ++col) out += static_cast<char>(screen::Get(row, col).ch);
    // On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, which gives an empty
    // string.
    return out.substr(0, out.find_last_not_of(' ') + 1);
  }
};
}  // namespace

TEST_F(AnsiTest, CursorMoves) {
  struct Case {
    int x, y;
    std::string_view input;
    int wantX, wantY;
  };
  // A sequence names the row first, the table the column: 10;20 gives wantX 20 and wantY 10. A
  // missing or zero parameter counts as 1, so "0B" moves from row 5 to 6.
  const Case cases[] = {
      {5, 5, "\x1b[10;20H", 20, 10},
      {5, 5, "\x1b[H", 1, 1},
      {5, 5, "\x1b[0;0f", 1, 1},
      {5, 5, "\x1b[;7H", 7, 1},
      {5, 5, "\x1b[40;99H", 80, 25},  // row capped at 25, column at 80
      {5, 5, "\x1b[3A", 5, 2},
      {5, 5, "\x1b[A", 5, 4},
      {5, 5, "\x1b[9A", 5, 1},
      {5, 24, "\x1b[5B", 5, 25},
      {5, 5, "\x1b[0B", 5, 6},
      {78, 3, "\x1b[2C", 80, 3},
      {78, 3, "\x1b[5C", 1, 3},  // past column 80: column 1 of the same row
      {5, 3, "\x1b[D", 4, 3},
      {5, 3, "\x1b[9D", 1, 3},
      {5, 5, "\x1b[u", 5, 5},  // nothing saved yet: the cursor stays
      {5, 5, "\x1b[s\x1b[1;1H\x1b[u", 5, 5},
      {5, 5, "\x1b[2;3H\x1b[Z", 3, 2},  // an unknown final does nothing
  };
  for (const Case& c : cases) {
    SetUp();
    console::GotoXY(c.x, c.y);
    Feed(c.input);
    EXPECT_EQ(console::WhereX(), c.wantX) << "from " << c.x << "," << c.y;
    EXPECT_EQ(console::WhereY(), c.wantY) << "from " << c.x << "," << c.y;
    // State 0 shows that the sequence was taken to its end, an unknown one included, so the next
    // byte is text again.
    EXPECT_EQ(Session.AnsiState, 0);
  }
}

TEST_F(AnsiTest, PositionsCountInsideTheWindow) {
  console::Window(1, 3, 80, 25);
  Feed("\x1b[2;4H*");
  // Row 2 of a window starting at screen row 3 is screen row 3 + 2 - 1 = 4; the column is
  // unchanged because the window starts at column 1.
  EXPECT_EQ(screen::Get(4, 4).ch, '*');
}

TEST_F(AnsiTest, SequenceSplitOverCallsIsStillUnderstood) {
  Feed("\x1b[1");
  // The state outlives the call, and the digits of the three pieces join into 10;20.
  EXPECT_EQ(Session.AnsiState, 2);
  Feed("0;2");
  Feed("0H");
  EXPECT_EQ(console::WhereX(), 20);
  EXPECT_EQ(console::WhereY(), 10);
}

TEST_F(AnsiTest, Colours) {
  struct Case {
    uint8_t start;
    std::string_view input;
    uint8_t want;
  };
  // The low three bits are the foreground, 0x08 is bright, 0x70 the background and 0x80 blink. Red
  // is 1 in ANSI but 4 in the attribute, so 31;1;42 takes 0x07 through 0x04 and 0x0C to 0x2C.
  const Case cases[] = {
      {0x07, "\x1b[1;33m", 0x0E},  // bright brown is yellow
      {0x0E, "\x1b[34m", 0x09},    // bright stays on
      {0x1E, "\x1b[m", 0x1E},      // no parameters: no change
      {0x9E, "\x1b[0m", 0x07},       {0x07, "\x1b[5m", 0x87},
      {0x8F, "\x1b[7m", 0xF0},  // bright off, swap, blink kept
      {0x0E, "\x1b[44m", 0x1E},      {0x87, "\x1b[41m", 0xC7},
      {0x0F, "\x1b[286m", 0x08},      // taken modulo 256: 30
      {0x1E, "\x1b[99;2;38m", 0x1E},  // unknown values change nothing
      {0x07, "\x1b[31;1;42m", 0x2C},
  };
  for (const Case& c : cases) {
    console::SetTextAttr(c.start);
    Feed(c.input);
    EXPECT_EQ(console::TextAttr(), c.want) << "start " << int(c.start);
  }
}

TEST_F(AnsiTest, LocalColourOffRemovesButDoesNotApply) {
  Session.NodeConfig.SetLocalAnsiColourOff(true);
  Feed("a\x1b[1;31mb");
  // The attribute is unchanged, yet the sequence was still parsed, or its characters would show
  // between a and b.
  EXPECT_EQ(console::TextAttr(), 0x07);
  EXPECT_EQ(Row(1), "ab");
}

TEST_F(AnsiTest, ClearsTheWindow) {
  struct Case {
    std::string_view input;
    bool clears;
  };
  // A 2 clears even as the second parameter, while 0 or no parameter does not. A form feed clears
  // without a sequence.
  const Case cases[] = {
      {"\x1b[2J", true}, {"\x1b[J", false}, {"\x1b[0J", false}, {"\x1b[1;2J", true}, {"\x0c", true},
  };
  for (const Case& c : cases) {
    SetUp();
    Feed("text");
    // The 9s make sure that the 1s expected below were written by the clear and not left from the
    // reset.
    Session.CursorX = Session.CursorY = 9;
    Feed(c.input);
    // The first byte is left out of the message so that a printed ESC does not act on the terminal
    // showing it.
    EXPECT_EQ(Row(1).empty(), c.clears) << "input " << c.input.substr(1);
    if (c.clears) {
      EXPECT_EQ(Session.CursorX, 1);
      EXPECT_EQ(Session.CursorY, 1);
      EXPECT_EQ(console::WhereX(), 1);
    }
  }
}

TEST_F(AnsiTest, ClearPutsTheSessionCursorBelowTheBar) {
  Session.DropRecord.SetStatusBarOn(true);
  console::Window(1, 3, 80, 25);
  Feed("\x1b[2J");
  // With the bar on the session cursor goes to 3, the screen row where the window starts, instead
  // of 1.
  EXPECT_EQ(Session.CursorY, 3);
}

TEST_F(AnsiTest, ClearToEndOfLine) {
  // The cursor stands on the c, so a and b survive; the parameter 5 makes no difference to the
  // clearing.
  Feed("abcdef\x1b[1;3H\x1b[5K");
  EXPECT_EQ(Row(1), "ab");
}

TEST_F(AnsiTest, WhatIsNotASequenceIsText) {
  Feed("\x1b[?25h");  // "?" ends the sequence
  EXPECT_EQ(Row(1), "25h");
  SetUp();
  Feed("\x1bXab");  // ESC not followed by "[": both dropped
  EXPECT_EQ(Row(1), "ab");
}

TEST_F(AnsiTest, NextAnsiParamTakesOneParameterAtATime) {
  Session.AnsiParams = "12;5";
  EXPECT_EQ(NextAnsiParam(), 12);
  EXPECT_EQ(NextAnsiParam(), 5);
  EXPECT_TRUE(Session.AnsiParams.Empty());
  // An empty parameter reads as 0, and so does an exhausted string, so a 0 does not tell whether a
  // parameter was there.
  Session.AnsiParams = ";5";
  EXPECT_EQ(NextAnsiParam(), 0);
  EXPECT_EQ(NextAnsiParam(), 5);
  EXPECT_EQ(NextAnsiParam(), 0);
}

TEST_F(AnsiTest, ParametersBeyondTenCharactersAreDropped) {
  Feed("\x1b[0000000002;3H");  // 10 characters kept: the ";3" is lost
  // The ten kept characters read as row 2, and the lost column falls back to 1.
  EXPECT_EQ(console::WhereY(), 2);
  EXPECT_EQ(console::WhereX(), 1);
}
