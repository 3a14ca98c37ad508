// Time-outs in BIOS ticks that survive midnight: a timer started for n ticks runs out on the
// first tick after start + n, also when the day's count restarted from 0 in between.
#pragma once

#include <cstdint>

struct TickTimer {
  int32_t start = 0;
  int32_t expire = 0;
};

constexpr int32_t kTicksPerDay = 1573040;

void InitTickTimer();
void TimerStart(TickTimer& timer, int32_t ticks);
bool TimerExpired(const TickTimer& timer);
// Ticks from now until TimerExpired turns true (0: it has).
uint32_t TimerTicksLeft(const TickTimer& timer);
