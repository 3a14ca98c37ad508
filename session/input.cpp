// GetKey and its heartbeat, the caller's escape sequences, time keeping and line input.
#include "session/input.h"

#include <algorithm>

#include "device/port.h"
#include "platform/bios.h"
#include "platform/console.h"
#include "platform/idle.h"
#include "platform/runtime.h"
#include "session/endsession.h"
#include "session/output.h"
#include "session/session.h"
#include "session/statusbar.h"
#include "session/sysopkeys.h"
#include "session/text.h"

namespace {

constexpr int32_t kIdleLimitSeconds = 300;
constexpr int32_t kWarningSeconds = 120;
// How long the two characters after a caller's ESC are awaited: about one second.
constexpr uint32_t kEscapeWaitTicks = 18;

constexpr uint8_t kEsc = 27;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kDelete = 127;  // what terminals of today send for Backspace
constexpr uint8_t kCtrlX = 24;

// The caller's cursor keys: ESC followed by these two characters.
struct CallerSequence {
  char text[3];
  bool SessionInfo::*flag;
};

constexpr CallerSequence kCallerSequences[] = {
    {"[A", &SessionInfo::ArrowUp},   {"[B", &SessionInfo::ArrowDown},
    {"[D", &SessionInfo::ArrowLeft}, {"[C", &SessionInfo::ArrowRight},
    {"[H", &SessionInfo::KeyHome},   {"[K", &SessionInfo::KeyEnd},
};

PortRecord* CallerLine() { return Session.DropRecord.LocalMode() ? nullptr : Session.CallerPort; }

// A tick count within the day; the clock's counts already are, and the test spares them the
// division.
uint32_t DayTick(uint32_t ticks) {
  return ticks < bios::kTicksPerDay ? ticks : ticks % bios::kTicksPerDay;
}

// Ticks from `from` to `now`; the day's count restarts at midnight, so the difference is taken
// modulo a day.
uint32_t TicksBetween(uint32_t from, uint32_t now) {
  now = DayTick(now);
  from = DayTick(from);
  return now >= from ? now - from : now + bios::kTicksPerDay - from;
}

int32_t SecondsBetween(uint32_t from, uint32_t now) {
  return static_cast<int32_t>(TicksBetween(from, now) * 10 / 182);
}

// 32-bit sums wrap as the host's integers do, whatever the drop record holds.
int32_t WrappingAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// SecondsLeft, IdleSecondsLeft and StatusBarDue at a tick read once.
int32_t SecondsLeftAt(uint32_t now) {
  return WrappingAdd(Session.DropRecord.TimeLeft(), -SecondsBetween(Session.SessionStartTick, now));
}
int32_t IdleSecondsLeftAt(uint32_t now) {
  return kIdleLimitSeconds - SecondsBetween(Session.LastKeyTick, now);
}
bool StatusBarDueAt(uint32_t now) { return SecondsBetween(Session.StatusTick, now) >= 1; }

// Ticks from `now` until SecondsBetween(from, now) reaches `seconds` (at most a day ahead);
// kNoTicks when it already has.
uint32_t TicksUntilSecondsSince(uint32_t from, int64_t seconds, uint32_t now) {
  const int64_t ticks = (std::clamp<int64_t>(seconds, 0, 86400) * 182 + 9) /
                        10;  // SecondsBetween's inverse
  const int64_t elapsed = TicksBetween(from, now);
  return ticks > elapsed ? static_cast<uint32_t>(ticks - elapsed) : idle::kNoTicks;
}

}  // namespace

uint32_t TicksUntilTimeChecks(uint32_t now) {
  const int64_t timeLeft = Session.DropRecord.TimeLeft();
  uint32_t due = TicksUntilSecondsSince(Session.SessionStartTick, timeLeft, now);
  if (!Session.WarningGiven)
    due = std::min(due, TicksUntilSecondsSince(Session.SessionStartTick, timeLeft - kWarningSeconds,
                                               now));
  due = std::min(due, TicksUntilSecondsSince(Session.LastKeyTick, kIdleLimitSeconds, now));
  if (Session.DropRecord.StatusBarOn())
    due = std::min(due, TicksUntilSecondsSince(Session.StatusTick, 1, now));
  return due;
}

bool CallerGone() {
  PortRecord* port = CallerLine();
  return (port != nullptr && !CarrierDetect(port)) || runtime::HangupRequested();
}

