// The door as a child process.
#include "tools/launch/door_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Shared between RunDoor and the signal handler, hence the type: the pid while a door runs, 0 when
// there is none to signal.
volatile sig_atomic_t doorPid = 0;
volatile sig_atomic_t pendingSignal = 0;

void PassOn(int signal) {
  if (doorPid > 0) kill(doorPid, signal);
  else pendingSignal = signal;
}

}  // namespace

void PassSignalsToDoor() {
  struct sigaction action {};
  action.sa_handler = PassOn;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a wait in the launcher sees the signal
  sigaction(SIGHUP, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int PendingSignal() { return pendingSignal; }

namespace {

// In the child between fork and exec: the launcher's death ends the door as a lost carrier
// does (and a launcher already gone by now ends it at once); the node's lock goes with the door.
void TieToLauncher(pid_t launcher, int lockFd) {
  prctl(PR_SET_PDEATHSIG, SIGHUP);
  if (getppid() != launcher) _exit(128 + SIGHUP);
  if (lockFd >= 0) fcntl(lockFd, F_SETFD, 0);
}

}  // namespace

DoorEnd RunDoor(const std::string& program, const std::vector<std::string>& args,
                const std::vector<std::string>& environment, const std::string& workDir, int lockFd,
                const std::function<void(std::string_view)>& onStderrLine) {
  DoorEnd end;
  int errPipe[2];
  if (pipe2(errPipe, O_CLOEXEC) != 0) {
    end.problem = std::string("cannot make a pipe for the door: ") + std::strerror(errno);
    return end;
  }
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = environment;
  std::vector<char*> cargv, cenv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  for (std::string& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);

  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGHUP);
  sigaddset(&block, SIGTERM);
  sigprocmask(SIG_BLOCK, &block, &old);
  const pid_t launcher = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    TieToLauncher(launcher, lockFd);
    signal(SIGHUP, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    dup2(errPipe[1], STDERR_FILENO);
    if (chdir(workDir.c_str()) != 0) _exit(126);
    execve(cargv[0], cargv.data(), cenv.data());
    const std::string text = program + ": cannot start the door: " + std::strerror(errno) + "\n";
    ssize_t ignored = write(STDERR_FILENO, text.data(), text.size());
    (void)ignored;
    _exit(127);
  }
  if (pid > 0) doorPid = pid;
  const int early = pendingSignal;
  sigprocmask(SIG_SETMASK, &old, nullptr);
  close(errPipe[1]);
  if (pid < 0) {
    close(errPipe[0]);
    end.problem = std::string("cannot start the door: ") + std::strerror(errno);
    return end;
  }
  end.started = true;
  if (early != 0) kill(pid, early);

  // The door's standard error, line by line, until the door and its children have let go of it.
  std::string pending;
  char buffer[4096];
  for (;;) {
    ssize_t got = read(errPipe[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    pending.append(buffer, static_cast<size_t>(got));
    for (size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1))
      if (nl > 0) onStderrLine(std::string_view(pending).substr(0, nl));
  }
  if (!pending.empty()) onStderrLine(pending);
  close(errPipe[0]);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  doorPid = 0;
  end.signalled = WIFSIGNALED(status);
  end.code = end.signalled ? WTERMSIG(status) : WEXITSTATUS(status);
  return end;
}
