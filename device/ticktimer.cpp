// Time-outs in BIOS ticks that survive one midnight.
#include "device/ticktimer.h"

#include "device/state.h"
#include "platform/bios.h"

namespace {
int32_t Now() { return static_cast<int32_t>(Device.tickSource()); }
}  // namespace

void InitTickTimer() { Device.tickSource = bios::PumpAndReadTicks; }

void TimerStart(TickTimer& timer, int32_t ticks) {
  if (ticks > kTicksPerDay) ticks = kTicksPerDay;
  timer.start = Now();
  timer.expire = timer.start + ticks;
}

bool TimerExpired(const TickTimer& timer) {
  const int32_t now = Now();
  if (now > timer.expire) return true;
  if (now < timer.start) return now + kTicksPerDay > timer.expire;  // midnight came in between
  return false;
}