namespace {

[[noreturn]] void EndAndExit() {
  EndSession();
  runtime::Halt(0);
}

// The caller is gone when the line's carrier dropped or the host asked the door to end
// (SIGHUP, SIGTERM: a local session ends so too); the session then ends as for a lost caller.
void EndIfCallerGone() {
  if (CallerGone()) {
    Session.DropRecord.SetCarrierLost(true);
    EndAndExit();
  }
}

// The two characters after a caller's ESC, each awaited for at most the rest of about one
// second and never past a carrier loss; fewer than two when the wait ran out.
CountedString ReadEscapeTail(PortRecord* port) {
  CountedString tail(2);
  const uint32_t start = bios::PumpAndReadTicks();
  while (tail.Length() < 2) {
    if (Driver.CharReady(port)) {
      uint8_t ch = 0;
      Driver.ReadChar(port, ch);
      tail += static_cast<char>(ch);
    } else if (const uint32_t waited = TicksBetween(start, bios::PumpAndReadTicks());
               !CarrierDetect(port) || waited >= kEscapeWaitTicks) {
      break;
    } else {
      idle::Idle(kEscapeWaitTicks - waited);
    }
  }
  return tail;
}

void MatchCallerSequence(const CountedString& tail) {
  for (const CallerSequence& seq : kCallerSequences)
    if (tail == seq.text) Session.*seq.flag = true;
}

// The caller's cursor key after an ESC, read and matched. Out of line: rare.
[[gnu::noinline]] void ReadCallerSequence(PortRecord* port) {
  MatchCallerSequence(ReadEscapeTail(port));
}

// The local cursor keys' scan codes and the arrows they are.
struct LocalArrow {
  uint8_t scanCode;
  Arrow arrow;
};

constexpr LocalArrow kLocalArrows[] = {
    {'H', Arrow::kUp},
    {'P', Arrow::kDown},
    {'M', Arrow::kRight},
    {'K', Arrow::kLeft},
};

// The second byte of a local extended key, upper-cased, with its arrow.
PromptKey LocalExtendedKey() {
  CountedString scan(1);
  scan += static_cast<char>(console::ReadKey());
  PromptKey typed{UpperCase(scan).Byte(1)};
  for (const LocalArrow& arrow : kLocalArrows)
    if (arrow.scanCode == typed.key) typed.arrow = arrow.arrow;
  return typed;
}

Arrow CallerArrow() {
  if (Session.ArrowUp) return Arrow::kUp;
  if (Session.ArrowDown) return Arrow::kDown;
  if (Session.ArrowLeft) return Arrow::kLeft;
  if (Session.ArrowRight) return Arrow::kRight;
  return Arrow::kNone;
}

// The caller's key, and after an ESC the cursor key it starts. Out of line, so that GetKey, which
// runs for every listed line, keeps no stack guard for the key's out-parameter.
[[gnu::noinline]] uint8_t ReadCallerKey(PortRecord* port) {
  uint8_t key = 0;
  Driver.ReadChar(port, key);
  Session.LastKeyLocal = false;
  if (key == kEsc) ReadCallerSequence(port);
  return key;
}

TimeCheck TimeCheckAt(uint32_t now) {
  return TimeCheck{true,
                   now,
                   Session.DropRecord.TimeLeft(),
                   Session.SessionStartTick,
                   Session.LastKeyTick,
                   Session.StatusTick,
                   Session.WarningGiven};
}

// The time checks at tick `now`: the session ends when its time is used up or its caller idle
// too long, the warning comes or is re-armed, the status bar's clock is redrawn. False when
// none of it happened.
bool RunTimeChecks(uint32_t now) {
  bool acted = false;
  const int32_t left = SecondsLeftAt(now);
  if (left <= 0) EndAndExit();
  if (left <= kWarningSeconds && !Session.WarningGiven) {
    Session.WarningGiven = true;
    SendCodes("\r\nWarning only 2 minutes left!!!\r\n\n");
    now = bios::PumpAndReadTicks();  // the warning may have waited for room
    acted = true;
  } else if (left > kWarningSeconds && Session.WarningGiven) {
    Session.WarningGiven = false;
    acted = true;
  }
  if (IdleSecondsLeftAt(now) <= 0) EndAndExit();
  if (StatusBarDueAt(now)) {
    if (Session.DropRecord.StatusBarOn()) DrawStatusBar(StatusPart::Clock);
    Session.StatusTick = bios::PumpAndReadTicks();
    acted = true;
  }
  return acted;
}

// The time checks run, and their values kept when they found nothing to do. Out of line: the
// values change about once a tick, and a tick lasts for many listed lines.
[[gnu::noinline]] void CheckTimeAfresh(uint32_t now) {
  const TimeCheck check = TimeCheckAt(now);
  if (!RunTimeChecks(now)) Session.QuietTimeCheck = check;
}

// The time checks, skipped where they found nothing to do at the very same values.
void CheckTime(uint32_t now) {
  // Every value the checks read, compared (the tick first): a value added to TimeCheck is
  // compared with the others.
  if (Session.QuietTimeCheck == TimeCheckAt(now)) [[likely]]
    return;
  CheckTimeAfresh(now);
}

}  // namespace

