// The program's run-time services: command line, environment, the exit chain that runs on every
// end of the program (run-time errors included), and the run-time error report
// "Runtime error N at PLACE." with exit code N.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace runtime {

// The exit chain. An exit procedure saves the value it finds here when it links itself in and
// puts it back when it runs, so the procedures run last-in first-out.
using ExitProcedure = void (*)();
extern ExitProcedure& ExitProc;

void SetCommandLine(int argc, char** argv);
int ParamCount();                      // arguments after the program name
std::string ParamStr(int index);       // 1-based; empty beyond ParamCount()
std::string GetEnv(const char* name);  // empty when unset

// Ends the program: runs the exit chain, then the platform's own clean-up (terminal restored,
// lines flushed and restored, screen dump written), then leaves with `code`.
[[noreturn]] void Halt(int code);

// "Runtime error N at PLACE." on the local console (and standard error), then Halt(N).
// PLACE names the operation, "module.Function".
[[noreturn]] void RunError(int code, const char* place);

// A message that ends the program before the session runs also goes to standard error, unless
// standard error is the caller's line; the console side is the caller's business.
void LogMessage(std::string_view text);
void SetStderrIsCallerLine(bool isCallerLine);

// The host asked the program to end (SIGHUP or SIGTERM): what waits looks here.
bool HangupRequested();

// The platform's clean-up steps after the exit chain, in registration order reversed. A step
// registered again stays once, where it was first registered.
void AtPlatformExit(void (*step)());

// Tests replace the process exit: the handler must not return (it may throw).
using HaltHandler = void (*)(int code);
void SetHaltHandler(HaltHandler handler);

// The run-time state as the program starts it: no command line, an empty exit chain, the real
// process exit, standard error not the caller's line. The platform steps stay: each is the
// teardown of a module that registered it for the end of the run (registering it again keeps
// it once). Not from inside Halt.
void Reset();

}  // namespace runtime
