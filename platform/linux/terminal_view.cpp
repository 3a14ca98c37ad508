// The sysop's terminal view: choosing where the local screen goes, drawing it through
// ncurses, and reading the sysop's keys.
#include "platform/linux/terminal_view.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/idle.h"
#include "platform/line.h"
#include "platform/linux/curses_terminal.h"
#include "platform/linux/lines.h"
#include "platform/linux/screen_dump.h"
#include "platform/linux/signals.h"
#include "platform/linux/spy_server.h"
#include "platform/runtime.h"

namespace terminal_view {

namespace {
// Decides whether the local screen is shown on the controlling terminal, then keeps that terminal
// and the door in step from the idle loop. Startup reads the setting, checks that no caller line
// uses the same device, opens the terminal and registers the view. After that, captured frames go
// through Show to ncurses, while keyboard bytes gather in pending_ until the decoder can turn them
// into keys for the console. A hangup noticed while reading sets gone_, which stops drawing,
// reading and polling until the terminal is opened again.
constexpr auto kEscWait = std::chrono::milliseconds(100);

// Compares st_rdev, the device the node stands for, and not st_dev, which is the filesystem
// holding the node.
bool IsDevice(const struct stat& st, dev_t terminal) {
  return S_ISCHR(st.st_mode) && st.st_rdev == terminal;
}

bool FdIsDevice(int fd, dev_t terminal) {
  struct stat st;
  return fd >= 0 && fstat(fd, &st) == 0 && IsDevice(st, terminal);
}

// Whether a line binding (a VORLIX_COM<n> value, read by the lines' own parser) talks over the
// terminal device `terminal`.
bool BindingUsesTerminal(const std::string& value, dev_t terminal) {
  linux_lines::Binding binding;
  std::string error;
  // A value that does not parse counts as not using the terminal, and its error text is dropped
  // here.
  if (value.empty() || !linux_lines::ParseBinding(value, binding, error)) return false;
  switch (binding.kind) {
    case linux_lines::Binding::Kind::kStdio:
      return FdIsDevice(STDIN_FILENO, terminal) || FdIsDevice(STDOUT_FILENO, terminal);
    case linux_lines::Binding::Kind::kFd:
    case linux_lines::Binding::Kind::kTelnet: return FdIsDevice(binding.fd, terminal);
    case linux_lines::Binding::Kind::kTty: {
      struct stat st;
      // stat follows symbolic links, so another name for the same device still matches.
      return stat(binding.path.c_str(), &st) == 0 && IsDevice(st, terminal);
    }
    case linux_lines::Binding::Kind::kTcp: return false;
  }
  return false;
}

// The device behind /dev/tty (an open /dev/tty reports only /dev/tty itself): the process's
// controlling terminal, field 7 of /proc/self/stat. 0 when there is none.
dev_t ControllingTerminal() {
  std::ifstream in("/proc/self/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name in field 2 stands in parentheses and may itself hold spaces or a ')', so the
  // fields are counted from the last one.
  size_t end = stat.rfind(')');
  if (end == std::string::npos) return 0;
  std::istringstream fields(stat.substr(end + 1));
  std::string state;
  long parent = 0, group = 0, session = 0;
  unsigned long device = 0;
  if (!(fields >> state >> parent >> group >> session >> device)) return 0;
  // The kernel packs the major number in bits 8 to 19 and splits the minor around it. For example,
  // 0x108803 gives major 0x88 = 136 and minor 0x03 | 0x100 = 259.
  return makedev((device >> 8) & 0xFFF, (device & 0xFF) | ((device >> 12) & 0xFFF00));
}

bool TerminalIsCallerLine() {
  dev_t terminal = ControllingTerminal();
  if (terminal == 0) return false;
  for (int com = 1; com <= line::kComPorts; ++com) {
    std::string name = "VORLIX_COM" + std::to_string(com);
    if (BindingUsesTerminal(runtime::GetEnv(name.c_str()), terminal)) return true;
  }
  return false;
}
}  // namespace

std::string Terminal::Open(const char* path) {
  outputFd_ = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (outputFd_ < 0) return std::string(path) + ": " + std::strerror(errno);
  // Opened a second time and not duplicated, because O_NONBLOCK belongs to the open file
  // description: a duplicate would make the output non-blocking too.
  inputFd_ = open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  std::string problem = inputFd_ < 0 ? std::strerror(errno)
                                     : curses_terminal::Open(outputFd_, inputFd_);
  if (!problem.empty()) {
    Close();
    return std::string(path) + ": " + problem;
  }
  gone_ = false;
  drawn_ = render::Frame{};
  return {};
}

bool Terminal::NeedsRedraw() const { return curses_terminal::ResizePending(); }

void Terminal::Show(const render::Frame& frame) {
  if (!IsOpen() || gone_) return;
  // After a resize the last frame is forgotten, so the comparison below starts from a default
  // frame and not from what the old window held.
  if (curses_terminal::TakeResize()) drawn_ = render::Frame{};
  bool sixteen = curses_terminal::SixteenColours();
  std::vector<curses_terminal::Glyph> glyphs;
  for (const render::Run& run : render::ChangedRuns(drawn_, frame)) {
    glyphs.clear();
    for (int i = 0; i < run.count; ++i) {
      screen::Cell cell = frame.At(run.row, run.col + i);
      render::Style style = render::StyleFor(cell.attr, sixteen);
      glyphs.push_back({cp437::ToUnicode(cell.ch), style.fg, style.bg, style.bold, style.blink});
    }
    curses_terminal::Put(run.row, run.col, glyphs.data(), run.count);
  }
  drawn_ = frame;
  curses_terminal::PlaceCursor(frame.cursor.row, frame.cursor.col, frame.cursor.visible);
  curses_terminal::Refresh();
}

std::vector<key_decode::PcKey> Terminal::TakeKeys() {
  if (!IsOpen() || gone_) return {};
  char buffer[256];
  for (;;) {
    ssize_t n = read(inputFd_, buffer, sizeof buffer);
    if (n > 0) {
      // The wait is timed from the first byte of an empty buffer; bytes that join an unfinished
      // sequence do not restart it.
      if (pending_.empty()) pendingSince_ = std::chrono::steady_clock::now();
      pending_.append(buffer, static_cast<size_t>(n));
      continue;
    }
    // EAGAIN only means that the input is drained, and EINTR is retried. End of file or another
    // error means the terminal is lost.
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) gone_ = true;
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  bool waited = std::chrono::steady_clock::now() - pendingSince_ >= kEscWait;
  // Once the wait is over or the terminal is gone, no more bytes are expected, so the decoder is
  // told to settle an unfinished sequence now.
  key_decode::Decoded decoded = key_decode::Decode(pending_, waited || gone_);
  pending_.erase(0, decoded.consumed);
  // What is left over is the start of a new sequence and gets a full wait of its own.
  if (!pending_.empty() && decoded.consumed > 0) pendingSince_ = std::chrono::steady_clock::now();
  return decoded.keys;
}

std::chrono::steady_clock::time_point Terminal::PendingKeysDue() const {
  return pending_.empty() || gone_ ? std::chrono::steady_clock::time_point::max()
                                   : pendingSince_ + kEscWait;
}

void Terminal::Close() {
  // ncurses goes first, while its descriptors are still open, and is told whether the terminal has
  // hung up.
  if (outputFd_ >= 0) curses_terminal::Close(gone_);
  if (inputFd_ >= 0) close(inputFd_);
  if (outputFd_ >= 0) close(outputFd_);
  inputFd_ = outputFd_ = -1;
  pending_.clear();
}

namespace {
// The door's view: the local screen drawn when it changed, the sysop's keys fed to the keyboard.
class View : public idle::Participant {
 public:
  Terminal terminal;

