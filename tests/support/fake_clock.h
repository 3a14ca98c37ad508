// A fake BIOS tick count for tests: set it, advance it, or let each idle pass advance it.
#pragma once

#include <cstdint>

namespace fake_clock {

// Makes the BIOS tick count read `tick` (and installs the fake source).
void Set(uint32_t tick);
uint32_t Now();
// Every idle::Idle() then advances the count by one tick (wrapping at midnight).
void AdvanceOnIdle();
// The BIOS and the idle point as the program starts them: the real clock, no tick hook, the
// real idle wait, no watch.
void Reset();

}  // namespace fake_clock
