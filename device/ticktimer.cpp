// Time-outs in BIOS ticks that survive one midnight.
#include "device/ticktimer.h"

#include "device/state.h"
#include "platform/bios.h"

namespace {
int32_t Now() { return static_cast<int32_t>(Device.tickSource()); }

// The count as it runs on from the timer's start: past midnight, the day's ticks added.
int32_t NowFromStart(const TickTimer& timer) {
  const int32_t now = Now();
  return now < timer.start ? now + kTicksPerDay : now;
}
}  // namespace

void InitTickTimer() { Device.tickSource = bios::PumpAndReadTicks; }

void TimerStart(TickTimer& timer, int32_t ticks) {
  if (ticks > kTicksPerDay) ticks = kTicksPerDay;
  timer.start = Now();
  timer.expire = timer.start + ticks;
}

bool TimerExpired(const TickTimer& timer) { return NowFromStart(timer) > timer.expire; }

uint32_t TimerTicksLeft(const TickTimer& timer) {
  const int32_t left = timer.expire + 1 - NowFromStart(timer);
  return left > 0 ? static_cast<uint32_t>(left) : 0;
}
