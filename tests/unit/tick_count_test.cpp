// The BIOS tick count from the monotonic clock: the tick of a moment, and the tick kept from one
// reading to the next giving what a fresh count would.
#include "platform/linux/tick_count.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/bios.h"

namespace {

using tick_count::kDayNanoseconds;

__extension__ using Wide = __int128;  // room for a day's nanoseconds times its ticks

// The tick at nanoseconds since midnight, counted as 1573040 ticks to 86400 seconds.
uint32_t ExpectedTick(int64_t dayNanoseconds) {
  return static_cast<uint32_t>(static_cast<Wide>(dayNanoseconds) * bios::kTicksPerDay /
                               kDayNanoseconds);
}

TEST(TickCount, TicksBeginWhereTheDayIsDividedEvenly) {
  EXPECT_EQ(tick_count::TickStart(0), 0);
  EXPECT_EQ(tick_count::TickStart(1), 54'925'495);  // 54925494.58 ns, rounded up
  EXPECT_EQ(tick_count::TickStart(bios::kTicksPerDay), kDayNanoseconds);
  for (uint32_t tick : {1u, 2u, 18u, 19u, 65536u, 786520u, bios::kTicksPerDay - 1}) {
    const int64_t start = tick_count::TickStart(tick);
    EXPECT_EQ(tick_count::TickOfDay(start), tick) << tick;
    EXPECT_EQ(tick_count::TickOfDay(start - 1), tick - 1) << tick;
    EXPECT_EQ(ExpectedTick(start), tick) << tick;
    EXPECT_EQ(ExpectedTick(start - 1), tick - 1) << tick;
  }
  EXPECT_EQ(tick_count::TickOfDay(kDayNanoseconds - 1), bios::kTicksPerDay - 1);
}

// Readings walked forward from an origin: at and beside tick ends, across midnight, after waits
// of a tick, an hour and days. Each reading gives the tick counted afresh.
TEST(TickCount, AKeptTickIsWhatAFreshCountGives) {
  const int64_t kOriginMonotonic = 5'000'000'000'000;  // a machine up for 83 minutes
  const int64_t lastTickStart = tick_count::TickStart(bios::kTicksPerDay - 1);
  const struct {
    const char* name;
    int64_t originDayNanoseconds;
  } origins[] = {{"midnight", 0},
                 {"inside the first tick", 1'000},
                 {"a tick's start", tick_count::TickStart(1000)},
                 {"noon", kDayNanoseconds / 2},
                 {"the last tick of the day", lastTickStart},
                 {"a nanosecond before midnight", kDayNanoseconds - 1}};
  for (const auto& origin : origins) {
    tick_count::TickCount kept;
    kept.originMonotonic = kOriginMonotonic;
    kept.originDayNanoseconds = origin.originDayNanoseconds;
    const int64_t toMidnight = kDayNanoseconds - origin.originDayNanoseconds;
    const int64_t toNextTick = tick_count::TickStart(
                                   tick_count::TickOfDay(origin.originDayNanoseconds) + 1) -
                               origin.originDayNanoseconds;
    // Offsets from the origin; read in ascending order.
    std::vector<int64_t> offsets = {0,
                                    0,
                                    1,
                                    toNextTick - 1,
                                    toNextTick,
                                    toNextTick,
                                    toNextTick + 1,
                                    toNextTick + 54'925'494,
                                    toNextTick + 54'925'495,
                                    toNextTick + 54'925'496};
    for (int64_t around : {toMidnight - 1, toMidnight, toMidnight + 1}) offsets.push_back(around);
    for (int64_t wait : {int64_t{54'925'495}, int64_t{3'600'000'000'000}, kDayNanoseconds,
                         3 * kDayNanoseconds + 7})
      offsets.push_back(offsets.back() + wait);
    std::sort(offsets.begin(), offsets.end());
    for (int64_t offset : offsets) {
      const int64_t monotonic = kOriginMonotonic + offset;
      tick_count::TickCount fresh = kept;
      fresh.nextTickMonotonic = tick_count::TickCount{}.nextTickMonotonic;
      const uint32_t expected = ExpectedTick((origin.originDayNanoseconds + offset) %
                                             kDayNanoseconds);
      EXPECT_EQ(tick_count::Recount(fresh, monotonic), expected) << origin.name << " +" << offset;
      EXPECT_EQ(tick_count::TickAt(kept, monotonic), expected) << origin.name << " +" << offset;
    }
  }
}

// Where the idle point wakes for a tick: StartAfter names the first reading that counts the tick
// n ahead, midnight included.
TEST(TickCount, TheTickNAheadBeginsWhereStartAfterSays) {
  const int64_t kOriginMonotonic = 7'000'000'000;
  for (int64_t originDay :
       {int64_t{0}, tick_count::TickStart(1000) + 5, kDayNanoseconds - 1'000'000'000}) {
    tick_count::TickCount count;
    count.originMonotonic = kOriginMonotonic;
    count.originDayNanoseconds = originDay;
    const uint32_t tick = tick_count::Recount(count, kOriginMonotonic);
    for (uint32_t ahead : {1u, 2u, 19u, 5460u, bios::kTicksPerDay}) {
      const int64_t start = tick_count::StartAfter(count, ahead);
      tick_count::TickCount fresh = count;
      const uint32_t expected = (tick + ahead) % bios::kTicksPerDay;
      EXPECT_EQ(tick_count::Recount(fresh, start - 1),
                (expected + bios::kTicksPerDay - 1) % bios::kTicksPerDay)
          << originDay << " +" << ahead;
      EXPECT_EQ(tick_count::Recount(fresh, start), expected) << originDay << " +" << ahead;
    }
    EXPECT_LE(tick_count::StartAfter(count, 0), kOriginMonotonic)
        << "the tick counted now has begun";
  }
}

}  // namespace
