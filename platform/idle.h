// The idle point: every loop that polls for a key or waits for output calls Idle() when a pass
// found nothing. It flushes the screen and the lines, then blocks in poll() on the keyboard and
// line descriptors until input, writability or the next tick, and delivers what arrived.
// A door waiting at a prompt uses no CPU.
#pragma once

#include <poll.h>

#include <vector>

namespace idle {

// Something with descriptors to watch: the sysop's terminal, a caller's line, a spy socket.
class Participant {
 public:
  virtual ~Participant() = default;
  virtual void Flush() = 0;                              // push pending output out
  virtual void AddPollFds(std::vector<pollfd>& fds) = 0; // what to wait for
  virtual void OnPoll(const std::vector<pollfd>& fds) = 0;  // take what is ready (non-blocking)
};

void Register(Participant* participant);
void Unregister(Participant* participant);

// Delivers pending interrupts; when that ran a handler, it does not wait (what the caller
// waits for may have come). Otherwise flushes every participant, waits until something is
// ready or the next tick is due, hands the results to the participants, and delivers what they
// raised. Either way the watch (SetWatch) runs last.
void Idle();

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

// For a long loop that never waits (a big file read line by line): when the host asked the
// program to end, the watch runs now (without one, Halt).
void ServeHangup();

// Tests replace the wait: the hook runs instead of poll() (it may advance a fake clock or
// push keys).
void SetIdleHook(void (*hook)());

// No idle hook and no watch, as the program starts. The participants stay: whoever registered
// one unregisters it in its own teardown (a line, a model, the spy socket, the terminal view),
// so a reset never leaves a module believing it is served when it is not.
void Reset();

}  // namespace idle
