// The lister's key reader and its ANSI cursor moves.
#include "lister/terminal.h"

#include "lister/state.h"
#include "platform/bios.h"
#include "platform/console.h"
#include "platform/idle.h"
#include "session/input.h"
#include "session/output.h"
#include "session/session.h"

namespace {

// The scan codes of the local cursor keys and the arrow flag each one sets.
struct LocalArrow {
  uint8_t scanCode;
  bool ListerState::*flag;
};

constexpr LocalArrow kLocalArrows[] = {
    {'H', &ListerState::Up},
    {'P', &ListerState::Down},
    {'M', &ListerState::Right},
    {'K', &ListerState::Left},
};

// The second byte of a local extended key, upper-cased, with its arrow flag set.
uint8_t LocalExtendedKey() {
  CountedString scan(1);
  scan += static_cast<char>(console::ReadKey());
  const uint8_t key = UpperCase(scan).Byte(1);
  for (const LocalArrow& arrow : kLocalArrows)
    if (arrow.scanCode == key) Lister.*arrow.flag = true;
  return key;
}

// One ANSI cursor move. A count of 0 or less is no move at all: terminals (and the local
// interpreter) take a 0 as 1, which would put the cursor a row or column off.
void Move(int n, char command) {
  if (n <= 0) return;
  SendText("\x1b[" + IntToText(n) + command);
}

}  // namespace

uint8_t ReadPromptKey() {
  Lister.Up = Lister.Down = Lister.Left = Lister.Right = false;
  for (;;) {
    if (console::KeyPressed()) {
      // A key at the local keyboard is a key like any other for the idle limit.
      Session.LastKeyTick = bios::TickCount();
      uint8_t key = console::ReadKey();
      return key == 0 ? LocalExtendedKey() : key;
    }
    if (uint8_t key = GetKey(); key != 0) {
      Lister.Up = Session.ArrowUp;
      Lister.Down = Session.ArrowDown;
      Lister.Left = Session.ArrowLeft;
      Lister.Right = Session.ArrowRight;
      return key;
    }
    idle::Idle();
  }
}

void CursorLeft(int16_t n) { Move(n, 'D'); }
void CursorRight(int16_t n) { Move(n, 'C'); }
void CursorUp(int16_t n) { Move(n, 'A'); }

// A move of 25 rows or more goes out as a move of 25 followed by the rest.
void CursorDown(int16_t n) {
  constexpr int16_t kLongestMove = 25;
  if (n >= kLongestMove) {
    Move(kLongestMove, 'B');
    n = static_cast<int16_t>(n - kLongestMove);
  }
  Move(n, 'B');
}
