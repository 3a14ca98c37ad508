// The local console of the simulated PC: a text window on the screen with its own cursor and
// text attribute, and the PC keyboard. Positions count from the window's top-left corner, 1-based.
#pragma once

#include <cstdint>
#include <string_view>

namespace console {

void Window(int left, int top, int right, int bottom);  // cursor to the window's top-left
int WindowTop();
int WindowBottom();  // the screen row of the window's last line
void ClrScr();       // blanks in the current attribute; cursor to top-left
void ClrEol();       // from the cursor to the window's right edge
int WhereX();
int WhereY();
void GotoXY(int x, int y);  // outside the window: ignored

uint8_t TextAttr();
void SetTextAttr(uint8_t attr);
void TextColor(uint8_t colour);       // bits 0..3, blink cleared
void TextBackground(uint8_t colour);  // bits 4..6

// CR, LF, BS and BEL act as control characters; the cursor wraps at the window's right edge and
// the window scrolls up one line at its bottom.
void Write(char c);
void Write(std::string_view text);
void WriteLn();
// The window's lines up one, the new last line blank in the text attribute, as an LF on the
// last line does; the cursor keeps its place in the window, and the hardware cursor goes there.
void ScrollWindowUp();

// The hardware cursor: hidden; shown as a two-line underline; placed at a screen position.
void HideCursor();
void ShowCursor();
void PlaceCursor(int col, int row);
// PlaceCursor, then the console's own position there as GotoXY takes it (which places the
// hardware cursor again, at the console's position), in one step.
void PlaceCursorAndFollow(int col, int row);

// Keyboard: a function or cursor key arrives as 0 followed by its PC scan code.
bool KeyPressed();
uint8_t ReadKey();  // waits (through the idle function) when no key is there
// Keys from the terminal view, the spy or a test. An extended key goes in as its pair at
// once, so a reader never waits for its second half; a NUL (Ctrl-@, Ctrl-Space) is such a
// pair, 0 and scan code 3, as the PC keyboard delivers it.
void PushKey(uint8_t key);
void PushExtendedKey(uint8_t scan);  // 0 then the scan code

// The window, cursor, attribute and key queue as the program starts them: the window is the
// whole screen, however many rows it has. Call it after screen::Init, which blanks the cells
// and puts the hardware cursor home.
void Reset();

}  // namespace console
