// The terminal as ncursesw drives it, behind plain types (curses' own names clash with the
// platform's): open on a terminal device, put styled glyphs, place the cursor, follow resizes,
// and put the terminal back, also from a fatal signal. One terminal at a time: Close() is the
// teardown, and leaves everything as before Open(). What the fatal signal's restore reads is
// published by an atomic flag, set once it is written and cleared before it changes, so no
// reset of it can race the handler.
#pragma once

#include <string>

namespace curses_terminal {

struct Glyph {
  char32_t ch;
  int fg, bg;  // curses colour numbers
  bool bold, blink;
};

// Starts ncurses on the terminal open at `outputFd` (keys are read elsewhere, from `inputFd`);
// returns an empty string, or what went wrong.
std::string Open(int outputFd, int inputFd);
bool SixteenColours();
void Put(int row, int col, const Glyph* glyphs, int count);  // 1-based; clipped to the terminal
void PlaceCursor(int row, int col, bool visible);
void Refresh();
bool ResizePending();
// Takes a pending window-size change into account; true when everything must be drawn again.
bool TakeResize();
void Close(bool terminalGone);
void RestoreOnSignal();  // async-signal-safe

}  // namespace curses_terminal
