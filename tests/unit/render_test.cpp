// What a view of the local screen draws: changed stretches and PC colours.
#include "platform/linux/render.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

render::Frame Blank(int rows) {
  render::Frame frame;
  frame.rows = rows;
  frame.cells.assign(static_cast<size_t>(rows) * screen::kColumns, screen::Cell{});
  return frame;
}

void Set(render::Frame& frame, int row, int col, uint8_t ch, uint8_t attr = 0x07) {
  frame.cells[(row - 1) * screen::kColumns + (col - 1)] = screen::Cell{ch, attr};
}

TEST(Render, OnlyChangedStretchesAreDrawn) {
  render::Frame drawn = Blank(25);
  render::Frame now = drawn;
  EXPECT_TRUE(render::ChangedRuns(drawn, now).empty());

  Set(now, 1, 1, 'A');
  Set(now, 1, 2, 'B');
  Set(now, 1, 4, ' ', 0x1F);  // same character, new attribute
  Set(now, 3, 80, 'Z');       // the last column
  Set(now, 25, 1, 'y');
  Set(drawn, 10, 5, 'q');  // gone again
  EXPECT_EQ(render::ChangedRuns(drawn, now),
            (std::vector<render::Run>{{1, 1, 2}, {1, 4, 1}, {3, 80, 1}, {10, 5, 1}, {25, 1, 1}}));
}

TEST(Render, EverythingWhenNothingWasDrawnOrTheSizeChanged) {
  std::vector<render::Run> all25;
  for (int row = 1; row <= 25; ++row) all25.push_back({row, 1, 80});
  EXPECT_EQ(render::ChangedRuns(render::Frame{}, Blank(25)), all25);
  EXPECT_EQ(render::ChangedRuns(Blank(30), Blank(25)), all25);
}

TEST(Render, PcAttributesAsTerminalStyles) {
  struct Row {
    uint8_t attr;
    bool sixteen;
    render::Style style;
  };
  const Row rows[] = {
      {0x07, true, {7, 0, false, false}},   // light grey on black
      {0x0F, true, {15, 0, false, false}},  // white: bright grey
      {0x0F, false, {7, 0, true, false}},   // white on an 8-colour terminal: bold
      {0x1E, true, {11, 4, false, false}},  // yellow (bright brown) on blue
      {0x06, true, {3, 0, false, false}},   // brown
      {0x43, true, {6, 1, false, false}},   // cyan on red
      {0x8C, true, {9, 0, false, true}},    // blinking light red
      {0xF0, false, {0, 7, false, true}},   // black on grey, blinking
      {0x25, true, {5, 2, false, false}},   // magenta on green
  };
  for (const Row& r : rows)
    EXPECT_EQ(render::StyleFor(r.attr, r.sixteen), r.style)
        << std::hex << int(r.attr) << " " << r.sixteen;
}

}  // namespace
