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

ExitProcedure ExitProc = nullptr;

namespace {
int argCount = 0;
char** argValues = nullptr;
std::vector<void (*)()> platformSteps;
HaltHandler haltHandler = nullptr;
int haltDepth = 0;                  // Halt calls in progress: more than one while an exit step fails
std::vector<ExitProcedure> ranExit;  // exit procedures already run in this Halt

// Runs each procedure once: one that fails and ends the program again, or links itself in again,
// cannot make the chain run forever.
void RunExitChain() {
  while (ExitProc != nullptr) {
    ExitProcedure next = ExitProc;
    ExitProc = nullptr;
    if (std::find(ranExit.begin(), ranExit.end(), next) != ranExit.end()) continue;
    ranExit.push_back(next);
    next();
  }
}

void RunPlatformSteps() {
  while (!platformSteps.empty()) {
    auto step = platformSteps.back();
    platformSteps.pop_back();
    step();
  }
}

struct HaltScope {
  HaltScope() {
    if (haltDepth++ == 0) ranExit.clear();
  }
  ~HaltScope() { --haltDepth; }
  HaltScope(const HaltScope&) = delete;
  HaltScope& operator=(const HaltScope&) = delete;
};
}  // namespace

void SetCommandLine(int argc, char** argv) {
  argCount = argc;
  argValues = argv;
}

int ParamCount() { return argCount > 0 ? argCount - 1 : 0; }

std::string ParamStr(int index) {
  if (index < 0 || index >= argCount || argValues == nullptr) return {};
  return argValues[index];
}

std::string GetEnv(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

bool HangupRequested() { return signals::HangupReceived(); }

void AtPlatformExit(void (*step)()) { platformSteps.push_back(step); }

void SetHaltHandler(HaltHandler handler) { haltHandler = handler; }

void Halt(int code) {
  HaltScope scope;
  hw::DeliverInterrupts();  // output already handed to a driver goes on to its line first
  RunExitChain();
  if (haltHandler != nullptr) haltHandler(code);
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

namespace {
bool stderrIsCallerLine = false;
}

void SetStderrIsCallerLine(bool isCallerLine) { stderrIsCallerLine = isCallerLine; }

void LogMessage(std::string_view text) {
  if (stderrIsCallerLine) return;
  std::string out(text);
  out += '\n';
  ssize_t ignored = write(STDERR_FILENO, out.data(), out.size());
  (void)ignored;
}

}  // namespace runtime
