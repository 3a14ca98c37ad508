// Changed cells and PC colours for the views of the local screen.
#include "platform/linux/render.h"

namespace render {

namespace {
bool SameCell(screen::Cell a, screen::Cell b) { return a.ch == b.ch && a.attr == b.attr; }
}  // namespace

bool FrameRate::Due() {
  const auto now = std::chrono::steady_clock::now();
  if (now < NextDue()) return false;
  // Counts from the moment of drawing, not from when the frame was due, so a late frame is not
  // followed by a burst to catch up.
  last_ = now;
  return true;
}

Frame Capture() {
  Frame frame;
  frame.rows = screen::Rows();
  frame.cells.reserve(static_cast<size_t>(frame.rows) * screen::kColumns);
  // Row by row, the order Frame::At computes its index from.
  for (int row = 1; row <= frame.rows; ++row)
    for (int col = 1; col <= screen::kColumns; ++col) frame.cells.push_back(screen::Get(row, col));
  frame.cursor = screen::GetCursor();
  return frame;
}

std::vector<Run> ChangedRuns(const Frame& drawn, const Frame& now) {
  std::vector<Run> runs;
  // Also keeps At from reading past a `drawn` with fewer cells, such as an empty first frame.
  bool all = drawn.rows != now.rows || drawn.cells.size() != now.cells.size();
  for (int row = 1; row <= now.rows; ++row) {
    int start = 0;
    // Goes one column past the edge to close a run that reaches it. Changes in columns 3 to 5
    // start at 3 and are pushed at 6 with count 3.
    for (int col = 1; col <= screen::kColumns + 1; ++col) {
      bool changed = col <= screen::kColumns &&
                     (all || !SameCell(drawn.At(row, col), now.At(row, col)));
      if (changed && start == 0) start = col;
      if (!changed && start != 0) {
        runs.push_back(Run{row, start, col - start});
        start = 0;
      }
    }
  }
  return runs;
}

Style StyleFor(uint8_t attr, bool sixteenColours) {
  bool bright = (attr & 0x08) != 0;
  int fg = screen::AnsiColour(attr & 0x07);
  if (bright && sixteenColours) fg += 8;
  return Style{fg, screen::AnsiColour((attr >> 4) & 0x07), bright && !sixteenColours,
               (attr & 0x80) != 0};
}

}  // namespace render
