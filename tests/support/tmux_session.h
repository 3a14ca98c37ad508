// A program running in a real terminal: a detached tmux session of a given size, its screen
// read with capture-pane and its keys sent with send-keys. For end-to-end tests of the sysop's
// terminal view, a telnet client, and the demo.
#pragma once

#include <chrono>
#include <string>
#include <vector>

// What a shell command prints on standard output.
std::string ShellOutput(const std::string& command);

class TmuxSession {
 public:
  // Starts `command` (run by the shell) in a new session; `env` entries are NAME=VALUE.
  TmuxSession(const std::string& command, const std::vector<std::string>& env = {}, int cols = 80, int rows = 25);
  ~TmuxSession();  // kills the session
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  std::string Capture() const;  // the visible screen, one line per row
  // Keys in tmux's send-keys syntax: "Enter", "F10", "PageUp", "M-h", or literal text with -l.
  void SendKeys(const std::vector<std::string>& keys) const;
  void SendText(const std::string& text) const;
  bool WaitFor(const std::string& text, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) const;
  bool Alive() const;  // the command still runs
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
};
