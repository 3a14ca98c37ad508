// A program running in a real terminal: a detached tmux session of a given size, its screen
// read with capture-pane and its keys sent with send-keys. For end-to-end tests of the sysop's
// terminal view, a telnet client, and the demo. Each session runs on a tmux server of its own
// (-L with a name unique to the session, no configuration file read), so nothing a test does
// touches the user's tmux; the server and every process in the session's pane are ended by
// their PIDs when the session is destroyed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

// What a shell command prints on standard output.
std::string ShellOutput(const std::string& command);

class TmuxSession {
 public:
  // Starts `command` (run by the shell) in a new session; `env` entries are NAME=VALUE.
  TmuxSession(const std::string& command, const std::vector<std::string>& env = {}, int cols = 80,
              int rows = 25);
  ~TmuxSession();  // kills the pane's processes and the server, and waits for them
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  std::string Capture() const;  // the visible screen, one line per row
  // Keys in tmux's send-keys syntax: "Enter", "F10", "PageUp", "M-h", or literal text with -l.
  void SendKeys(const std::vector<std::string>& keys) const;
  void SendText(const std::string& text) const;
  bool WaitFor(const std::string& text,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) const;
  bool Alive() const;  // the command still runs
  const std::string& Name() const { return name_; }
  // What a tmux command on this session's server prints: Tmux("capture-pane -p -t " + Name()).
  std::string Tmux(const std::string& arguments) const;

 private:
  std::string server_;  // the -L socket name
  std::string socketPath_;
  std::string name_;
  pid_t serverPid_ = -1;
  pid_t panePid_ = -1;  // also the pane's process group
};
