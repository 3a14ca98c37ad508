// Writing the screen dump at exit.
#include "platform/linux/screen_dump.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/runtime.h"
#include "platform/screen.h"

namespace screen_dump {

namespace {
std::string dumpPath;

std::string Failure(const std::string& path, const char* what, int error) {
  return path + ": " + what + ": " + std::strerror(error);
}

// The door's exit code stays the door's: a dump that cannot be written is only logged.
void WriteAtExit() {
  std::string problem = Write(dumpPath, screen::DumpText());
  if (!problem.empty()) runtime::LogMessage("VORLIX_SCREEN_DUMP: " + problem);
}
}  // namespace

std::string Write(const std::string& path, std::string_view text) {
  // Never waits: a FIFO nobody reads is refused at once, a full one when the write stalls.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) return Failure(path, "open", errno);
  while (!text.empty()) {
    ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int error = n < 0 ? errno : EIO;
      close(fd);
      return Failure(path, "write", error);
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  if (close(fd) != 0) return Failure(path, "close", errno);
  return {};
}

void StartFromEnvironment() {
  dumpPath = runtime::GetEnv("VORLIX_SCREEN_DUMP");
  if (!dumpPath.empty()) runtime::AtPlatformExit(WriteAtExit);
}

}  // namespace screen_dump
