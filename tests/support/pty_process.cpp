// Forking a program onto a fresh pseudo-terminal.
#include "tests/support/pty_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/pidfd.h"

using Clock = std::chrono::steady_clock;

// Runs a program on one side of a pseudo-terminal while the test holds the other. The constructor
// forks; the child takes the slave as its controlling terminal and standard streams and then
// executes the program, exiting with 126 when chdir fails and 127 when execve does. Output reaches
// screen_ only through Pump, which Send, WaitForText and Wait call in their loops, so the program
// is drained while the test waits. Wait reaps the child once and keeps the exit code for later
// calls.
PtyProcess::PtyProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       const std::string& workDir) {
  int slave = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) return;
  std::vector<std::string> args = argv, environment = env;
  pid_ = fork();
  if (pid_ == 0) {
    // TIOCSCTTY needs a session leader without a controlling terminal, which setsid makes of the
    // forked child.
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    for (int fd = 0; fd < 3; ++fd) dup2(slave, fd);
    close_range(3, ~0U, 0);
    if (chdir(workDir.c_str()) != 0) _exit(126);
    std::vector<char*> cargv, cenv;
    for (std::string& a : args) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (std::string& e : environment) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    execve(cargv[0], cargv.data(), cenv.data());
    _exit(127);
  }
  close(slave);
  // Pump reads until nothing is left, so a blocking master would hang it on the last read.
  fcntl(master_, F_SETFL, O_NONBLOCK);
  pidFd_ = OpenPidFd(pid_);
}

PtyProcess::~PtyProcess() {
  // A program still running is asked to end first (a launcher passes SIGTERM on to its door),
  // then killed.
  if (Wait(std::chrono::milliseconds(0)) == -1 && pid_ > 0) {
    kill(pid_, SIGTERM);
    if (Wait(std::chrono::milliseconds(5000)) == -1) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  HangUp();
  if (pidFd_ >= 0) close(pidFd_);
}

void PtyProcess::Send(const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size() && master_ >= 0) {
    ssize_t n = write(master_, bytes.data() + sent, bytes.size() - sent);
    // On EAGAIN the loop falls through to Pump, which drains output for up to 10 ms, so a program
    // stuck on writing can get back to reading its input.
    if (n > 0) sent += static_cast<size_t>(n);
    else if (n < 0 && errno != EAGAIN && errno != EINTR) break;
    else Pump(10);
  }
}

bool PtyProcess::WaitForText(const std::string& text, std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (screen_.Text().find(text) == std::string::npos) {
    if (Clock::now() >= deadline) return false;
    Pump(20);
  }
  return true;
}

void PtyProcess::HangUp() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

int PtyProcess::Wait(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return exitCode_;
  auto deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // Once reaped, the PID may be given to another process, so it is dropped at once and the
      // destructor cannot signal it.
      pid_ = -1;
      Pump(0);
      // A program ended by SIGTERM, signal 15, gives 128 + 15 = 143.
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return exitCode_;
    }
    if (Clock::now() >= deadline) return -1;
    Pump(10);
  }
}

void PtyProcess::Pump(int waitMs) {
  pollfd fds[2];
  nfds_t n = 0;
  if (master_ >= 0) fds[n++] = {master_, POLLIN, 0};
  if (pidFd_ >= 0 && pid_ > 0) fds[n++] = {pidFd_, POLLIN, 0};
  poll(fds, n, waitMs);
  if (master_ < 0) return;
  char buffer[65536];
  ssize_t got;
  while ((got = read(master_, buffer, sizeof buffer)) > 0)
    screen_.Feed(std::string_view(buffer, static_cast<size_t>(got)));
}
