// Any text through coded output and any key stream through line input: colour codes, "@"
// tokens and cut-off codes never read past the text, the session cursor stays on the screen,
// and a line never grows past its limit. The first byte picks the mode and the bar.
#include <cstddef>
#include <cstdint>

#include "platform/bios.h"
#include "platform/console.h"
#include "platform/idle.h"
#include "platform/screen.h"
#include "session/input.h"
#include "session/output.h"
#include "session/session.h"

namespace {
uint32_t FixedTick() { return 1000; }
void PressSpace() { console::PushKey(' '); }  // ends any pause prompt
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    screen::Init(25);
    bios::SetTickSource(FixedTick);
    idle::SetIdleHook(PressSpace);
    ready = true;
  }
  if (size == 0) return 0;
  const uint8_t setup = data[0];
  Session.Reset();
  Session.DropRecord.SetLocalMode(true);  // no port
  Session.DropRecord.SetTimeLeft(3600);
  Session.DropRecord.SetStatusBarOn(setup & 1);
  Session.TerminalMode = setup & 2 ? "ANS" : "ASC";
  Session.SessionStartTick = Session.LastKeyTick = Session.StatusTick = FixedTick();
  console::Window(1, setup & 1 ? 3 : 1, 80, 25);
  while (console::KeyPressed()) console::ReadKey();

  CountedString text;
  for (size_t i = 1; i < size && i <= 255; ++i) text += static_cast<char>(data[i]);
  SendCodes(text);
  if (Session.CursorX < 1 || Session.CursorX > 80 || Session.CursorY < 1 || Session.CursorY > 25)
    __builtin_trap();

  const uint8_t maxLen = static_cast<uint8_t>(setup >> 2);
  CountedString line;
  for (size_t i = 1; i < size; ++i) {
    line = EditLineKey(line, data[i], maxLen);
    if (line.Length() > maxLen) __builtin_trap();
  }
  return 0;
}
