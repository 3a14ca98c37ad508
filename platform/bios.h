// BIOS services of the simulated PC: the day's tick count (18.2 Hz since local midnight,
// wrapping at 1573040), the system date, the video and system-configuration interrupts, and
// the few ROM bytes the device layer reads. The platform is a VGA in text mode 3 on a machine
// that is not PS/2-class.
#pragma once

#include <cstdint>

namespace bios {

constexpr uint32_t kTicksPerDay = 1573040;

// The tick count at 0040:006C, read as the timer interrupt would keep it: on a new tick the
// tick hook runs first, pumping every line and delivering pending interrupts, so that time
// passing keeps the machine going. Every read of the clock is this one.
uint32_t PumpAndReadTicks();

// For the idle point, which sleeps until a tick instead of pumping at each one: the reading of
// the monotonic clock (CLOCK_MONOTONIC, in nanoseconds) from which the count reads `ticks` more
// than it reads now; and the tick now current, read from the precise clock (so a tick slept
// until is seen on waking) and taken as seen without running the tick hook (the idle point
// serves the lines itself around its sleep).
int64_t MonotonicWhenTicksPassed(uint32_t ticks);
uint32_t TakeTickAsServed();

struct Date {
  uint16_t year;      // full year, e.g. 2026
  uint8_t month;      // 1..12
  uint8_t day;        // 1..31
  uint8_t dayOfWeek;  // 0 = Sunday
};
Date GetDate();

// Registers of a software interrupt call.
struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, es = 0, di = 0;
  bool carry = false;
};
void VideoService(Registers& regs);                  // interrupt 0x10
void SystemService(Registers& regs);                 // interrupt 0x15
uint8_t ReadRom(uint16_t segment, uint16_t offset);  // e.g. the model byte at F000:FFFE

// Sources and hooks, replaced by tests.
using TickSource = uint32_t (*)();
using DateSource = Date (*)();
void SetTickSource(TickSource source);  // nullptr: the real clock
void SetDateSource(DateSource source);  // nullptr: the real date
void SetTickHook(void (*hook)());       // run once for every new tick seen
// The real clock and date, no tick hook, no tick seen yet: the BIOS as the program starts it.
// Nothing outside the BIOS holds on to its state, so a reset is safe at any time but inside
// the tick hook.
void Reset();

}  // namespace bios
