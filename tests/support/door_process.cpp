// Spawning the door with its line and collecting what it leaves.
#include "tests/support/door_process.h"

#include <algorithm>

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/support/pidfd.h"

namespace {
std::string TempPath(const char* stem) {
  static int counter = 0;
  // The process id keeps test processes running side by side apart; the counter keeps doors within
  // one process apart.
  return std::string("/tmp/") + stem + "-" + std::to_string(getpid()) + "-" +
         std::to_string(++counter);
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }
}  // namespace

DoorOptions OptionsFor(const BbsFixture& bbs) {
  DoorOptions options;
  options.args = {bbs.node};
  options.env = bbs.Environment();
  options.workDir = bbs.DoorDir();
  return options;
}

DoorProcess::DoorProcess(DoorOptions options) {
  signal(SIGPIPE, SIG_IGN);  // a door that is gone shows as a failed write, not a dead test
  if (options.program.empty()) options.program = VORLIX_BIN;
  dumpPath_ = TempPath("vorlix-dump");

  int pair[2] = {-1, -1};
  const bool ownPair = options.caller && options.callerSide < 0;
  // Close-on-exec keeps the test's end out of the door, so closing it in HangUp really ends the
  // line.
  if (ownPair) socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
  if (ownPair && options.callerBuffer > 0) {
    for (int fd : pair) {
      setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &options.callerBuffer, sizeof options.callerBuffer);
      setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &options.callerBuffer, sizeof options.callerBuffer);
    }
  }
  int errPipe[2];
  if (pipe2(errPipe, O_CLOEXEC) != 0) return;

  std::vector<std::string> env = options.env;
  const char* path = std::getenv("PATH");
  // A PATH given in the options wins; a second one is not added beside it.
  if (std::none_of(env.begin(), env.end(),
                   [](const std::string& e) { return e.starts_with("PATH="); }))
    env.push_back(std::string("PATH=") + (path ? path : "/usr/bin:/bin"));
  env.push_back("VORLIX_SCREEN_DUMP=" + dumpPath_);
  telnet_ = options.telnet;
  emulate_ = options.emulate;
  keepTail_ = options.keepTail;
  // Telnet replaces any callerLine that was set, so the door's side and the coding in Send and
  // Receive agree.
  if (telnet_) options.callerLine = "telnet:3";
  if (options.caller)
    env.push_back("VORLIX_COM" + std::to_string(options.com) + "=" + options.callerLine);
  if (options.utf8) {
    env.push_back("VORLIX_CHARSET=utf8");
    terminal_.ReadUtf8();
  }

  // The wrapper comes first and gets the door as its arguments: {"faketime", "-f", time} is
  // followed by the program and its args.
  std::vector<std::string> argv = options.wrapper;
  argv.push_back(options.program);
  argv.insert(argv.end(), options.args.begin(), options.args.end());

  pid_ = fork();
  if (pid_ == 0) {
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(errPipe[1], 2);
    if (ownPair) dup2(pair[1], 3);
    // The child leaves by _exit, so the test's exit handlers and buffered output do not run twice.
    // 126 tells a bad directory from 127, a failed exec.
    if (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0) _exit(126);
    // These pointers lead into the strings of argv and env, which must stay unchanged until the
    // exec.
    std::vector<char*> cargv, cenv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    // A name with a slash is run as a path; a bare one, such as a wrapper's "faketime", is looked
    // up in PATH.
    if (argv[0].find('/') != std::string::npos) execve(cargv[0], cargv.data(), cenv.data());
    else execvpe(cargv[0], cargv.data(), cenv.data());
    _exit(127);
  }
  // While the test held this write end, the pipe would never reach its end after the door is gone.
  close(errPipe[1]);
  pidFd_ = OpenPidFd(pid_);
  stderrFd_ = errPipe[0];
  SetNonBlocking(stderrFd_);
  if (ownPair) {
    // The door must hold the far end alone, so that its exit closes the line.
    close(pair[1]);
    callerFd_ = pair[0];
  } else if (options.caller) {
    // The descriptor is owned from here on: HangUp or the destructor closes it.
    callerFd_ = options.callerSide;
  }
  if (callerFd_ >= 0) SetNonBlocking(callerFd_);
}

