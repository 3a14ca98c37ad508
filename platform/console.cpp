// The console window on the text screen, its cursor and attribute, and the keyboard queue.
#include "platform/console.h"

#include <deque>

#include "platform/idle.h"
#include "platform/screen.h"

namespace console {

namespace {
int winLeft = 1, winTop = 1, winRight = screen::kColumns, winBottom = 25;
int curX = 1, curY = 1;  // window coordinates
uint8_t attr = 0x07;
bool cursorShown = true;
bool windowSet = false;
std::deque<uint8_t> keys;
constexpr uint8_t kCtrlAtScan = 0x03;

void EnsureWindow() {
  if (!windowSet) {
    winBottom = screen::Rows();
    windowSet = true;
  }
}

void SyncHardwareCursor() {
  screen::Cursor c = screen::GetCursor();
  c.row = winTop + curY - 1;
  c.col = winLeft + curX - 1;
  screen::SetCursor(c);
}

void NewLine() {
  if (winTop + curY - 1 >= winBottom) {
    screen::ScrollUp(winTop, winBottom, winLeft, winRight, attr);
  } else {
    ++curY;
  }
}
}  // namespace

void Window(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > screen::kColumns || bottom > screen::Rows() || left > right ||
      top > bottom)
    return;
  windowSet = true;
  winLeft = left;
  winTop = top;
  winRight = right;
  winBottom = bottom;
  curX = curY = 1;
  SyncHardwareCursor();
}

int WindowTop() {
  EnsureWindow();
  return winTop;
}

int WindowBottom() {
  EnsureWindow();
  return winBottom;
}

void ClrScr() {
  EnsureWindow();
  for (int row = winTop; row <= winBottom; ++row)
    for (int col = winLeft; col <= winRight; ++col) screen::Put(row, col, {' ', attr});
  curX = curY = 1;
  SyncHardwareCursor();
}

void ClrEol() {
  EnsureWindow();
  int row = winTop + curY - 1;
  for (int col = winLeft + curX - 1; col <= winRight; ++col) screen::Put(row, col, {' ', attr});
}

int WhereX() { return curX; }
int WhereY() { return curY; }

void GotoXY(int x, int y) {
  EnsureWindow();
  if (x < 1 || y < 1 || x > winRight - winLeft + 1 || y > winBottom - winTop + 1) return;
  curX = x;
  curY = y;
  SyncHardwareCursor();
}

uint8_t TextAttr() { return attr; }
void SetTextAttr(uint8_t value) { attr = value; }
void TextColor(uint8_t colour) { attr = static_cast<uint8_t>((attr & 0x70) | (colour & 0x0F)); }
void TextBackground(uint8_t colour) {
  attr = static_cast<uint8_t>((attr & 0x8F) | ((colour & 0x07) << 4));
}

void Write(char c) {
  EnsureWindow();
  switch (static_cast<uint8_t>(c)) {
    case 13:
      curX = 1;
      break;
    case 10:
      NewLine();
      break;
    case 8:
      if (curX > 1) --curX;
      break;
    case 7:
      break;
    default:
      screen::Put(winTop + curY - 1, winLeft + curX - 1, {static_cast<uint8_t>(c), attr});
      if (++curX > winRight - winLeft + 1) {
        curX = 1;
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

void HideCursor() {
  screen::Cursor c = screen::GetCursor();
  c.visible = false;
  screen::SetCursor(c);
  cursorShown = false;
}

void ShowCursor() {
  screen::Cursor c = screen::GetCursor();
  c.visible = true;
  screen::SetCursor(c);
  cursorShown = true;
}

void PlaceCursor(int col, int row) {
  screen::Cursor c = screen::GetCursor();
  c.col = col;
  c.row = row;
  screen::SetCursor(c);
}

bool KeyPressed() { return !keys.empty(); }

uint8_t ReadKey() {
  while (keys.empty()) idle::Idle();
  uint8_t key = keys.front();
  keys.pop_front();
  return key;
}

void PushKey(uint8_t key) {
  if (key == 0) {
    PushExtendedKey(kCtrlAtScan);  // as the PC keyboard gives Ctrl-@: 0 and its scan code
  } else {
    keys.push_back(key);
  }
}

void PushExtendedKey(uint8_t scan) {
  keys.push_back(0);
  keys.push_back(scan);
}

}  // namespace console
