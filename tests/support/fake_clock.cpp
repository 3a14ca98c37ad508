// The fake BIOS tick count.
#include "tests/support/fake_clock.h"

#include "platform/bios.h"
#include "platform/idle.h"

namespace fake_clock {

namespace {
// Keeps one count in memory that the BIOS reads once Set has installed it, and that AdvanceOnIdle
// moves; Reset leaves its value alone.
uint32_t now = 0;
uint32_t Source() { return now; }
void Step() { now = (now + 1) % bios::kTicksPerDay; }
}  // namespace

void Set(uint32_t tick) {
  now = tick;
  bios::SetTickSource(Source);
}

uint32_t Now() { return now; }

void AdvanceOnIdle() { idle::SetIdleHook(Step); }

void Reset() {
  bios::Reset();
  idle::Reset();
}

}  // namespace fake_clock
