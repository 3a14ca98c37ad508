// The idle point and the pump: participants flushed, polled and served.
#include "platform/idle.h"

#include <algorithm>
#include <cerrno>

#include "platform/bios.h"
#include "platform/hardware.h"
#include "platform/runtime.h"

namespace idle {

namespace {
// The idle point's state. The participants are their owners' registrations: each owner takes
// its own out again, so Reset() leaves them.
struct State {
  std::vector<Participant*> participants;
  void (*idleHook)() = nullptr;
  void (*watch)() = nullptr;
};
State state;
constexpr int kTickMilliseconds = 55;

void Serve(int timeoutMs) {
  std::vector<pollfd> fds;
  for (Participant* p : state.participants) p->AddPollFds(fds);
  if (!fds.empty() || timeoutMs > 0) {
    int ready = poll(fds.data(), fds.size(), timeoutMs);
    if (ready < 0 && errno != EINTR) ready = 0;
  }
  for (Participant* p : std::vector<Participant*>(state.participants)) p->OnPoll(fds);
}
}  // namespace

void Register(Participant* participant) { state.participants.push_back(participant); }

void Unregister(Participant* participant) {
  auto& participants = state.participants;
  participants.erase(std::remove(participants.begin(), participants.end(), participant),
                     participants.end());
}

void Pump() {
  for (Participant* p : state.participants) p->Flush();
  Serve(0);
}

void PumpAndDeliver() {
  Pump();
  hw::DeliverInterrupts();
}

void Idle() {
  if (!hw::DeliverInterrupts()) {  // a handler that ran may have brought what the caller waits for
    for (Participant* p : state.participants) p->Flush();
    if (state.idleHook != nullptr) {
      state.idleHook();
    } else {
      Serve(kTickMilliseconds);
    }
    bios::PumpAndReadTicks();  // a new tick pumps the lines
    hw::DeliverInterrupts();
  }
  if (state.watch != nullptr) {
    state.watch();
  } else if (runtime::HangupRequested()) {
    runtime::Halt(0);
  }
}

void ServeHangup() {
  if (!runtime::HangupRequested()) return;
  if (state.watch != nullptr) state.watch();
  runtime::Halt(0);
}

void SetWatch(void (*watch)()) { state.watch = watch; }

void SetIdleHook(void (*hook)()) { state.idleHook = hook; }

void Reset() {
  state.idleHook = nullptr;
  state.watch = nullptr;
}

}  // namespace idle
