// The sysop's terminal view: choosing where the local screen goes.
#include "platform/linux/terminal_view.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/linux/screen_dump.h"
#include "platform/runtime.h"

namespace terminal_view {

namespace {
constexpr int kComPorts = 8;

bool SameDevice(const struct stat& a, const struct stat& b) {
  return S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode) && a.st_rdev == b.st_rdev;
}

bool FdIsDevice(int fd, const struct stat& terminal) {
  struct stat st;
  return fd >= 0 && fstat(fd, &st) == 0 && SameDevice(st, terminal);
}

bool FdNumber(const std::string& text, int& fd) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  fd = std::atoi(text.c_str());
  return true;
}

// Whether a line binding (a VORLIX_COM<n> value) talks over the terminal `terminal`.
bool BindingUsesTerminal(const std::string& binding, const struct stat& terminal) {
  int fd = -1;
  if (binding == "stdio") return FdIsDevice(STDIN_FILENO, terminal) || FdIsDevice(STDOUT_FILENO, terminal);
  if (binding.rfind("fd:", 0) == 0 && FdNumber(binding.substr(3), fd)) return FdIsDevice(fd, terminal);
  if (binding.rfind("telnet:", 0) == 0 && FdNumber(binding.substr(7), fd)) return FdIsDevice(fd, terminal);
  if (binding.rfind("tty:", 0) == 0) {
    struct stat st;
    return stat(binding.substr(4).c_str(), &st) == 0 && SameDevice(st, terminal);
  }
  return false;
}

bool TerminalIsCallerLine(int terminalFd) {
  struct stat terminal;
  if (fstat(terminalFd, &terminal) != 0) return false;
  for (int com = 1; com <= kComPorts; ++com) {
    std::string name = "VORLIX_COM" + std::to_string(com);
    if (BindingUsesTerminal(runtime::GetEnv(name.c_str()), terminal)) return true;
  }
  return false;
}
}  // namespace

Console ParseConsole(std::string_view setting) {
  if (setting.empty() || setting == "auto") return Console::Auto;
  if (setting == "tty") return Console::Tty;
  if (setting == "none") return Console::None;
  return Console::Unknown;
}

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
  std::string setting = runtime::GetEnv("VORLIX_CONSOLE");
  Console console = ParseConsole(setting);
  if (console == Console::Unknown)
    runtime::LogMessage("VORLIX_CONSOLE=" + setting + " is not auto, tty or none; using auto");
  if (console == Console::None) return;
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  bool show = ShowOnTerminal(console, fd >= 0, fd >= 0 && TerminalIsCallerLine(fd));
  if (fd >= 0) close(fd);
  (void)show;
}

}  // namespace terminal_view
