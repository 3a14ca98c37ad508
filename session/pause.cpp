// The pause prompt that the byte 1 inside coded output raises: it waits for Enter or Space
// from either side, then erases itself from both screens.
#include "session/input.h"
#include "session/output.h"
#include "session/session.h"
#include "session/statusbar.h"

void PausePrompt() {
  Session.InputInterrupted = false;
  SendCodes("@X02(@X06Pause@X02)@X01...@X02Space to Resume@X06:@X07 ");
  const uint8_t shown = Session.VisibleCount;
  for (;;) {
    const uint8_t key = GetKey();
    if (key == 13 || key == 32 || Session.InputInterrupted) break;
    if (key == 0) IdleForKey();
  }
  EraseChars(shown);
}
