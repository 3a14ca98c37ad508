// The ZMODEM transfer: the line opened as it is (raw and non-blocking for the transfer, put
// back after), sz started, and one poll loop that carries bytes both ways with backpressure.
#include "tools/launch/zmodem.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>

#include "platform/linux/telnet_codec.h"
#include "tools/launch/door_run.h"
#include "tools/launch/sz_report.h"

namespace {

constexpr uint8_t kCancel = 0x18;  // Ctrl-X
constexpr int kCancelRun = 5;      // Ctrl-X in a row that cancel a transfer
// What a sender sends to make a receiver give up: eight Ctrl-X, then backspaces over them.
constexpr char kAbort[] = "\x18\x18\x18\x18\x18\x18\x18\x18\b\b\b\b\b\b\b\b\b\b";

// The caller's line for the transfer, with what it was before, put back when it closes.
class CallerLine {
 public:
  ~CallerLine() {
    for (const Saved& s : saved_) {
      if (s.haveTermios) tcsetattr(s.fd, TCSADRAIN, &s.mode);
      if (s.flags >= 0) fcntl(s.fd, F_SETFL, s.flags);
    }
    if (opened_) close(in);
  }
  std::string Open(const std::string& line) {
    telnet = line.starts_with("telnet:");
    if (line == "stdio") {
      in = STDIN_FILENO, out = STDOUT_FILENO;
    } else if (line.starts_with("tty:")) {
      in = out = open(line.c_str() + 4, O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (in < 0)
        return line.substr(4) + ": cannot open the caller's line: " + std::strerror(errno);
      opened_ = true;
    } else {
      const std::string number = line.substr(line.find(':') + 1);
      int fd = -1;
      auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), fd);
      if (error != std::errc() || end != number.data() + number.size() || fcntl(fd, F_GETFD) < 0)
        return "the caller's line " + line + " is no open descriptor";
      in = out = fd;
    }
    Prepare(in);
    if (out != in) Prepare(out);
    return "";
  }
  int in = -1, out = -1;
  bool telnet = false;

 private:
  struct Saved {
    int fd;
    int flags;
    bool haveTermios;
    struct termios mode;
  };
  void Prepare(int fd) {
    Saved s{fd, fcntl(fd, F_GETFL), false, {}};
    if (isatty(fd) && tcgetattr(fd, &s.mode) == 0) {
      s.haveTermios = true;
      struct termios raw = s.mode;
      cfmakeraw(&raw);
      tcsetattr(fd, TCSADRAIN, &raw);
    }
    if (s.flags >= 0) fcntl(fd, F_SETFL, s.flags | O_NONBLOCK);
    saved_.push_back(s);
  }
  std::vector<Saved> saved_;
  bool opened_ = false;
};

struct Sz {
  pid_t pid = -1;
  int data = -1;      // its standard input and output
  int messages = -1;  // its standard error
};

std::optional<Sz> StartSz(const std::string& program, const std::vector<std::string>& paths,
                          std::string& problem) {
  int pair[2], errPipe[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0 ||
      pipe2(errPipe, O_CLOEXEC) != 0) {
    problem = std::string("cannot make the pipes for sz: ") + std::strerror(errno);
    return std::nullopt;
  }
  std::vector<std::string> argv = {program, "-v"};
  argv.insert(argv.end(), paths.begin(), paths.end());
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  const pid_t launcher = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // sz goes with the launcher, and holds nothing of it but its own pipes: not the caller's line.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != launcher) _exit(127);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s : {SIGPIPE, SIGHUP, SIGTERM}) signal(s, SIG_DFL);
    dup2(pair[1], STDIN_FILENO);
    dup2(pair[1], STDOUT_FILENO);
    dup2(errPipe[1], STDERR_FILENO);
    close_range(3, ~0U, 0);
    execvp(cargv[0], cargv.data());
    _exit(127);
  }
  close(pair[1]);
  close(errPipe[1]);
  if (pid < 0) {
    problem = std::string("cannot start sz: ") + std::strerror(errno);
    close(pair[0]);
    close(errPipe[0]);
    return std::nullopt;
  }
  fcntl(pair[0], F_SETFL, O_NONBLOCK);
  fcntl(errPipe[0], F_SETFL, O_NONBLOCK);
  return Sz{pid, pair[0], errPipe[0]};
}

