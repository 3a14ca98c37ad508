// The exit chain, Halt and the run-time error report.
#include "platform/runtime.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/console.h"

namespace runtime {

// Ends the program in stages: RunError reports and calls Halt, which runs the exit chain, then the
// platform steps, then leaves the process. The command line is shared state too, and reads as
// empty until SetCommandLine stores it.
ExitProcedure ExitProc = nullptr;

namespace {
int argCount = 0;
char** argValues = nullptr;
std::vector<void (*)()> platformSteps;
HaltHandler haltHandler = nullptr;
bool halting = false;

void RunExitChain() {
  while (ExitProc != nullptr) {
    ExitProcedure next = ExitProc;
    // Cleared before the call, so the loop goes on only if the procedure puts its saved
    // predecessor back: with B linked over A, B runs and restores A, then A runs and restores
    // null.
    ExitProc = nullptr;
    next();
  }
}

void RunPlatformSteps() {
  while (!platformSteps.empty()) {
    auto step = platformSteps.back();
    // Popped before it runs, so a step registered meanwhile is not lost but runs next.
    platformSteps.pop_back();
    step();
  }
}
}  // namespace

void SetCommandLine(int argc, char** argv) {
  argCount = argc;
  argValues = argv;
}

// An argc of 3 gives 2; an argc of 0 gives 0, not -1.
int ParamCount() { return argCount > 0 ? argCount - 1 : 0; }

std::string ParamStr(int index) {
  if (index < 0 || index >= argCount || argValues == nullptr) return {};
  return argValues[index];
}

std::string GetEnv(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

void AtPlatformExit(void (*step)()) { platformSteps.push_back(step); }

void SetHaltHandler(HaltHandler handler) { haltHandler = handler; }

void Halt(int code) {
  if (haltHandler != nullptr) {
    RunExitChain();
    haltHandler(code);
  }
  if (!halting) {  // an error inside an exit procedure must not loop
    halting = true;
    RunExitChain();
    RunPlatformSteps();
  }
  // _Exit runs no atexit handlers or static destructors and need not flush stdio, so buffered
  // output is pushed out here.
  std::fflush(nullptr);
  std::_Exit(code);
}

void RunError(int code, const char* place) {
  std::string text = "Runtime error " + std::to_string(code) + " at " + place + ".";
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
