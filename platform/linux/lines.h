// The caller's lines on Linux: VORLIX_COM<n> binds COM port n to stdio, fd:N, telnet:N,
// tty:PATH or tcp:HOST:PORT; SIGHUP and SIGTERM drop the carrier, SIGPIPE is ignored.
// VORLIX_CHARSET (cp437, the default, or utf8) is the character set of the caller's output.
// A value that does not name a usable line ends start-up with "VORLIX_COM<n>: reason" on
// standard error and exit code 1.
//
// A bound line stays for the rest of the run: the COM binding table, the simulated UART on its
// port and the idle point all hold it. Its teardown is the step at the end of the run that
// drains what it still has to send and puts its descriptors' modes back; it is never freed
// before the process ends, so there is no reset that could leave them holding a freed line.
#pragma once

#include <string>

namespace linux_lines {

struct Binding {
  enum class Kind { kStdio, kFd, kTelnet, kTty, kTcp };
  Kind kind = Kind::kStdio;
  int fd = -1;       // fd:N, telnet:N
  std::string path;  // tty:PATH
  std::string host;  // tcp:HOST:PORT
  std::string port;
};

// Reads one VORLIX_COM<n> value; false with the reason in `error` when it is malformed.
bool ParseBinding(const std::string& value, Binding& binding, std::string& error);

void BindFromEnvironment();

}  // namespace linux_lines
