// Each layer's own reset, from the bottom up (CODE-MAP.md's note on state says what resets
// what). The Linux lines, signal handlers and saved descriptor modes have no reset: a test that
// binds them ends them itself, as the program's teardown does.
#include "tests/support/fresh_state.h"

#include "device/state.h"
#include "lister/state.h"
#include "platform/bios.h"
#include "platform/blockread.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/idle.h"
#include "platform/pc/machine.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "session/session.h"

void ResetEveryLayer() {
  runtime::Reset();  // the default halt handler back too
  bios::Reset();
  idle::Reset();
  blockread::Reset();
  dos::ResetState();
  pc::Machine.Reset();
  screen::Init(25);
  console::Reset();
  Device.Reset();
  Session.Reset();
  Lister.Reset();
}
