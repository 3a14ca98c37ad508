// The idle point: every loop that polls for a key or waits for output calls Idle() when a pass
// found nothing. It flushes the screen and the lines, then sleeps in poll() on the keyboard, the
// line descriptors and the signal wake-up until input, writability (only where output waits) or
// the earliest deadline any waiter has given, and delivers what arrived. A door waiting at a
// prompt wakes only when something is due: about once a second while the status bar's clock
// shows, otherwise at its time and idle limits.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace idle {

// A point on the monotonic clock by which a waiter must be served again.
using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;
constexpr Deadline kNoDeadline = Deadline::max();

// Something with descriptors to watch: the sysop's terminal, a caller's line, a spy socket.
class Participant {
 public:
  virtual ~Participant() = default;
  virtual void Flush() = 0;                                 // push pending output out
  virtual void AddPollFds(std::vector<pollfd>& fds) = 0;    // what to wait for
  virtual void OnPoll(const std::vector<pollfd>& fds) = 0;  // take what is ready (non-blocking)
  // When it must be served again although none of its descriptors became ready (a frame held
  // back by the frame rate, a time-out of its own); kNoDeadline when only its descriptors matter.
  virtual Deadline NextDeadline() { return kNoDeadline; }
};

void Register(Participant* participant);
void Unregister(Participant* participant);

// A wait without a time-out of its own: when nothing is waited for, none.
constexpr uint32_t kNoTicks = UINT32_MAX;

// Delivers pending interrupts; when that ran a handler, or one ran since the last pass returned
// (a tick's pump between the caller's look and this call), it does not wait: what the caller
// waits for may have come. Otherwise flushes every participant, sleeps until something is
// ready or the earliest deadline (the participants', the timekeeper's, `ticks` more BIOS ticks
// for a wait with a time-out of its own), hands the results to the participants, and delivers
// what they raised. Either way the watch (SetWatch) runs last.
void Idle(uint32_t ticks = kNoTicks);

// The deadline by which `ticks` more BIOS ticks have begun (0: now).
Deadline AfterTicks(uint32_t ticks);

// Non-blocking service of every participant (flush and take what is ready); the tick hook
// calls it so a program that never waits still moves its lines.
void Pump();

// What a new tick does (the hook bios::SetTickHook runs): the lines move, and the interrupts
// they raised are delivered.
void PumpAndDeliver();

// The program's watch: it runs after every idle pass, between two statements of the
// foreground, so whatever the program waits for (a key, room for output, a drain) it also
// looks there at what must end the wait: the door session ends itself when its caller is
// gone or its time is up. Without a watch, a hang-up request (runtime::HangupRequested) ends
// the program through Halt at the next pass.
void SetWatch(void (*watch)());

// The program's timekeeper: BIOS ticks from `now` (the count) until its time checks next have
// something to do (kNoTicks: nothing), asked before every sleep. A check already due is the
// business of the wait that runs it, not a reason to wake.
void SetTimekeeper(uint32_t (*ticksUntilDue)(uint32_t now));

// For a long loop that never waits (a big file read line by line): when the host asked the
// program to end, the watch runs now (without one, Halt).
void ServeHangup();

// Tests replace the wait: the hook runs instead of poll() (it may advance a fake clock or
// push keys).
void SetIdleHook(void (*hook)());

// No idle hook, no watch and no timekeeper, as the program starts. The participants stay:
// whoever registered one unregisters it in its own teardown (a line, a model, the spy socket,
// the terminal view), so a reset never leaves a module believing it is served when it is not.
void Reset();

}  // namespace idle
