// What a view of the local screen has to draw: the cells that changed since the last frame it
// drew, and the colours and attributes a PC attribute byte stands for on a terminal.
// Pure functions but for the frame rate both views keep; the terminal view and the spy's
// viewer draw with them.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/screen.h"

namespace render {

struct Frame {
  int rows = 0;
  std::vector<screen::Cell> cells;  // rows * screen::kColumns, row by row
  screen::Cursor cursor;
  screen::Cell At(int row, int col) const {
    return cells[(row - 1) * screen::kColumns + (col - 1)];
  }
};

Frame Capture();  // the local screen as it is now

// A view draws at most kFramesPerSecond frames: a screen that changes faster (a nonstop scan)
// is shown as it stands at each frame, and the caller's output does not wait for the drawing.
constexpr int kFramesPerSecond = 30;
class FrameRate {
 public:
  // True when a frame may be drawn now; it then counts as drawn.
  bool Due();
  // When the next frame may be drawn.
  std::chrono::steady_clock::time_point NextDue() const { return last_ + kInterval; }

 private:
  static constexpr std::chrono::steady_clock::duration kInterval =
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::seconds(1)) /
      kFramesPerSecond;
  std::chrono::steady_clock::time_point last_{};
};

// A stretch of changed cells on one row (1-based).
struct Run {
  int row, col, count;
  bool operator==(const Run&) const = default;
};

// The stretches of `now` that differ from `drawn`; everything when the sizes differ.
std::vector<Run> ChangedRuns(const Frame& drawn, const Frame& now);

// A PC attribute as a terminal shows it: curses colour numbers (0 black, 1 red, 2 green,
// 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white; +8 bright on a 16-colour terminal), bold for
// the bright colours where the terminal has only 8, blink for bit 7.
struct Style {
  int fg, bg;
  bool bold, blink;
  bool operator==(const Style&) const = default;
};
Style StyleFor(uint8_t attr, bool sixteenColours);

}  // namespace render
