// The idle point and the pump: participants flushed, polled and served.
#include "platform/idle.h"

#include <algorithm>
#include <cerrno>

#include "platform/bios.h"
#include "platform/hardware.h"
#include "platform/runtime.h"

namespace idle {

namespace {
std::vector<Participant*> participants;
void (*idleHook)() = nullptr;
void (*watchProc)() = nullptr;
constexpr int kTickMilliseconds = 55;

void Serve(int timeoutMs) {
  std::vector<pollfd> fds;
  for (Participant* p : participants) p->AddPollFds(fds);
  if (!fds.empty() || timeoutMs > 0) {
    int ready = poll(fds.data(), fds.size(), timeoutMs);
    if (ready < 0 && errno != EINTR) ready = 0;
  }
  for (Participant* p : std::vector<Participant*>(participants)) p->OnPoll(fds);
}
}  // namespace

void Register(Participant* participant) { participants.push_back(participant); }

void Unregister(Participant* participant) {
  participants.erase(std::remove(participants.begin(), participants.end(), participant),
                     participants.end());
}

void Pump() {
  for (Participant* p : participants) p->Flush();
  Serve(0);
}

void Idle() {
  if (!hw::DeliverInterrupts()) {  // a handler that ran may have brought what the caller waits for
    for (Participant* p : participants) p->Flush();
    if (idleHook != nullptr) {
      idleHook();
    } else {
      Serve(kTickMilliseconds);
    }
    bios::PumpAndReadTicks();  // a new tick pumps the lines
    hw::DeliverInterrupts();
  }
  if (watchProc != nullptr) {
    watchProc();
  } else if (runtime::HangupRequested()) {
    runtime::Halt(0);
  }
}

void ServeHangup() {
  if (!runtime::HangupRequested()) return;
  if (watchProc != nullptr) watchProc();
  runtime::Halt(0);
}

void SetWatch(void (*watch)()) { watchProc = watch; }

void SetIdleHook(void (*hook)()) { idleHook = hook; }

}  // namespace idle