// Writes what it can of `pending` to `fd`; false when the descriptor is gone.
bool Flush(int fd, std::vector<uint8_t>& pending) {
  size_t done = 0;
  while (done < pending.size()) {
    const ssize_t wrote = write(fd, pending.data() + done, pending.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0 && errno != EAGAIN) return false;
    if (wrote <= 0) break;
    done += static_cast<size_t>(wrote);
  }
  pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(done));
  return true;
}

// Reads once into `buffer`: the count, 0 at the end, -1 when nothing is there yet.
ssize_t ReadSome(int fd, uint8_t* buffer, size_t size) {
  const ssize_t got = read(fd, buffer, size);
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return -1;
  return got < 0 ? 0 : got;
}

// Carries bytes between sz and the caller until sz ends or the transfer is cut short.
class Relay {
 public:
  // `first` goes to the caller before anything of sz's.
  Relay(CallerLine& line, Sz& sz, const std::string& first)
      : line_(line), sz_(sz), toCaller_(first.begin(), first.end()) {
    if (line_.telnet) codec_.Resume();
  }
  TransferEnd Run(std::chrono::steady_clock::time_point deadline, std::string& messages);

 private:
  // One read from the caller; nullopt while the transfer goes on.
  std::optional<TransferEnd> FromCaller() {
    uint8_t buffer[4096];
    const ssize_t got = ReadSome(line_.in, buffer, sizeof buffer);
    if (got == 0) return TransferEnd::HungUp;
    if (got < 0) return std::nullopt;
    std::vector<uint8_t> replies;
    const size_t before = toSz_.size();
    if (line_.telnet) codec_.Decode(buffer, static_cast<size_t>(got), toSz_, replies);
    else toSz_.insert(toSz_.end(), buffer, buffer + got);
    toCaller_.insert(toCaller_.end(), replies.begin(), replies.end());
    for (size_t i = before; i < toSz_.size(); ++i)
      cancels_ = toSz_[i] == kCancel ? cancels_ + 1 : 0;
    if (cancels_ >= kCancelRun) return TransferEnd::Cancelled;
    return std::nullopt;
  }
  // One read from sz; false at its end. On telnet, the runs between bytes the codec changes
  // (IAC, and CR without BINARY) are copied whole.
  bool FromSz() {
    uint8_t buffer[65536];
    const ssize_t got = ReadSome(sz_.data, buffer, sizeof buffer);
    if (got == 0) return false;
    if (got < 0) return true;
    const uint8_t* at = buffer;
    const uint8_t* const end = buffer + got;
    while (at < end) {
      const uint8_t* special = at;
      while (special < end && *special != telnet::kIac && *special != '\r') ++special;
      if (!line_.telnet) special = end;
      toCaller_.insert(toCaller_.end(), at, special);
      if (special == end) break;
      uint8_t encoded[telnet::kMaxEncoded];
      const size_t n = codec_.Encode(*special, encoded);
      toCaller_.insert(toCaller_.end(), encoded, encoded + n);
      at = special + 1;
    }
    return true;
  }

  CallerLine& line_;
  Sz& sz_;
  telnet::Codec codec_;
  std::vector<uint8_t> toCaller_, toSz_;
  int cancels_ = 0;
};

