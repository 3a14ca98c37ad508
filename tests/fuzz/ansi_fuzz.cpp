// Any byte stream through the local ANSI interpreter: the console stays inside its window and
// nothing reads or writes out of bounds. The first byte picks the window and the switches.
#include <cstddef>
#include <cstdint>

#include "platform/console.h"
#include "platform/screen.h"
#include "session/ansi.h"
#include "session/session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    screen::Init(25);
    ready = true;
  }
  if (size == 0) return 0;
  const uint8_t setup = data[0];
  Session.Reset();
  Session.NodeConfig.SetLocalAnsiColourOff(setup & 1);
  Session.DropRecord.SetStatusBarOn(setup & 2);
  console::Window(1, setup & 2 ? 3 : 1, 80, 25);
  console::SetTextAttr(0x07);
  for (size_t i = 1; i < size; ++i) {
    AnsiPutChar(data[i]);
    if (console::WhereX() < 1 || console::WhereX() > 80 || console::WhereY() < 1 ||
        console::WhereY() > console::WindowBottom() - console::WindowTop() + 1 ||
        Session.AnsiParams.Length() > 10 || Session.AnsiState > 2)
      __builtin_trap();
  }
  return 0;
}
