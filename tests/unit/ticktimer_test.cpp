// Tick time-outs: a table of starts, lengths and checks, midnight included.
#include "device/ticktimer.h"

#include <gtest/gtest.h>

#include "tests/support/fake_clock.h"

namespace {

// Starts tick timers on a fake clock, moves the clock and checks whether they have expired. Each
// table row gives a start, a length and a moment to check; the body then uses the ticks reported
// as left to find the exact tick of expiry. The clock is shared state, so it is reset after each
// test.
struct TimerCase {
  const char* name;
  uint32_t startTick;
  int32_t ticks;
  uint32_t checkTick;
  bool expired;
};

class TickTimerTest : public ::testing::TestWithParam<TimerCase> {
 protected:
  void TearDown() override { fake_clock::Reset(); }
};

TEST_P(TickTimerTest, ExpiresOnTheFirstTickAfterItsEnd) {
  const TimerCase& c = GetParam();
  InitTickTimer();
  fake_clock::Set(c.startTick);
  TickTimer timer;
  TimerStart(timer, c.ticks);
  fake_clock::Set(c.checkTick);
  EXPECT_EQ(TimerExpired(timer), c.expired) << c.name;
  // The ticks it says are left end exactly where it expires: what a wait sleeps until.
  const uint32_t left = TimerTicksLeft(timer);
  EXPECT_EQ(left == 0, c.expired) << c.name;
  if (left == 0) return;
  // left is at least 1 here, so the subtraction cannot wrap. Started at 1573000 for 100 ticks and
  // checked at 1573039, 62 are left: tick 60 of the next day is still running, 61 has expired.
  fake_clock::Set((c.checkTick + left - 1) % kTicksPerDay);
  EXPECT_FALSE(TimerExpired(timer)) << c.name << ": expired before the ticks left";
  fake_clock::Set((c.checkTick + left) % kTicksPerDay);
  EXPECT_TRUE(TimerExpired(timer)) << c.name << ": not expired after the ticks left";
}

// Test names may not hold spaces, so the index names each case and the text goes into the
// messages.
INSTANTIATE_TEST_SUITE_P(
    Cases, TickTimerTest,
    ::testing::Values(TimerCase{"zero ticks, same tick", 500, 0, 500, false},
                      TimerCase{"zero ticks, next tick", 500, 0, 501, true},
                      TimerCase{"zero ticks, last tick of the day then midnight", 1573039, 0, 0,
                                true},
                      TimerCase{"100 ticks, at expire", 1000, 100, 1100, false},
                      TimerCase{"100 ticks, one past expire", 1000, 100, 1101, true},
                      TimerCase{"across midnight, at expire", 1573000, 100, 60, false},
                      TimerCase{"across midnight, one past", 1573000, 100, 61, true},
                      TimerCase{"across midnight, before midnight", 1573000, 100, 1573039, false},
                      TimerCase{"across midnight, at the start", 1573000, 100, 1573000, false},
                      TimerCase{"negative ticks", 1000, -5, 1000, true}),
    [](const ::testing::TestParamInfo<TimerCase>& info) { return std::to_string(info.index); });

TEST(TickTimer, StartCapsAtOneDay) {
  fake_clock::Set(10);
  TickTimer timer;
  TimerStart(timer, 2000000);
  // The end is kept unwrapped, beyond the last tick of the day.
  EXPECT_EQ(timer.start, 10);
  EXPECT_EQ(timer.expire, 10 + kTicksPerDay);
  fake_clock::Reset();
}

}  // namespace