TransferEnd Relay::Run(std::chrono::steady_clock::time_point deadline, std::string& messages) {
  sigset_t block, old, waiting;
  sigemptyset(&block);
  sigaddset(&block, SIGHUP);
  sigaddset(&block, SIGTERM);
  sigprocmask(SIG_BLOCK, &block, &old);
  waiting = old;
  sigdelset(&waiting, SIGHUP);
  sigdelset(&waiting, SIGTERM);
  bool szOpen = true;
  TransferEnd end = TransferEnd::Done;
  while (szOpen || !toCaller_.empty()) {
    if (PendingSignal() != 0) {
      end = TransferEnd::HungUp;
      break;
    }
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) {
      end = TransferEnd::TimeUp;
      break;
    }
    enum { kCallerIn, kCallerOut, kSzData, kSzMessages };
    pollfd p[4] = {
        {toSz_.empty() ? line_.in : -1, POLLIN, 0},
        {toCaller_.empty() ? -1 : line_.out, POLLOUT, 0},
        {szOpen ? sz_.data : -1,
         static_cast<short>((toCaller_.empty() ? POLLIN : 0) | (toSz_.empty() ? 0 : POLLOUT)), 0},
        {sz_.messages, POLLIN, 0}};
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec timeout = {static_cast<time_t>(ns / 1000000000),
                              static_cast<long>(ns % 1000000000)};
    if (ppoll(p, 4, &timeout, &waiting) < 0) continue;  // a signal: seen at the top
    if (p[kCallerIn].revents != 0)
      if (std::optional<TransferEnd> stop = FromCaller()) {
        end = *stop;
        break;
      }
    if (p[kCallerOut].revents != 0 && !Flush(line_.out, toCaller_)) {
      end = TransferEnd::HungUp;
      break;
    }
    if ((p[kSzData].revents & POLLOUT) != 0 && !Flush(sz_.data, toSz_)) toSz_.clear();
    if ((p[kSzData].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !FromSz()) szOpen = false;
    if (p[kSzMessages].revents != 0) {
      char text[4096];
      const ssize_t got = ReadSome(sz_.messages, reinterpret_cast<uint8_t*>(text), sizeof text);
      if (got > 0) messages.append(text, static_cast<size_t>(got));
      if (got == 0) close(sz_.messages), sz_.messages = -1;
    }
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  // sz had already closed its side, done: a caller who leaves then has not cut anything short.
  if (end == TransferEnd::HungUp && !szOpen) end = TransferEnd::Done;
  return end;
}

// sz's last messages, once it has ended: its standard error to the end.
void DrainMessages(Sz& sz, std::string& messages) {
  if (sz.messages < 0) return;
  fcntl(sz.messages, F_SETFL, 0);
  char text[4096];
  ssize_t got;
  while ((got = read(sz.messages, text, sizeof text)) > 0 || (got < 0 && errno == EINTR))
    if (got > 0) messages.append(text, static_cast<size_t>(got));
  close(sz.messages);
}

}  // namespace

TransferResult SendByZmodem(const std::string& sz, const std::string& line,
                            const std::vector<std::string>& paths,
                            std::chrono::steady_clock::time_point deadline) {
  TransferResult result;
  result.sent.assign(paths.size(), false);
  CallerLine caller;
  if (std::string problem = caller.Open(line); !problem.empty()) {
    result.problem = problem;
    return result;
  }
  uintmax_t bytes = 0;
  for (const std::string& path : paths) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) bytes += static_cast<uintmax_t>(st.st_size);
  }
  std::optional<Sz> started = StartSz(sz, paths, result.problem);
  if (!started) return result;
  Sz& child = *started;
  Relay relay(caller, child, "\r\n" + TransferAnnouncement(paths.size(), bytes) + "\r\n");
  std::string messages;
  result.end = relay.Run(deadline, messages);
  if (result.end != TransferEnd::Done) {
    kill(child.pid, SIGKILL);
    if (result.end != TransferEnd::HungUp) {
      std::vector<uint8_t> abort(kAbort, kAbort + sizeof kAbort - 1);
      Flush(caller.out, abort);
    }
  }
  close(child.data);
  int status = 0;
  while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {}
  DrainMessages(child, messages);
  const bool ok = result.end == TransferEnd::Done && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (result.end == TransferEnd::Done && WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    result.end = TransferEnd::Failed;
    result.problem = sz + ": cannot start sz";
  }
  result.sent = FilesSent(messages, paths, ok);
  return result;
}

std::string TransferText(const TransferResult& result, const std::vector<std::string>& paths) {
  std::string sent, notSent;
  for (size_t i = 0; i < paths.size(); ++i) {
    std::string& list = result.sent[i] ? sent : notSent;
    list += (list.empty() ? "" : ", ") + paths[i];
  }
  static const char* const kEnds[] = {"", "the caller cancelled", "the caller hung up",
                                      "the caller's time ran out", "the transfer failed"};
  std::string text = sent.empty() ? "sent nothing" : "sent " + sent;
  if (!notSent.empty()) text += "; not sent " + notSent;
  const char* why = kEnds[static_cast<int>(result.end)];
  if (*why != '\0')
    text += std::string(" (") + why + (result.problem.empty() ? "" : ": " + result.problem) + ")";
  return text;
}