  // A change that comes before the frame rate allows it stays pending, and NextDeadline asks for a
  // wake-up when it is due.
  void Flush() override {
    if (!FramePending()) return;
    if (frames_.Due()) Draw();
  }
  // A frame held back by the frame rate, or a lone ESC that becomes the Esc key.
  idle::Deadline NextDeadline() override {
    return std::min(FramePending() ? frames_.NextDue() : idle::kNoDeadline,
                    terminal.PendingKeysDue());
  }
  uint64_t ShownVersion() const { return shownVersion_; }
  void Draw() {
    // Noted before the capture, so a change arriving in between leads to another draw and is not
    // missed.
    shownVersion_ = screen::Version();
    terminal.Show(render::Capture());
  }
  void AddPollFds(std::vector<pollfd>& fds) override {
    // A hung-up descriptor would make poll return at once every time, and the idle loop would
    // spin.
    if (!terminal.Gone()) fds.push_back(pollfd{terminal.InputFd(), POLLIN, 0});
  }
  void OnPoll(const std::vector<pollfd>&) override {
    for (const key_decode::PcKey& key : terminal.TakeKeys()) {
      if (key.extended) {
        console::PushExtendedKey(key.code);
      } else {
        console::PushKey(key.code);
      }
    }
  }

 private:
  bool FramePending() const { return screen::Version() != shownVersion_ || terminal.NeedsRedraw(); }
  uint64_t shownVersion_ = 0;
  render::FrameRate frames_;
};

// The door's view: in the idle loop while its terminal is open. CloseView, its teardown at the
// end of the run, draws the last screen, leaves the idle loop and puts the terminal back.
View view;

void CloseView() {
  if (!view.terminal.IsOpen()) return;
  idle::Unregister(&view);
  if (screen::Version() != view.ShownVersion()) view.Draw();  // the last screen, whatever the rate
  view.terminal.Close();
}
}  // namespace

Console ParseConsole(std::string_view setting) {
  if (setting.empty() || setting == "auto") return Console::Auto;
  if (setting == "tty") return Console::Tty;
  if (setting == "none") return Console::None;
  return Console::Unknown;
}

// An unknown setting is handled as auto. Tty says yes even without a terminal, so that the open
// which follows fails and its reason can be logged.
bool ShowOnTerminal(Console console, bool haveTerminal, bool terminalIsCallerLine) {
  switch (console) {
    case Console::Tty: return true;
    case Console::None: return false;
    case Console::Auto:
    case Console::Unknown: return haveTerminal && !terminalIsCallerLine;
  }
  return false;
}

void StartFromEnvironment() {
  screen_dump::StartFromEnvironment();
  spy_server::StartFromEnvironment();
  std::string setting = runtime::GetEnv("VORLIX_CONSOLE");
  Console console = ParseConsole(setting);
  if (console == Console::Unknown)
    runtime::LogMessage("VORLIX_CONSOLE=" + setting + " is not auto, tty or none; using auto");
  if (console == Console::None) return;
  // This descriptor is only a probe: opening /dev/tty fails when the process has no controlling
  // terminal. Terminal::Open makes its own descriptors later.
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  bool show = ShowOnTerminal(console, fd >= 0, fd >= 0 && TerminalIsCallerLine());
  if (fd >= 0) close(fd);
  if (!show) return;
  std::string problem = view.terminal.Open("/dev/tty");
  if (!problem.empty()) {
    // Only an explicit tty setting makes a failed open worth a message; under auto the door goes
    // on silently without a view.
    if (console == Console::Tty)
      runtime::LogMessage("VORLIX_CONSOLE=tty: " + problem + "; running headless");
    return;
  }
  // Registered only after a successful open, so the runs without a view have nothing to put back.
  runtime::AtPlatformExit(CloseView);
  signals::AtFatalSignal(curses_terminal::RestoreOnSignal);
  idle::Register(&view);
  view.Flush();
}

}  // namespace terminal_view
