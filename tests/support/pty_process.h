// A program on a pseudo-terminal of 80 x 25 as its controlling terminal and its standard input,
// output and error, the way a Linux BBS runs a door; the test is the terminal's other side. What
// the program draws is read through a CallerTerminal.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/caller_terminal.h"

class PtyProcess {
 public:
  // `argv[0]` is the program's path; `env` entries are NAME=VALUE.
  PtyProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const std::string& workDir);
  ~PtyProcess();  // kills the program if it still runs
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  void Send(const std::string& bytes);
  bool WaitForText(const std::string& text,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));
  void HangUp();  // closes the terminal's other side: the program gets SIGHUP and EIO
  // The exit code (128+N for signal N), or -1 while the program still runs after `timeout`.
  int Wait(std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));
  const CallerTerminal& Screen() const { return screen_; }
  pid_t Pid() const { return pid_; }
  int MasterFd() const { return master_; }  // the terminal's side, for a caller that reads itself

 private:
  void Pump(int waitMs);

  int master_ = -1;
  pid_t pid_ = -1;
  int pidFd_ = -1;  // readable once the program ended, so a wait wakes at its end
  int exitCode_ = -1;
  CallerTerminal screen_;
};
