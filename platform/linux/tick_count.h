// The BIOS tick count from a monotonic clock: 1573040 ticks a day counted from local midnight,
// in whole nanoseconds (a tick is 1080e9/19663 ns). A reading inside the tick counted last is
// that tick without any arithmetic, so the clock read on every listed line costs one compare.
#pragma once

#include <cstdint>
#include <limits>

namespace tick_count {

constexpr int64_t kDayNanoseconds = 86'400'000'000'000;

struct TickCount {
  int64_t originMonotonic = 0;       // the monotonic reading at the origin
  int64_t originDayNanoseconds = 0;  // nanoseconds since local midnight then
  uint32_t tick = 0;                 // the tick counted last
  int64_t nextTickMonotonic = std::numeric_limits<int64_t>::min();  // where that tick ends
};

// The tick of a day at `dayNanoseconds` (0 <= it < a day), and where the next one begins.
uint32_t TickOfDay(int64_t dayNanoseconds);
int64_t TickStart(uint32_t tick);

// Counts the tick at `monotonic` (never before a reading given earlier) and keeps it with the
// reading at which it ends.
uint32_t Recount(TickCount& count, int64_t monotonic);

// Where the tick `ticks` after the one counted last begins, on the monotonic clock (1: where the
// counted tick ends; at most a day ahead). Midnight changes nothing: ticks are of equal length
// across it.
int64_t StartAfter(const TickCount& count, uint32_t ticks);

inline uint32_t TickAt(TickCount& count, int64_t monotonic) {
  if (monotonic < count.nextTickMonotonic) [[likely]]
    return count.tick;
  return Recount(count, monotonic);
}

}  // namespace tick_count
