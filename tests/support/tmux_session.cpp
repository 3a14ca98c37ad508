// Driving tmux through its command line.
#include "tests/support/tmux_session.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {
std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

int counter = 0;
}  // namespace

std::string ShellOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  pclose(pipe);
  return out;
}

TmuxSession::TmuxSession(const std::string& command, const std::vector<std::string>& env, int cols, int rows) {
  name_ = "vorlix-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  std::string prefix;
  for (const std::string& e : env) prefix += "export " + Quote(e) + "; ";
  std::string full = "tmux new-session -d -s " + name_ + " -x " + std::to_string(cols) + " -y " +
                     std::to_string(rows) + " " + Quote(prefix + command) + " 2>&1";
  ShellOutput("tmux set-option -g default-terminal xterm-256color 2>/dev/null");
  ShellOutput(full);
  ShellOutput("tmux set-option -t " + name_ + " remain-on-exit on 2>/dev/null");
}

TmuxSession::~TmuxSession() { ShellOutput("tmux kill-session -t " + name_ + " 2>/dev/null"); }

std::string TmuxSession::Capture() const { return ShellOutput("tmux capture-pane -p -t " + name_ + " 2>/dev/null"); }

void TmuxSession::SendKeys(const std::vector<std::string>& keys) const {
  std::string command = "tmux send-keys -t " + name_;
  for (const std::string& k : keys) command += " " + Quote(k);
  ShellOutput(command);
}

void TmuxSession::SendText(const std::string& text) const {
  ShellOutput("tmux send-keys -l -t " + name_ + " " + Quote(text));
}

bool TmuxSession::WaitFor(const std::string& text, std::chrono::milliseconds timeout) const {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (Capture().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return Capture().find(text) != std::string::npos;
}

bool TmuxSession::Alive() const {
  return ShellOutput("tmux display-message -p -t " + name_ + " '#{pane_dead}' 2>/dev/null").rfind("0", 0) == 0;
}
