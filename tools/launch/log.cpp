// Log lines to their target; a file gets each line in one append.
#include "tools/launch/log.h"

#include <fcntl.h>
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
}  // namespace

std::string Open(const std::string& name) {
  if (name == "syslog") {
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
