// Log lines to their target; a file gets each line in one append.
#include "tools/launch/log.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/common/time_stamp.h"

namespace launchlog {

namespace {
enum class Target { Syslog, Stderr, File };
Target target = Target::Syslog;
int fileFd = -1;

void Write(int priority, const std::string& text) {
  switch (target) {
    case Target::Syslog:
      syslog(priority, "%s", text.c_str());
      break;
    case Target::Stderr: {
      const std::string line = "vorlix-launch: " + text + "\n";
      ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
      (void)ignored;
      break;
    }
    case Target::File: {
      const std::string line =
          time_stamp::Now() + " vorlix-launch[" + std::to_string(getpid()) + "]: " + text + "\n";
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
    Write(LOG_WARNING, std::string("no system logger listens on ") + _PATH_LOG + ": the log goes to standard error");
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

}  // namespace launchlog
