// The exit chain, Halt and the run-time error report.
#include "platform/runtime.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/hardware.h"
#include "platform/linux/signals.h"

namespace runtime {

namespace {
// The run-time state. Reset() puts back all of it but the platform steps: each of those is
// the teardown its module registered, once, for the end of the run.
struct State {
  ExitProcedure exitProc = nullptr;
  int argCount = 0;
  char** argValues = nullptr;
  std::vector<void (*)()> platformSteps;
  HaltHandler haltHandler = nullptr;
  int haltDepth = 0;  // Halt calls in progress: more than one while an exit step fails
  std::vector<ExitProcedure> ranExit;  // exit procedures already run in this Halt
  bool stderrIsCallerLine = false;
};
State state;

// Runs each procedure once: one that fails and ends the program again, or links itself in again,
// cannot make the chain run forever.
void RunExitChain() {
  while (state.exitProc != nullptr) {
    ExitProcedure next = state.exitProc;
    state.exitProc = nullptr;
    if (std::find(state.ranExit.begin(), state.ranExit.end(), next) != state.ranExit.end())
      continue;
    state.ranExit.push_back(next);
    next();
  }
}

void RunPlatformSteps() {
  while (!state.platformSteps.empty()) {
    auto step = state.platformSteps.back();
    state.platformSteps.pop_back();
    step();
  }
}

struct HaltScope {
  HaltScope() {
    if (state.haltDepth++ == 0) state.ranExit.clear();
  }
  ~HaltScope() { --state.haltDepth; }
  HaltScope(const HaltScope&) = delete;
  HaltScope& operator=(const HaltScope&) = delete;
};
}  // namespace

ExitProcedure& ExitProc = state.exitProc;

void SetCommandLine(int argc, char** argv) {
  state.argCount = argc;
  state.argValues = argv;
}

int ParamCount() { return state.argCount > 0 ? state.argCount - 1 : 0; }

std::string ParamStr(int index) {
  if (index < 0 || index >= state.argCount || state.argValues == nullptr) return {};
  return state.argValues[index];
}

std::string GetEnv(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

bool HangupRequested() { return signals::HangupReceived(); }

void AtPlatformExit(void (*step)()) {
  auto& steps = state.platformSteps;
  if (std::find(steps.begin(), steps.end(), step) == steps.end()) steps.push_back(step);
}

void SetHaltHandler(HaltHandler handler) { state.haltHandler = handler; }

void Reset() {
  std::vector<void (*)()> steps = std::move(state.platformSteps);
  state = State{};
  state.platformSteps = std::move(steps);
}

void Halt(int code) {
  HaltScope scope;
  hw::DeliverInterrupts();  // output already handed to a driver goes on to its line first
  RunExitChain();
  if (state.haltHandler != nullptr) state.haltHandler(code);
  RunPlatformSteps();  // a failing step ends the program again, which runs the steps left
  std::fflush(nullptr);
  std::_Exit(code);
}

void RunError(int code, const char* place) {
  std::string text = "Runtime error " + std::to_string(code) + " at " + (place ? place : "?") + ".";
  console::Write(text);
  console::WriteLn();
  LogMessage(text);
  Halt(code);
}

void SetStderrIsCallerLine(bool isCallerLine) { state.stderrIsCallerLine = isCallerLine; }

void LogMessage(std::string_view text) {
  if (state.stderrIsCallerLine) return;
  std::string out(text);
  out += '\n';
  ssize_t ignored = write(STDERR_FILENO, out.data(), out.size());
  (void)ignored;
}

}  // namespace runtime
