// The console window: output wraps at its right edge and scrolls inside it, leaving the rows
// outside (the status bar's) alone.
#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/screen.h"

namespace {

std::string Row(int row) {
  std::string text;
  for (int col = 1; col <= screen::kColumns; ++col)
    text += static_cast<char>(screen::Get(row, col).ch);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

TEST(ConsoleWindow, WrapsAndScrollsInsideTheWindowOnly) {
  screen::Init(25);
  screen::Put(1, 1, {'B', 0x1F});
  screen::Put(2, 80, {'b', 0x1F});
  console::Window(1, 3, 80, 25);
  console::SetTextAttr(0x07);
  console::ClrScr();
  for (int line = 1; line <= 23; ++line) {
    console::Write("line " + std::to_string(line));
    console::WriteLn();
  }
  // 23 lines and a last newline in 23 rows: everything moved up one row, the bottom is blank.
  EXPECT_EQ(Row(3), "line 2");
  EXPECT_EQ(Row(24), "line 23");
  EXPECT_EQ(Row(25), "");
  EXPECT_EQ(console::WhereY(), 23);
  console::Write(std::string(85, 'x'));
  EXPECT_EQ(Row(24), std::string(80, 'x'));
  EXPECT_EQ(Row(25), "xxxxx");
  EXPECT_EQ(Row(1), "B");
  EXPECT_EQ(screen::Get(2, 80).ch, 'b');
  EXPECT_EQ(screen::Get(2, 80).attr, 0x1F);
}

TEST(ConsoleWindow, ScrollingUpKeepsTheCursorInItsWindowPlace) {
  screen::Init(25);
  screen::Put(2, 1, {'B', 0x1F});
  console::Window(1, 3, 80, 25);
  console::SetTextAttr(0x07);
  console::ClrScr();
  console::Write("top\r\nsecond");
  console::GotoXY(5, 7);
  console::SetTextAttr(0x1E);
  console::ScrollWindowUp();
  EXPECT_EQ(Row(3), "second");
  EXPECT_EQ(Row(25), "");
  EXPECT_EQ(screen::Get(25, 1).attr, 0x1E) << "the new line in the text attribute";
  EXPECT_EQ(Row(2), "B");
  EXPECT_EQ(console::WhereX(), 5);
  EXPECT_EQ(console::WhereY(), 7);
  EXPECT_EQ(screen::GetCursor().row, 9);
  EXPECT_EQ(screen::GetCursor().col, 5);
}

}  // namespace

// Placing the hardware cursor with the console's position following: inside the window both go
// there; outside it (the bar's rows) only the hardware cursor does. Its showing stays as it was.
TEST(ConsoleWindow, PlacedCursorTakesTheConsolesPositionOnlyInsideTheWindow) {
  const struct {
    int col, row;
    int whereX, whereY;  // the console's position after
  } cases[] = {{7, 10, 7, 8}, {80, 25, 80, 23}, {4, 2, 2, 3}, {1, 1, 2, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.col) + "," + std::to_string(c.row));
    screen::Init(25);
    console::Reset();
    console::Window(1, 3, 80, 25);
    console::GotoXY(2, 3);
    console::HideCursor();
    console::PlaceCursorAndFollow(c.col, c.row);
    EXPECT_EQ(screen::GetCursor().row, c.row);
    EXPECT_EQ(screen::GetCursor().col, c.col);
    EXPECT_FALSE(screen::GetCursor().visible);
    EXPECT_EQ(console::WhereX(), c.whereX);
    EXPECT_EQ(console::WhereY(), c.whereY);
  }
}
