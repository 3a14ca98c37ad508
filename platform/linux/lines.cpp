// Binding the lines named in the environment to COM ports: parsing each value, preparing its
// descriptors (non-blocking, raw mode on a terminal), and putting them back at exit.
#include "platform/linux/lines.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/idle.h"
#include "platform/line.h"
#include "platform/linux/fd_line.h"
#include "platform/linux/fd_modes.h"
#include "platform/linux/settings.h"
#include "platform/linux/signals.h"
#include "platform/linux/tcp_line.h"
#include "platform/linux/telnet_line.h"
#include "platform/linux/tty_line.h"
#include "platform/runtime.h"

namespace linux_lines {

namespace {

// Says what has to follow a form's prefix, and so which check ParseBinding runs on the rest of the
// value.
enum class Argument { kNone, kNumber, kPath, kHostPort };

struct Form {
  const char* prefix;
  Binding::Kind kind;
  Argument argument;
};

// ParseBinding tries these from the top and compares only the prefix, so no prefix may be the
// start of another one unless the longer comes first.
constexpr Form kForms[] = {
    {"stdio", Binding::Kind::kStdio, Argument::kNone},
    {"fd:", Binding::Kind::kFd, Argument::kNumber},
    {"telnet:", Binding::Kind::kTelnet, Argument::kNumber},
    {"tty:", Binding::Kind::kTty, Argument::kPath},
    {"tcp:", Binding::Kind::kTcp, Argument::kHostPort},
};

// The lines bound for the run (see the header on their teardown).
struct State {
  int exitDrainMs =
      2000;  // how long a slow caller gets to take the last output (VORLIX_EXIT_DRAIN_MS)
  // Indexed by COM number from 1, so slot 0 stays empty. The slots own the lines, while the COM
  // table and the idle point get raw pointers to them.
  std::unique_ptr<FdLine> lines[line::kComPorts + 1];
};
State state;

bool ParseNumber(const std::string& text, int& value) {
  // Nine digits give at most 999999999, which fits an int, so the sum below cannot overflow. An
  // empty text is refused here, since the loop would accept it as 0.
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// Ends the run through Halt, so once the exit step is registered, a failure on a later port still
// drains the lines already bound and restores their modes.
[[noreturn]] void Fail(const std::string& name, const std::string& reason) {
  std::string text = name + ": " + reason + "\n";
  ssize_t ignored = write(STDERR_FILENO, text.data(), text.size());
  (void)ignored;
  runtime::Halt(1);
}

// Reads errno, so it has to be called before another system call can overwrite the failing one's
// value.
std::string Reason(const std::string& what) { return what + ": " + std::strerror(errno); }

bool SameDevice(int a, int b) {
  struct stat sa, sb;
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  // Character devices are compared by device number, because two different nodes can lead to the
  // same terminal; everything else is compared by file system and inode. A descriptor that is not
  // open makes fstat fail and counts as different.
  if (S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode)) return sa.st_rdev == sb.st_rdev;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool IsSocket(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

void CheckOpen(const std::string& name, int fd) {
  if (fcntl(fd, F_GETFD) < 0) Fail(name, "descriptor " + std::to_string(fd) + " is not open");
}

// An inherited descriptor made ready: non-blocking unless it is a socket, raw if a terminal.
// A TCP socket sends at once: the line batches its writes itself, so waiting for more (Nagle)
// would only hold back a caller's echo.
void Prepare(const std::string& name, int fd, bool makeRaw) {
  if (IsSocket(fd)) {
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // fails harmlessly off TCP
  } else if (!fd_modes::SetNonBlocking(fd)) {
    Fail(name, Reason("descriptor " + std::to_string(fd)));
  }
  if (makeRaw && isatty(fd) && !fd_modes::MakeRaw(fd)) {
    Fail(name, Reason("terminal on descriptor " + std::to_string(fd)));
  }
}

std::unique_ptr<FdLine> Open(const std::string& name, const Binding& b, charset::Charset cs) {
  switch (b.kind) {
    case Binding::Kind::kStdio:
      CheckOpen(name, STDIN_FILENO);
      CheckOpen(name, STDOUT_FILENO);
      Prepare(name, STDIN_FILENO, true);
      // When input and output are one terminal, the call above has already made it raw; output
      // gets its own raw mode only when it is a different device.
      Prepare(name, STDOUT_FILENO, !SameDevice(STDIN_FILENO, STDOUT_FILENO));
      return std::make_unique<FdLine>(STDIN_FILENO, STDOUT_FILENO, cs);
    case Binding::Kind::kFd:
      CheckOpen(name, b.fd);
      Prepare(name, b.fd, true);
      return std::make_unique<FdLine>(b.fd, b.fd, cs);
    case Binding::Kind::kTelnet:
      CheckOpen(name, b.fd);
      // No raw mode here, even if the descriptor happens to be a terminal.
      Prepare(name, b.fd, false);
      return std::make_unique<TelnetLine>(b.fd, cs);
    case Binding::Kind::kTty: {
      // O_NOCTTY keeps the device from becoming the controlling terminal, and O_NONBLOCK lets the
      // open return without waiting for a modem's carrier.
      int fd = open(b.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) Fail(name, Reason("cannot open " + b.path));
      if (!isatty(fd)) Fail(name, b.path + " is not a terminal");
      if (!fd_modes::MakeSerialLine(fd)) Fail(name, Reason(b.path));
      return std::make_unique<TtyLine>(fd, cs);
    }
    case Binding::Kind::kTcp: {
      std::string error;
      int fd = ConnectTcp(b.host, b.port, error);
      if (fd < 0) Fail(name, "cannot connect to " + b.host + ":" + b.port + ": " + error);
      Prepare(name, fd, false);
      return std::make_unique<FdLine>(fd, fd, cs);
    }
  }
  return nullptr;
}

charset::Charset CharsetFromEnvironment() {
  std::string value = runtime::GetEnv("VORLIX_CHARSET");
  if (value.empty() || value == "cp437") return charset::Charset::kCp437;
  if (value == "utf8" || value == "utf-8") return charset::Charset::kUtf8;
  Fail("VORLIX_CHARSET", "'" + value + "' is not a character set (use cp437 or utf8)");
}

// The lines' teardown at the end of the run.
void DrainAndRestore() {
  // Draining comes before Restore so that the last output still leaves under the modes the line
  // ran with. Each line is given the full limit, not a share of it.
  for (auto& line : state.lines) {
    if (line) line->Drain(state.exitDrainMs);
  }
  fd_modes::Restore();
}

}  // namespace

// The prefix picks the form and the rest is read as its argument: "fd:3" matches "fd:", leaves "3"
// and gives kFd with fd 3. On failure `binding` may be partly filled, so use it only after true.
bool ParseBinding(const std::string& value, Binding& binding, std::string& error) {
  for (const Form& form : kForms) {
    std::string prefix = form.prefix;
    if (value.compare(0, prefix.size(), prefix) != 0) continue;
    std::string argument = value.substr(prefix.size());
    binding = Binding{};
    binding.kind = form.kind;
    switch (form.argument) {
      case Argument::kNone:
        if (argument.empty()) return true;
        // Leaves only the switch: "stdiox" goes on through the remaining forms, matches none and
        // gets the general error at the end.
        break;
      case Argument::kNumber:
        if (ParseNumber(argument, binding.fd)) return true;
        error = "'" + value + "' needs a descriptor number after '" + prefix + "'";
        return false;
      case Argument::kPath:
        binding.path = argument;
        if (!argument.empty()) return true;
        error = "'" + value + "' needs a device path after 'tty:'";
        return false;
      case Argument::kHostPort:
        if (SplitHostPort(argument, binding.host, binding.port)) return true;
        error = "'" + value + "' needs HOST:PORT after 'tcp:' (port 1-65535)";
        return false;
    }
  }
  error = "'" + value + "' is not a line (use stdio, fd:N, telnet:N, tty:PATH or tcp:HOST:PORT)";
  return false;
}

void BindFromEnvironment() {
  // Read before any port, so a bad character set ends the run while every descriptor still has its
  // original modes.
  charset::Charset cs = CharsetFromEnvironment();
  state.exitDrainMs = settings::NumberFromEnvironment("VORLIX_EXIT_DRAIN_MS", 2000, 0, 60000);
  bool any = false;
  for (int com = 1; com <= line::kComPorts; ++com) {
    std::string name = "VORLIX_COM" + std::to_string(com);
    std::string value = runtime::GetEnv(name.c_str());
    if (value.empty()) continue;
    Binding binding;
    std::string error;
    if (!ParseBinding(value, binding, error)) Fail(name, error);
    // Registered once, before the first Open, because Open changes descriptor modes and can fail
    // halfway. With no port named, neither hook is installed.
    if (!any) {
      runtime::AtPlatformExit(DrainAndRestore);
      signals::AtFatalSignal(fd_modes::Restore);
      any = true;
    }
    state.lines[com] = Open(name, binding, cs);
    FdLine* opened = state.lines[com].get();
    // If standard error leads to the caller's own device, log text would appear on the caller's
    // screen; with the flag set, runtime::LogMessage writes nothing. One such line is enough, and
    // no later port clears it.
    if (SameDevice(STDERR_FILENO, opened->ReadFd()) ||
        SameDevice(STDERR_FILENO, opened->WriteFd())) {
      runtime::SetStderrIsCallerLine(true);
    }
    line::Bind(com, opened);
    idle::Register(opened);
  }
}

}  // namespace linux_lines
