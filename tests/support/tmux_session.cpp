// Driving tmux through its command line, one private server per session.
#include "tests/support/tmux_session.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace {
std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

int counter = 0;

// Waits until no process answers to `target` (a PID, or a process group as -PGID), reaping
// those that are this process's children. Processes this wait is for have been sent SIGKILL
// or told to exit, so the deadline is only a guard against a hung test.
void WaitGone(pid_t target) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    while (waitpid(target, nullptr, WNOHANG) > 0) {}
    if (kill(target, 0) != 0 && errno == ESRCH) return;
    if (std::chrono::steady_clock::now() > deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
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

TmuxSession::TmuxSession(const std::string& command, const std::vector<std::string>& env, int cols,
                         int rows) {
  name_ = "vorlix-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  server_ = name_;
  std::string prefix;
  for (const std::string& e : env) prefix += "export " + Quote(e) + "; ";
  // The pane stays after its command ends, so a test can still read the last screen.
  Tmux(
      "start-server \\; set-option -g default-terminal xterm-256color \\; set-option -g "
      "remain-on-exit on \\; "
      "new-session -d -s " +
      name_ + " -x " + std::to_string(cols) + " -y " + std::to_string(rows) + " " +
      Quote(prefix + command));
  std::istringstream ids(
      Tmux("display-message -p -t " + name_ + " '#{pid} #{pane_pid} #{socket_path}'"));
  ids >> serverPid_ >> panePid_ >> socketPath_;
}

TmuxSession::~TmuxSession() {
  if (panePid_ > 0) kill(-panePid_, SIGKILL);  // the pane's command and all it started
  Tmux("kill-server");
  if (serverPid_ > 0) WaitGone(serverPid_);
  if (panePid_ > 0) WaitGone(-panePid_);
  if (!socketPath_.empty()) unlink(socketPath_.c_str());
}

std::string TmuxSession::Tmux(const std::string& arguments) const {
  return ShellOutput("tmux -L " + server_ + " -f /dev/null " + arguments + " 2>/dev/null");
}

std::string TmuxSession::Capture() const { return Tmux("capture-pane -p -t " + name_); }

void TmuxSession::SendKeys(const std::vector<std::string>& keys) const {
  std::string command = "send-keys -t " + name_;
  for (const std::string& k : keys) command += " " + Quote(k);
  Tmux(command);
}

void TmuxSession::SendText(const std::string& text) const {
  Tmux("send-keys -l -t " + name_ + " " + Quote(text));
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
  return Tmux("display-message -p -t " + name_ + " '#{pane_dead}'").rfind("0", 0) == 0;
}