uint8_t GetKey() {
  Session.ArrowUp = Session.ArrowDown = Session.ArrowLeft = Session.ArrowRight = false;
  Session.KeyHome = Session.KeyEnd = false;
  Session.InputInterrupted = false;
  uint8_t key = 0;

  EndIfCallerGone();
  PortRecord* port = CallerLine();
  if (port != nullptr && Driver.CharReady(port)) key = ReadCallerKey(port);
  if (console::KeyPressed()) {
    key = console::ReadKey();
    Session.LastKeyLocal = true;
    if (key == kEsc && Session.ChatActive) {
      Session.InputInterrupted = true;
      Session.ChatActive = false;
      SysopChat();
    } else if (key == 0 && console::KeyPressed()) {
      LocalFunctionKey(console::ReadKey());
      key = 0;
    }
  }
  const uint32_t now = bios::PumpAndReadTicks();
  if (key != 0) Session.LastKeyTick = now;
  CheckTime(now);
  return key;
}

void IdleForKey() {
  PortRecord* port = CallerLine();
  if (console::KeyPressed() || (port != nullptr && Driver.CharReady(port))) return;
  idle::Idle();
}

void WatchSession() {
  EndIfCallerGone();
  if (SecondsLeft() <= 0 || IdleSecondsLeft() <= 0) EndAndExit();
}

PromptKey PollPromptKey() {
  if (console::KeyPressed()) {
    Session.LastKeyTick = bios::PumpAndReadTicks();
    const uint8_t key = console::ReadKey();
    return key == 0 ? LocalExtendedKey() : PromptKey{key};
  }
  const uint8_t key = GetKey();
  return key == 0 ? PromptKey{} : PromptKey{key, CallerArrow()};
}

CountedString ReadLine(uint8_t maxLen) {
  CountedString line;
  for (;;) {
    uint8_t key = GetKey();
    if (key == kEnter) {
      SendLine("");
    } else {
      line = EditLineKey(line, key, maxLen);
    }
    if (key == kEnter || Session.InputInterrupted) return line;
    if (key == 0) IdleForKey();
  }
}

CountedString EditLineKey(const CountedString& line, uint8_t key, uint8_t maxLen) {
  CountedString out = line;
  if (key == kBackspace || key == kDelete) {
    if (!out.Empty()) {
      out.Truncate(static_cast<uint8_t>(out.Length() - 1));
      SendText("\b \b");
    }
  } else if (key == kCtrlX) {
    EraseChars(out.Length());
    out.Clear();
  } else if (key >= 32) {
    if (out.Length() < maxLen) {
      out += static_cast<char>(key);
      CountedString echo(1);
      echo += static_cast<char>(key);
      SendText(echo);
    }
  }
  return out;
}

int32_t ElapsedSeconds(uint32_t from) { return SecondsBetween(from, bios::PumpAndReadTicks()); }

int32_t SecondsLeft() { return SecondsLeftAt(bios::PumpAndReadTicks()); }

int32_t IdleSecondsLeft() { return IdleSecondsLeftAt(bios::PumpAndReadTicks()); }

bool StatusBarDue() { return StatusBarDueAt(bios::PumpAndReadTicks()); }

void AdjustTimeLeft(int16_t seconds) {
  Session.DropRecord.SetTimeLeft(WrappingAdd(Session.DropRecord.TimeLeft(), seconds));
  if (Session.DropRecord.StatusBarOn()) DrawStatusBar(StatusPart::Clock);
}