DoorProcess::~DoorProcess() {
  if (Running()) {
    kill(pid_, SIGKILL);
    // Wait also reaps the killed door, so no zombie stays behind.
    Wait(std::chrono::milliseconds(2000));
  }
  for (int fd : {callerFd_, stderrFd_, pidFd_})
    if (fd >= 0) close(fd);
  unlink(dumpPath_.c_str());
}

void DoorProcess::Send(std::string_view data) {
  std::string encoded;
  if (telnet_) {  // IAC doubled, CR as CR NUL
    // For example FF 0D goes out as FF FF 0D 00.
    for (char c : data) {
      encoded += c;
      if (c == '\xFF') encoded += c;
      if (c == '\r') encoded += '\0';
    }
    data = encoded;
  }
  std::string_view bytes = data;
  size_t sent = 0;
  while (sent < bytes.size() && callerFd_ >= 0) {
    ssize_t n = write(callerFd_, bytes.data() + sent, bytes.size() - sent);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      // The line is full. Reading the door's output here lets a door that is itself blocked on
      // writing go on and take input; without it both sides could wait forever.
      Pump(std::chrono::milliseconds(10));
    } else {
      break;
    }
  }
}

bool DoorProcess::WaitUntilTaken(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    // What the door has not read yet still counts against the caller's send queue.
    int unread = 0;
    if (callerFd_ < 0 || ioctl(callerFd_, SIOCOUTQ, &unread) != 0) return false;
    // Only zero is a usable answer: on a Unix socket the count is buffer memory, not the number of
    // bytes sent.
    if (unread == 0) return true;
    if (Clock::now() >= deadline || !Running()) return false;
    Pump(std::chrono::milliseconds(1));
  }
}

void DoorProcess::HangUp() {
  if (callerFd_ >= 0) {
    close(callerFd_);
    // The -1 takes the line out of Pump and ends the loop in Send.
    callerFd_ = -1;
  }
}

bool DoorProcess::Pump(std::chrono::milliseconds wait) {
  pollfd fds[3];
  int n = 0;
  // After StopReading the line is left out, but standard error is still read, so the door does not
  // block there.
  if (callerFd_ >= 0 && reading_) fds[n++] = {callerFd_, POLLIN, 0};
  if (stderrFd_ >= 0) fds[n++] = {stderrFd_, POLLIN, 0};
  // A pidfd stays readable after the end, so once Running has noted the exit it is left out;
  // otherwise each poll would return at once.
  if (pidFd_ >= 0 && !exited_) fds[n++] = {pidFd_, POLLIN, 0};
  if (n == 0) return false;
  poll(fds, static_cast<nfds_t>(n), static_cast<int>(wait.count()));
  char buffer[65536];
  bool readAny = false;
  for (int i = 0; i < n; ++i) {
    // The pidfd only wakes the poll; Running does the reaping.
    if (fds[i].fd == pidFd_ || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
    // End of file and errors do not count as reading, which is what lets Drain stop on a closed
    // line.
    if (got <= 0) continue;
    readAny = true;
    if (fds[i].fd == callerFd_) {
      Receive(std::string_view(buffer, static_cast<size_t>(got)));
    } else {
      stderr_.append(buffer, static_cast<size_t>(got));
    }
  }
  return readAny;
}

void DoorProcess::Drain() {
  while (Pump(std::chrono::milliseconds(0))) {}
}

void DoorProcess::Receive(std::string_view bytes) {
  if (!telnet_) {
    received_.append(bytes);
    if (emulate_) terminal_.Feed(bytes);
    // Cutting at twice the size keeps the moves rare: with keepTail 1000, a store of 2001 bytes
    // drops 1001 and keeps the last 1000.
    if (keepTail_ != 0 && received_.size() > 2 * keepTail_) {
      const size_t drop = received_.size() - keepTail_;
      received_.erase(0, drop);
      dropped_ += drop;
    }
    return;
  }
  wire_.append(bytes);
  std::string data;
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    // The state lives in the object, so a command split between two reads is still decoded whole.
    switch (telnetState_) {
      case Telnet::Data:
        if (b == 255) {
          telnetState_ = Telnet::Iac;
        } else {
          data += c;
          if (c == '\r') telnetState_ = Telnet::Cr;
        }
        break;
      // 0D 00 41 gives 0D 41. An IAC straight after the CR still opens a command.
      case Telnet::Cr:  // CR NUL is a CR
        telnetState_ = Telnet::Data;
        if (b == 255) telnetState_ = Telnet::Iac;
        else if (b != 0) data += c;
        break;
      case Telnet::Iac:
        // A doubled IAC is one data byte FF.
        if (b == 255) {
          data += c;
          telnetState_ = Telnet::Data;
        } else if (b >= 251 && b <= 254) {
          // WILL, WONT, DO and DONT (251 to 254) carry one option byte, which is dropped next: FF
          // FB 01 41 leaves 41.
          telnetState_ = Telnet::Option;
        } else {
          // SB (250) skips everything up to IAC SE (255, 240); any other command is complete with
          // this byte.
          telnetState_ = b == 250 ? Telnet::Sub : Telnet::Data;
        }
        break;
      case Telnet::Option: telnetState_ = Telnet::Data; break;
      case Telnet::Sub:
        if (b == 255) telnetState_ = Telnet::SubIac;
        break;
      case Telnet::SubIac: telnetState_ = b == 240 ? Telnet::Data : Telnet::Sub; break;
    }
  }
  received_ += data;
  if (emulate_) terminal_.Feed(data);
}

