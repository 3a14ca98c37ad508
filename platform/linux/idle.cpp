// The idle point and the pump: participants flushed, polled and served; the sleep until the
// earliest deadline.
#include "platform/idle.h"

#include <algorithm>
#include <cerrno>

#include "platform/bios.h"
#include "platform/hardware.h"
#include "platform/linux/signals.h"
#include "platform/runtime.h"

namespace idle {

namespace {
// The idle point's state. The participants are their owners' registrations: each owner takes
// its own out again, so Reset() leaves them.
struct State {
  std::vector<Participant*> participants;
  void (*idleHook)() = nullptr;
  void (*watch)() = nullptr;
  uint32_t (*timekeeper)(uint32_t now) = nullptr;
  // hw::HandlersRun() when the last pass returned: what a handler brought since then (a tick's
  // pump between the waiter's look and this pass) may be what the waiter waits for.
  uint64_t handlersSeen = 0;
};
State state;

// How long poll() may sleep until `deadline`: -1 for ever, whole milliseconds rounded up (a
// wake-up before the deadline would find nothing due and sleep again).
int PollTimeout(Deadline deadline) {
  if (deadline == kNoDeadline) return -1;
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<int>(std::min<decltype(ms)>(ms, 24 * 3600 * 1000));
}

// The signal wake-up is polled first; whatever it held is taken, the flags it stands for are
// looked at by the watch after this pass.
void Serve(int timeoutMs) {
  std::vector<pollfd> fds;
  const int wake = signals::WakeFd();
  const bool sleeps = timeoutMs != 0 && wake >= 0;
  if (sleeps) fds.push_back(pollfd{wake, POLLIN, 0});
  for (Participant* p : state.participants) p->AddPollFds(fds);
  if (!fds.empty() || timeoutMs != 0) {  // nothing to watch and nothing due: a signal ends it
    int ready = poll(fds.data(), fds.size(), timeoutMs);
    if (ready < 0 && errno != EINTR) ready = 0;
  }
  if (sleeps && fds.front().revents != 0) signals::TakeWakes();
  for (Participant* p : std::vector<Participant*>(state.participants)) p->OnPoll(fds);
}

// The earliest of the waiters' deadlines: the caller's own, the timekeeper's, the participants'.
Deadline EarliestDeadline(uint32_t ticks, uint32_t now) {
  Deadline earliest = ticks == kNoTicks ? kNoDeadline : AfterTicks(ticks);
  if (state.timekeeper != nullptr) {
    const uint32_t due = state.timekeeper(now);
    if (due != kNoTicks) earliest = std::min(earliest, AfterTicks(due));
  }
  for (Participant* p : state.participants) earliest = std::min(earliest, p->NextDeadline());
  return earliest;
}
}  // namespace

void Register(Participant* participant) { state.participants.push_back(participant); }

void Unregister(Participant* participant) {
  auto& participants = state.participants;
  participants.erase(std::remove(participants.begin(), participants.end(), participant),
                     participants.end());
}

Deadline AfterTicks(uint32_t ticks) {
  return Deadline(std::chrono::nanoseconds(bios::MonotonicWhenTicksPassed(ticks)));
}

void Pump() {
  for (Participant* p : state.participants) p->Flush();
  Serve(0);
}

void PumpAndDeliver() {
  Pump();
  hw::DeliverInterrupts();
}

void Idle(uint32_t ticks) {
  // A handler that ran, now or since the last pass, may have brought what the caller waits for.
  const bool ranSince = hw::HandlersRun() != state.handlersSeen;
  if (!hw::DeliverInterrupts() && !ranSince) {
    for (Participant* p : state.participants) p->Flush();
    if (state.idleHook != nullptr) {
      state.idleHook();
      bios::PumpAndReadTicks();  // a new tick pumps the lines
    } else {
      // The lines are served around the sleep: no tick's pump before or after it.
      const uint32_t now = bios::TakeTickAsServed();
      Serve(PollTimeout(EarliestDeadline(ticks, now)));
      bios::TakeTickAsServed();
    }
    hw::DeliverInterrupts();
  }
  if (state.watch != nullptr) {
    state.watch();
  } else if (runtime::HangupRequested()) {
    runtime::Halt(0);
  }
  state.handlersSeen = hw::HandlersRun();
}

void ServeHangup() {
  if (!runtime::HangupRequested()) return;
  if (state.watch != nullptr) state.watch();
  runtime::Halt(0);
}

void SetWatch(void (*watch)()) { state.watch = watch; }

void SetTimekeeper(uint32_t (*ticksUntilDue)(uint32_t now)) { state.timekeeper = ticksUntilDue; }

void SetIdleHook(void (*hook)()) { state.idleHook = hook; }

void Reset() {
  state.idleHook = nullptr;
  state.watch = nullptr;
  state.timekeeper = nullptr;
}

}  // namespace idle
