// The BIOS of the simulated PC: tick count, date, video and system services, ROM bytes.
#include "platform/bios.h"
#include "platform/geometry.h"

#include <ctime>

#include "platform/linux/tick_count.h"

namespace bios {

namespace {
// The clock ticks are counted on: the kernel's coarse monotonic clock where it is fine enough
// (a read without asking the time source, a third of the cost: the door reads the clock a few
// times per line it lists), the precise one otherwise. A tick is then seen at most one
// resolution step (a few milliseconds) after it began.
clockid_t ChooseTickClock() {
  constexpr long kFineEnoughNanoseconds = 10'000'000;
  timespec resolution{};
  const bool coarseWillDo = clock_getres(CLOCK_MONOTONIC_COARSE, &resolution) == 0 &&
                            resolution.tv_sec == 0 && resolution.tv_nsec <= kFineEnoughNanoseconds;
  return coarseWillDo ? CLOCK_MONOTONIC_COARSE : CLOCK_MONOTONIC;
}

int64_t Nanoseconds(const timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

int64_t PreciseMonotonic() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return Nanoseconds(now);
}

// The BIOS's state; Reset() puts it back as the program starts it.
struct State {
  TickSource tickSource = nullptr;
  DateSource dateSource = nullptr;
  void (*tickHook)() = nullptr;
  uint32_t lastTick = 0xFFFFFFFF;  // the tick the hook last ran for
  bool inHook = false;
  // The real clock's count: its origin is the first reading (unread while `counting` is false),
  // from where the monotonic clock advances it, so a change of the wall clock does not make time
  // jump.
  clockid_t clock = ChooseTickClock();
  bool counting = false;
  tick_count::TickCount count;
  timespec reading{};  // the monotonic clock's last reading (here, not on the reader's stack)
};
State state;

// The real clock's first reading, and the tick then. Out of line: the tick read is on every
// listed line's path, this only on the first.
[[gnu::noinline]] uint32_t TakeOrigin(int64_t monotonic) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  time_t seconds = now.tv_sec;
  tm local{};
  localtime_r(&seconds, &local);
  const int64_t secondsOfDay = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  state.count = tick_count::TickCount{};
  state.count.originDayNanoseconds = secondsOfDay * 1'000'000'000 + now.tv_nsec;
  state.count.originMonotonic = monotonic;
  state.counting = true;
  return tick_count::Recount(state.count, monotonic);
}

// The count from a reading of `clock`: the tick clock, or the precise one where the idle point
// wakes for a tick (the coarse clock may not show it yet, and a count that lagged would have
// the idle point wake again and again for a tick it had slept until).
uint32_t RealTicks(clockid_t clock) {
  clock_gettime(clock, &state.reading);
  const int64_t monotonic = Nanoseconds(state.reading);
  if (!state.counting) [[unlikely]]
    return TakeOrigin(monotonic);
  return tick_count::TickAt(state.count, monotonic);
}

uint32_t RealTicks() { return RealTicks(state.clock); }

// What a new tick does: the hook runs, unless this read is the hook's own.
[[gnu::noinline]] void NewTick(uint32_t now) {
  state.lastTick = now;
  if (state.tickHook != nullptr && !state.inHook) {
    state.inHook = true;
    state.tickHook();
    state.inHook = false;
  }
}

Date RealDate() {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  return Date{static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint8_t>(local.tm_mon + 1),
              static_cast<uint8_t>(local.tm_mday), static_cast<uint8_t>(local.tm_wday)};
}

// The system-configuration table of an AT-class machine: model 0xFC, submodel 0x01.
constexpr uint16_t kConfigSegment = 0xF000;
constexpr uint16_t kConfigOffset = 0xE6F5;
constexpr uint8_t kConfigTable[] = {0x08, 0x00, 0xFC, 0x01, 0x00, 0x70, 0x00, 0x00, 0x00, 0x00};
}  // namespace

uint32_t PumpAndReadTicks() {
  const uint32_t now = state.tickSource ? state.tickSource() : RealTicks();
  if (now != state.lastTick) [[unlikely]]
    NewTick(now);
  return now;
}

int64_t MonotonicWhenTicksPassed(uint32_t ticks) {
  if (state.tickSource != nullptr) {  // a count that is not the clock's: ticks of the usual length
    const uint32_t whole = ticks < kTicksPerDay ? ticks : kTicksPerDay;
    return PreciseMonotonic() + tick_count::TickStart(whole);
  }
  RealTicks(CLOCK_MONOTONIC);
  return tick_count::StartAfter(state.count, ticks);
}

uint32_t TakeTickAsServed() {
  state.lastTick = state.tickSource ? state.tickSource() : RealTicks(CLOCK_MONOTONIC);
  return state.lastTick;
}

Date GetDate() { return state.dateSource ? state.dateSource() : RealDate(); }

void SetTickSource(TickSource source) { state.tickSource = source; }
void SetDateSource(DateSource source) { state.dateSource = source; }
void SetTickHook(void (*hook)()) { state.tickHook = hook; }

void Reset() { state = State{}; }

// A VGA in 80x25 colour text mode 3.
void VideoService(Registers& regs) {
  const uint8_t ah = regs.ax >> 8;
  if (ah == 0x0F) {  // video mode: AL mode, AH columns
    regs.ax = static_cast<uint16_t>(geometry::kColumns << 8 | 0x03);
    regs.bx &= 0x00FF;
  } else if (regs.ax == 0x1C00) {  // video state buffer size: supported
    regs.ax = 0x001C;
    regs.bx = 0x0001;
  } else if (ah == 0x12 && (regs.bx & 0xFF) == 0x10) {  // EGA information: colour, 256 KB
    regs.bx = 0x0003;
    regs.cx = 0x0009;
  } else if (ah == 0x12) {
    regs.ax = static_cast<uint16_t>((regs.ax & 0xFF00) | 0x12);
  }
}

void SystemService(Registers& regs) {
  if ((regs.ax >> 8) == 0xC0) {
    regs.es = kConfigSegment;
    regs.bx = kConfigOffset;
    regs.ax &= 0x00FF;
    regs.carry = false;
  } else {
    regs.ax = static_cast<uint16_t>(0x86 << 8 | (regs.ax & 0xFF));
    regs.carry = true;
  }
}

uint8_t ReadRom(uint16_t segment, uint16_t offset) {
  if (segment == 0xF000 && offset == 0xFFFE) return 0xFC;
  if (segment == kConfigSegment && offset >= kConfigOffset &&
      offset < kConfigOffset + sizeof(kConfigTable))
    return kConfigTable[offset - kConfigOffset];
  return 0xFF;
}

}  // namespace bios
