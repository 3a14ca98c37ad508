// The signal handlers: a flag for hang-up, restore steps for fatal signals.
#include "platform/linux/signals.h"

#include <signal.h>

#include <initializer_list>

namespace signals {

namespace {

volatile sig_atomic_t hangup = 0;
bool installed = false;

constexpr int kMaxSteps = 8;
void (*steps[kMaxSteps])() = {};
volatile sig_atomic_t stepCount = 0;

constexpr int kFatalSignals[] = {SIGINT, SIGQUIT, SIGILL, SIGABRT, SIGBUS, SIGFPE, SIGSEGV};
struct sigaction previous[NSIG];  // what handled each fatal signal before us

void OnHangup(int) { hangup = 1; }

void OnFatal(int signal, siginfo_t* info, void*) {
  for (int i = stepCount - 1; i >= 0; --i) steps[i]();
  sigaction(signal, &previous[signal], nullptr);
  // A fault raised by the kernel comes again when the instruction reruns, now to the previous
  // handler; a sent signal is sent again.
  bool fault = signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE;
  if (!fault || info == nullptr || info->si_code <= 0) raise(signal);
}

}  // namespace

void Install(bool hangupDropsCarrier) {
  if (installed) return;
  installed = true;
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
  for (int signal : kFatalSignals) sigaction(signal, &fatal, &previous[signal]);

  action.sa_handler = OnHangup;
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGHUP, SIGTERM}) {
    sigaction(signal, hangupDropsCarrier ? &action : &fatal, &previous[signal]);
  }
}

bool HangupReceived() { return hangup != 0; }
const volatile std::sig_atomic_t* HangupFlag() { return &hangup; }

void AtFatalSignal(void (*step)()) {
  if (stepCount < kMaxSteps) {
    steps[stepCount] = step;
    stepCount = stepCount + 1;
  }
}

}  // namespace signals
