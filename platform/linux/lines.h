// The caller's lines on Linux: VORLIX_COM<n> binds COM port n to stdio, fd:N, telnet:N,
// tty:PATH or tcp:HOST:PORT; SIGHUP and SIGTERM drop the carrier, SIGPIPE is ignored.
#pragma once

namespace linux_lines {

void BindFromEnvironment();

}  // namespace linux_lines
