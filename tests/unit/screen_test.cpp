// The screen's cells: a run of text stored from a cell on, and scrolling part of the screen.
#include "platform/screen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Row(int row, int from = 1, int to = screen::kColumns) {
  std::string text;
  for (int col = from; col <= to; ++col) text += static_cast<char>(screen::Get(row, col).ch);
  return text;
}

TEST(Screen, TextRunsOnIntoTheNextRowsAndStopsAtTheLastRow) {
  screen::Init(25);
  screen::PutText(1, 79, "xyz", 0x1E);
  EXPECT_EQ(Row(1, 79, 80), "xy");
  EXPECT_EQ(Row(2, 1, 2), "z ");
  EXPECT_EQ(screen::Get(2, 1).attr, 0x1E);
  screen::PutText(25, 79, "abc", 0x07);
  EXPECT_EQ(Row(25, 79, 80), "ab");
  EXPECT_EQ(Row(1, 1, 1), " ") << "nothing wraps round to the top";

  const uint64_t version = screen::Version();
  screen::PutText(1, 79, "xy", 0x1E);
  screen::PutText(0, 1, "q", 0x07);
  screen::PutText(26, 1, "q", 0x07);
  EXPECT_EQ(screen::Version(), version) << "the same cells again, or none at all, are no change";
  screen::PutText(1, 80, "Y", 0x1E);
  EXPECT_GT(screen::Version(), version);
}

// Runs of every length up to a few words, from the start of a row and across a row's end: each
// cell stored with its attribute, the cells around the run untouched, and the version moved by
// any difference in any one cell.
TEST(Screen, TextRunsOfAnyLengthStoreEachCellAndNoOther) {
  const std::string letters = "abcdefghijk";
  for (size_t length = 1; length <= letters.size(); ++length) {
    for (int col : {1, 75}) {
      SCOPED_TRACE(std::to_string(length) + " at " + std::to_string(col));
      screen::Init(4);
      const std::string text = letters.substr(0, length);
      screen::PutText(2, col, text, 0x1E);
      for (size_t k = 0; k < length; ++k) {
        const int cell = col - 1 + static_cast<int>(k);
        const screen::Cell got = screen::Get(2 + cell / screen::kColumns,
                                             1 + cell % screen::kColumns);
        EXPECT_EQ(got.ch, text[k]);
        EXPECT_EQ(got.attr, 0x1E);
      }
      const int after = col - 1 + static_cast<int>(length);
      const screen::Cell next = screen::Get(2 + after / screen::kColumns,
                                            1 + after % screen::kColumns);
      EXPECT_EQ(next.ch, ' ');
      EXPECT_EQ(next.attr, 0x07);
      EXPECT_EQ(screen::Get(1, screen::kColumns).ch, ' ');

      uint64_t version = screen::Version();
      screen::PutText(2, col, text, 0x1E);
      EXPECT_EQ(screen::Version(), version);
      for (size_t k = 0; k < length; ++k) {
        std::string changed = text;
        changed[k] = 'Z';
        screen::PutText(2, col, changed, 0x1E);
        EXPECT_GT(screen::Version(), version) << "character " << k;
        screen::PutText(2, col, text, 0x1E);
        version = screen::Version();
      }
      screen::PutText(2, col, text, 0x1F);
      EXPECT_GT(screen::Version(), version) << "the attribute alone";
    }
  }
}

TEST(Screen, ScrollMovesOnlyItsRowsAndColumns) {
  const struct { int left, right; } cases[] = {{1, screen::kColumns}, {5, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.left);
    screen::Init(25);
    for (int row = 1; row <= 25; ++row)
      screen::PutText(row, 1, std::string(80, static_cast<char>('A' + row - 1)), 0x07);
    screen::ScrollUp(3, 24, c.left, c.right, 0x1F);
    const std::string width(static_cast<size_t>(c.right - c.left + 1), ' ');
    EXPECT_EQ(Row(2), std::string(80, 'B'));
    EXPECT_EQ(Row(3, c.left, c.right), std::string(width.size(), 'D'));
    EXPECT_EQ(Row(23, c.left, c.right), std::string(width.size(), 'X'));
    EXPECT_EQ(Row(24, c.left, c.right), width);
    EXPECT_EQ(screen::Get(24, c.left).attr, 0x1F);
    for (int col = c.left; col <= c.right; ++col) EXPECT_EQ(screen::Get(24, col).attr, 0x1F) << col;
    EXPECT_EQ(Row(25), std::string(80, 'Y'));
    if (c.right < screen::kColumns) {
      EXPECT_EQ(Row(3, c.right + 1, c.right + 1), "C") << "the columns outside stay";
      EXPECT_EQ(screen::Get(24, c.right + 1).attr, 0x07);
    }
    // Text after a scroll runs from a row into the one below it as on the screen.
    screen::PutText(23, 79, "pqr", 0x07);
    EXPECT_EQ(Row(23, 79, 80), "pq");
    EXPECT_EQ(Row(24, 1, 1), "r");
    EXPECT_EQ(screen::DumpText().substr(22 * 81 + 78, 4), "pq\nr")
        << "the dump shows rows in screen order";
  }
}

// The cursor's place and its showing set each alone: the other half stays, and the version
// moves only where something changed.
TEST(Screen, CursorPlaceAndShowingChangeAlone) {
  screen::Init(25);
  const struct {
    const char* what;
    void (*set)();
    screen::Cursor after;
    bool changed;
  } steps[] = {
      {"hide", [] { screen::SetCursorVisible(false); }, {1, 1, false}, true},
      {"hide again", [] { screen::SetCursorVisible(false); }, {1, 1, false}, false},
      {"move", [] { screen::MoveCursor(7, 30); }, {7, 30, false}, true},
      {"move to the same place", [] { screen::MoveCursor(7, 30); }, {7, 30, false}, false},
      {"another column", [] { screen::MoveCursor(7, 31); }, {7, 31, false}, true},
      {"another row", [] { screen::MoveCursor(8, 31); }, {8, 31, false}, true},
      {"show", [] { screen::SetCursorVisible(true); }, {8, 31, true}, true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    const uint64_t version = screen::Version();
    step.set();
    EXPECT_EQ(screen::GetCursor().row, step.after.row);
    EXPECT_EQ(screen::GetCursor().col, step.after.col);
    EXPECT_EQ(screen::GetCursor().visible, step.after.visible);
    EXPECT_EQ(screen::Version() != version, step.changed);
  }
}

}  // namespace
