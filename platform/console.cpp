// The console window on the text screen, its cursor and attribute, and the keyboard queue.
#include "platform/console.h"

#include <deque>

#include "platform/idle.h"
#include "platform/screen.h"

namespace console {

namespace {
// The console's mutable state; Reset() puts it back as the program starts it.
struct State {
  // Window edges are screen positions and belong to the window, so its width is winRight - winLeft
  // + 1. The 25 only stands until the real row count is asked for.
  int winLeft = 1, winTop = 1, winRight = screen::kColumns, winBottom = 25;
  // The screen row is winTop + curY - 1: with winTop 5, curY 3 is screen row 7. Columns work the
  // same way.
  int curX = 1, curY = 1;  // window coordinates
  uint8_t attr = 0x07;
  bool windowSet = false;  // until Window is called, the window ends at the screen's last row
  std::deque<uint8_t> keys;
};
State state;
constexpr uint8_t kCtrlAtScan = 0x03;

// Takes the row count once, at the first use, and keeps it afterwards. Code that reads winBottom
// has to come through here first; NewLine relies on Write having done so.
void EnsureWindow() {
  if (!state.windowSet) {
    state.winBottom = screen::Rows();
    state.windowSet = true;
  }
}

void SyncHardwareCursor() {
  screen::MoveCursor(state.winTop + state.curY - 1, state.winLeft + state.curX - 1);
}

// Moves down without touching curX, so a bare LF keeps its column. On the window's last row the
// text scrolls and curY stays. The hardware cursor is left to the caller.
void NewLine() {
  if (state.winTop + state.curY - 1 >= state.winBottom) {
    screen::ScrollUp(state.winTop, state.winBottom, state.winLeft, state.winRight, state.attr);
  } else {
    ++state.curY;
  }
}
}  // namespace

void Window(int left, int top, int right, int bottom) {
  // A window that does not fit the screen is ignored as a whole: the old window and cursor stay.
  if (left < 1 || top < 1 || right > screen::kColumns || bottom > screen::Rows() || left > right ||
      top > bottom)
    return;
  // Without this, the next EnsureWindow would replace the bottom given here by the screen's last
  // row.
  state.windowSet = true;
  state.winLeft = left;
  state.winTop = top;
  state.winRight = right;
  state.winBottom = bottom;
  state.curX = state.curY = 1;
  SyncHardwareCursor();
}

int WindowTop() {
  EnsureWindow();
  return state.winTop;
}

int WindowBottom() {
  EnsureWindow();
  return state.winBottom;
}

void ClrScr() {
  EnsureWindow();
  for (int row = state.winTop; row <= state.winBottom; ++row)
    for (int col = state.winLeft; col <= state.winRight; ++col)
      screen::Put(row, col, {' ', state.attr});
  state.curX = state.curY = 1;
  SyncHardwareCursor();
}

void ClrEol() {
  EnsureWindow();
  int row = state.winTop + state.curY - 1;
  // Starts with the cursor's own cell, and the cursor does not move.
  for (int col = state.winLeft + state.curX - 1; col <= state.winRight; ++col)
    screen::Put(row, col, {' ', state.attr});
}

int WhereX() { return state.curX; }
int WhereY() { return state.curY; }

namespace {
// GotoXY's step: true when (x, y) lies in the window and the console's position is there now.
bool TakeWindowPlace(int x, int y) {
  EnsureWindow();
  // The limits are the window's size, not screen positions: in columns 10 to 20, x runs from 1 to
  // 11.
  if (x < 1 || y < 1 || x > state.winRight - state.winLeft + 1 ||
      y > state.winBottom - state.winTop + 1)
    return false;
  state.curX = x;
  state.curY = y;
  return true;
}
}  // namespace

void GotoXY(int x, int y) {
  if (TakeWindowPlace(x, y)) SyncHardwareCursor();
}

uint8_t TextAttr() { return state.attr; }
void SetTextAttr(uint8_t value) { state.attr = value; }
void TextColor(uint8_t colour) {
  // Mask 0x70 keeps the background and drops blink: 0x97 with colour 0x0C becomes 0x1C.
  state.attr = static_cast<uint8_t>((state.attr & 0x70) | (colour & 0x0F));
}
void TextBackground(uint8_t colour) {
  // Mask 0x8F keeps blink and foreground: 0x1E with colour 4 becomes 0x4E.
  state.attr = static_cast<uint8_t>((state.attr & 0x8F) | ((colour & 0x07) << 4));
}

void Write(char c) {
  EnsureWindow();
  switch (static_cast<uint8_t>(c)) {
    case 13: state.curX = 1; break;
    case 10: NewLine(); break;
    case 8:
      // Backspace erases nothing and stops at column 1 instead of going back to the row above.
      if (state.curX > 1) --state.curX;
      break;
    case 7: break;
    default:
      screen::Put(state.winTop + state.curY - 1, state.winLeft + state.curX - 1,
                  {static_cast<uint8_t>(c), state.attr});
      // The wrap comes right after the last column is filled, not with the next character, so
      // writing the window's bottom right cell scrolls it at once.
      if (++state.curX > state.winRight - state.winLeft + 1) {
        state.curX = 1;
        NewLine();
      }
  }
  SyncHardwareCursor();
}

void Write(std::string_view text) {
  for (char c : text) Write(c);
}

void WriteLn() {
  Write('\r');
  Write('\n');
}

void ScrollWindowUp() {
  EnsureWindow();
  screen::ScrollUp(state.winTop, state.winBottom, state.winLeft, state.winRight, state.attr);
  SyncHardwareCursor();
}

void HideCursor() { screen::SetCursorVisible(false); }
void ShowCursor() { screen::SetCursorVisible(true); }
// Moves the hardware cursor alone; the console's position stays, and the next Write takes the
// cursor back to it.
void PlaceCursor(int col, int row) { screen::MoveCursor(row, col); }

void PlaceCursorAndFollow(int col, int row) {
  // The row is turned into a window row first: with the window's top at 3, screen row 10 is y 8.
  // Outside the window the console's position is kept and just the hardware cursor goes there.
  if (TakeWindowPlace(col, row - WindowTop() + 1)) {
    SyncHardwareCursor();
  } else {
    screen::MoveCursor(row, col);
  }
}

bool KeyPressed() { return !state.keys.empty(); }

uint8_t ReadKey() {
  while (state.keys.empty()) idle::Idle();
  // One byte per call: for an extended key this returns 0, and the next call gives the scan code.
  uint8_t key = state.keys.front();
  state.keys.pop_front();
  return key;
}

void PushKey(uint8_t key) {
  if (key == 0) {
    PushExtendedKey(kCtrlAtScan);  // as the PC keyboard gives Ctrl-@: 0 and its scan code
  } else {
    state.keys.push_back(key);
  }
}

void PushExtendedKey(uint8_t scan) {
  state.keys.push_back(0);
  state.keys.push_back(scan);
}

// Clears windowSet too, so the row count is read afresh at the next use. The screen's cells and
// hardware cursor are not touched.
void Reset() { state = State{}; }

}  // namespace console
