// The local text screen: 80 columns by Rows() rows (VORLIX_ROWS, default 25) of cells of a
// character (code page 437) and an attribute (foreground bits 0..3, background 4..6, blink 7).
// Video memory, the console window and the status bar all write here; the sysop's terminal
// view, the screen dump and the spy show it. Rows and columns count from 1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/geometry.h"

namespace screen {

constexpr int kColumns = geometry::kColumns;

// PC colours 0..7 (black, blue, green, cyan, red, magenta, brown, light grey) and the ANSI and
// curses order (black, red, green, yellow, blue, magenta, cyan, white): one swap of the red and
// blue bits takes either to the other.
constexpr uint8_t kOtherColourOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr uint8_t AnsiColour(int pcColour) { return kOtherColourOrder[pcColour & 7]; }
constexpr uint8_t PcColour(int ansiColour) { return kOtherColourOrder[ansiColour & 7]; }

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
};

// Clears to blanks in light grey on black, the cursor home and shown: the screen's reset. The
// version (below) grows through it, so views see the change.
void Init(int rows);
int Rows();
Cell Get(int row, int col);
void Put(int row, int col, Cell cell);  // outside the screen: ignored
// Cells from (row, col) on in reading order, into the rows below; those past the last row are
// ignored. The same cells as one Put per character.
void PutText(int row, int col, std::string_view chars, uint8_t attr);
// Scrolls rows top..bottom (columns left..right) up one line, the new line blank in attr.
void ScrollUp(int top, int bottom, int left, int right, uint8_t attr);

// The hardware cursor.
struct Cursor {
  int row = 1, col = 1;
  bool visible = true;
};
Cursor GetCursor();
void SetCursor(Cursor cursor);
// The cursor's place, or whether it shows, alone: the other half as it was.
void MoveCursor(int row, int col);
void SetCursorVisible(bool visible);

// Grows on every change; views repaint when it moved.
uint64_t Version();

// The screen as UTF-8 text, one line per row with trailing blanks removed.
std::string DumpText();

}  // namespace screen
