// The lister's key reader and its ANSI cursor moves.
#include "lister/terminal.h"

#include "session/output.h"
#include "session/session.h"

namespace {

// One ANSI cursor move. A count of 0 or less is no move at all: terminals (and the local
// interpreter) take a 0 as 1, which would put the cursor a row or column off.
void Move(int n, char command) {
  if (n <= 0) return;
  SendText("\x1b[" + IntToText(n) + command);
}

}  // namespace

PromptKey ReadPromptKey() {
  for (;;) {
    if (const PromptKey typed = PollPromptKey(); typed.key != 0) return typed;
    IdleForKey();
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