bool DoorProcess::WaitFor(const std::function<bool(const CallerTerminal&)>& condition,
                          std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (true) {
    // Checked before the deadline, so a condition that already holds succeeds even with no time
    // left.
    if (condition(terminal_)) return true;
    if (Clock::now() >= deadline) return false;
    Pump(std::chrono::milliseconds(20));
    if (!Running()) {
      // The door may have written its last bytes just before it ended; they are read before the
      // final check.
      Drain();
      return condition(terminal_);
    }
  }
}

bool DoorProcess::WaitForText(std::string_view text, std::chrono::milliseconds timeout) {
  return WaitFor([&](const CallerTerminal& t) { return t.Text().find(text) != std::string::npos; },
                 timeout);
}

bool DoorProcess::WaitForUnread(int bytes, std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    int queued = 0;
    // The bytes are counted while still in the socket, so a Pump that reads the line would take
    // them away.
    if (callerFd_ >= 0 && ioctl(callerFd_, FIONREAD, &queued) == 0 && queued >= bytes) return true;
    if (Clock::now() >= deadline || !Running()) return false;
    Pump(std::chrono::milliseconds(10));
  }
}

bool DoorProcess::WaitForStderr(std::string_view text, std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (stderr_.find(text) == std::string::npos) {
    // Stderr() drains first, so text that came just before the end or the deadline is still found.
    if (Clock::now() >= deadline || !Running()) return Stderr().find(text) != std::string::npos;
    Pump(std::chrono::milliseconds(20));
  }
  return true;
}

bool DoorProcess::Running() {
  if (exited_ || pid_ <= 0) return false;
  int status = 0;
  pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    exited_ = true;
    // The status can be reaped only once, so it is stored here; SIGKILL, signal 9, gives 137.
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
  }
  return true;
}

int DoorProcess::Wait(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (Running()) {
    if (Clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      int status;
      waitpid(pid_, &status, 0);
      exited_ = true;
      // Stored like a real exit code, so a later Wait gives -1 too.
      exitCode_ = -1;
      break;
    }
    Pump(std::chrono::milliseconds(20));
  }
  Drain();
  return exitCode_;
}

void DoorProcess::Signal(int signal) {
  // Running is asked first because a reaped pid may already belong to another process.
  if (Running()) kill(pid_, signal);
}

std::string DoorProcess::Stderr() {
  Drain();
  return stderr_;
}

std::string DoorProcess::ScreenDump() const {
  // The result is empty when the door left no dump.
  std::ifstream in(dumpPath_, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

DoorResult RunDoor(DoorOptions options, std::chrono::milliseconds timeout) {
  DoorProcess door(std::move(options));
  // Waiting comes first, since the dump is read from what the door left at its exit.
  int code = door.Wait(timeout);
  return DoorResult{code, door.Stderr(), door.ScreenDump(), door.CallerBytes()};
}
