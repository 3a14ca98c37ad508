// Log lines to their target; a file gets each line in one append.
#include "tools/launch/log.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/cp437.h"
#include "tools/common/time_stamp.h"

namespace launchlog {

std::string Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto lead = static_cast<unsigned char>(text[0]);
    const cp437::Utf8Char c = lead < 0x80 ? cp437::Utf8Char{1, lead, false} : cp437::ReadUtf8(text);
    const bool control = c.code < 0x20 || (c.code >= 0x7F && c.code < 0xA0);
    const size_t length = c.length == 0 ? 1 : c.length;  // a byte that is not UTF-8 goes alone
    if (c.length == 0 || control) {
      for (const char b : text.substr(0, length)) {
        char code[5];
        std::snprintf(code, sizeof code, "\\x%02x", static_cast<unsigned char>(b));
        out += code;
      }
    } else {
      out += text.substr(0, length);
    }
    text.remove_prefix(length);
  }
  return out;
}

namespace {
enum class Target { Syslog, Stderr, File };
Target target = Target::Syslog;
int fileFd = -1;
bool fellBack = false;   // syslog was asked for, but no logger listens: standard error instead
bool warned = false;     // the line that says so has gone out
bool offStderr = false;  // standard error is the caller's terminal

void Write(int priority, const std::string& raw) {
  const std::string text = Escaped(raw);
  switch (target) {
    case Target::Syslog: syslog(priority, "%s", text.c_str()); break;
    case Target::Stderr: {
      if (fellBack && offStderr) break;
      std::string line = "vorlix-launch: " + text + "\n";
      if (fellBack && !warned)
        line = "vorlix-launch: no system logger listens on " + std::string(_PATH_LOG) +
               ": the log goes to standard error\n" + line;
      warned = warned || fellBack;
      ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
      (void)ignored;
      break;
    }
    case Target::File: {
      const std::string line = time_stamp::Now() + " vorlix-launch[" + std::to_string(getpid()) +
                               "]: " + text + "\n";
      ssize_t ignored = write(fileFd, line.data(), line.size());
      (void)ignored;
      break;
    }
  }
}

// Whether the system logger listens where syslog(3) sends (a container may have none).
bool SyslogListens() {
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, _PATH_LOG);
  const bool listens = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return listens;
}
}  // namespace

std::string Open(const std::string& name) {
  if (name == "syslog" && !SyslogListens()) {
    target = Target::Stderr;
    fellBack = true;  // said with the first line, unless that goes to the caller
  } else if (name == "syslog") {
    target = Target::Syslog;
    openlog("vorlix-launch", LOG_PID, LOG_USER);
  } else if (name == "stderr") {
    target = Target::Stderr;
  } else {
    fileFd = open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0640);
    if (fileFd < 0) return name + ": cannot open the log file: " + std::strerror(errno);
    target = Target::File;
  }
  return "";
}

void Info(const std::string& text) { Write(LOG_INFO, text); }
void Error(const std::string& text) { Write(LOG_ERR, text); }
bool ToStderr() { return target == Target::Stderr; }
void KeepOffStderr() { offStderr = true; }

}  // namespace launchlog
