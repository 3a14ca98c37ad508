// The signal handlers: a flag for hang-up and the send windows it closes, restore steps for
// fatal signals.
#include "platform/linux/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <initializer_list>

namespace signals {

namespace {

constexpr int kMaxSteps = 8;
constexpr int kMaxWindows = 32;  // the door's COM lines and more
constexpr int kFatalSignals[] = {SIGINT, SIGQUIT, SIGILL, SIGABRT, SIGBUS, SIGFPE, SIGSEGV};

// The state the handlers share with the program (see the header on why it has no reset).
struct State {
  std::atomic<int> hangup{0};  // written by the hang-up handler
  // Send windows to close at a hang-up; a free slot is null.
  std::atomic<std::atomic<uint8_t*>*> windows[kMaxWindows] = {};
  bool installed = false;
  // Restore steps: a step is written before the count that lets a handler see it.
  void (*steps[kMaxSteps])() = {};
  std::atomic<int> stepCount{0};
  struct sigaction previous[NSIG] = {};  // what handled each signal before us
  // The wake-up pipe: a handler writes a byte to the write end, the idle point polls the read end.
  int wake[2] = {-1, -1};
};
static_assert(std::atomic<int>::is_always_lock_free, "a handler reads the count");
static_assert(std::atomic<std::atomic<uint8_t*>*>::is_always_lock_free,
              "a handler reads the table");
State state;

// The flag first: a window re-opened after this looks at it and closes again.
void OnHangup(int) {
  state.hangup.store(1);
  for (auto& slot : state.windows) {
    if (std::atomic<uint8_t*>* end = slot.load()) end->store(nullptr);
  }
  Wake();
}

void OnFatal(int signal, siginfo_t* info, void*) {
  for (int i = state.stepCount.load() - 1; i >= 0; --i) state.steps[i]();
  sigaction(signal, &state.previous[signal], nullptr);
  // A fault raised by the kernel comes again when the instruction reruns, now to the previous
  // handler; a sent signal is sent again.
  bool fault = signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE;
  if (!fault || info == nullptr || info->si_code <= 0) raise(signal);
}

}  // namespace

void Install(bool hangupDropsCarrier) {
  if (state.installed) return;
  state.installed = true;
  if (pipe2(state.wake, O_NONBLOCK | O_CLOEXEC) != 0) state.wake[0] = state.wake[1] = -1;
  struct sigaction action = {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &action, nullptr);
  // A write past the file-size limit fails with EFBIG and takes the disk-full error path.
  sigaction(SIGXFSZ, &action, nullptr);

  struct sigaction fatal = {};
  sigemptyset(&fatal.sa_mask);
  fatal.sa_sigaction = OnFatal;
  fatal.sa_flags = SA_SIGINFO | SA_NODEFER;
  for (int signal : kFatalSignals) sigaction(signal, &fatal, &state.previous[signal]);

  action.sa_handler = OnHangup;
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGHUP, SIGTERM}) {
    sigaction(signal, hangupDropsCarrier ? &action : &fatal, &state.previous[signal]);
  }
}

int WakeFd() { return state.wake[0]; }

void Wake() {
  if (state.wake[1] < 0) return;
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(state.wake[1], &byte,
                                                 1);  // a full pipe wakes already
  errno = saved;
}

void TakeWakes() {
  if (state.wake[0] < 0) return;
  char bytes[64];
  while (read(state.wake[0], bytes, sizeof bytes) > 0) {}
}

bool HangupReceived() { return state.hangup.load() != 0; }

bool CloseAtHangup(std::atomic<uint8_t*>* end) {
  for (auto& slot : state.windows) {
    std::atomic<uint8_t*>* free = nullptr;
    if (slot.compare_exchange_strong(free, end)) return true;
  }
  return false;
}

void ForgetWindow(std::atomic<uint8_t*>* end) {
  for (auto& slot : state.windows) {
    std::atomic<uint8_t*>* held = end;
    if (slot.compare_exchange_strong(held, nullptr)) return;
  }
}

void AtFatalSignal(void (*step)()) {
  const int count = state.stepCount.load();
  if (count < kMaxSteps) {
    state.steps[count] = step;
    state.stepCount.store(count + 1);  // after the step: a handler runs only steps written whole
  }
}

}  // namespace signals
