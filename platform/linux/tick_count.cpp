// The tick count's arithmetic, run once a tick.
#include "platform/linux/tick_count.h"

#include "platform/bios.h"

namespace tick_count {

namespace {
// A tick is kTickNumerator / kTickDenominator nanoseconds: 86400e9 / 1573040 in lowest terms.
// The products below stay under 2^63: a day's nanoseconds times the denominator, a day's ticks
// times the numerator.
constexpr int64_t kTickNumerator = 1'080'000'000'000;
constexpr int64_t kTickDenominator = 19663;
static_assert(kDayNanoseconds * kTickDenominator == bios::kTicksPerDay * kTickNumerator);
}  // namespace

uint32_t TickOfDay(int64_t dayNanoseconds) {
  return static_cast<uint32_t>(dayNanoseconds * kTickDenominator / kTickNumerator);
}

int64_t TickStart(uint32_t tick) {
  return (static_cast<int64_t>(tick) * kTickNumerator + kTickDenominator - 1) / kTickDenominator;
}

uint32_t Recount(TickCount& count, int64_t monotonic) {
  const int64_t dayNanoseconds =
      (count.originDayNanoseconds + (monotonic - count.originMonotonic)) % kDayNanoseconds;
  count.tick = TickOfDay(dayNanoseconds);
  count.nextTickMonotonic = monotonic + (TickStart(count.tick + 1) - dayNanoseconds);
  return count.tick;
}

int64_t StartAfter(const TickCount& count, uint32_t ticks) {
  if (ticks == 0)
    return count.nextTickMonotonic - (TickStart(count.tick + 1) - TickStart(count.tick));
  ticks = ticks < bios::kTicksPerDay ? ticks : bios::kTicksPerDay;
  return count.nextTickMonotonic + (TickStart(count.tick + ticks) - TickStart(count.tick + 1));
}

}  // namespace tick_count
