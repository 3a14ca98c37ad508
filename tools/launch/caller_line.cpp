// Descriptors from /proc/self/fd; the notice goes out in one write on the caller's descriptor,
// a terminal opened by path, or a connection made to the host's server.
#include "tools/launch/caller_line.h"

#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <set>

namespace {

// The descriptors open at the start; unknown without /proc (a chroot), when only an open
// descriptor is asked for.
struct Descriptors {
  bool known = false;
  std::set<int> open;
};
Descriptors& Inherited() {
  static Descriptors descriptors;
  return descriptors;
}

// N of "fd:N" or "telnet:N", or -1.
int DescriptorOf(const std::string& line) {
  for (std::string_view prefix : {"fd:", "telnet:"}) {
    if (!line.starts_with(prefix)) continue;
    int fd = -1;
    auto [end, error] = std::from_chars(line.data() + prefix.size(), line.data() + line.size(), fd);
    return error == std::errc() && end == line.data() + line.size() ? fd : -1;
  }
  return -1;
}

bool IsSocket(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// A descriptor connected to HOST:PORT of "tcp:HOST:PORT", or -1.
int Connect(const std::string& line) {
  const size_t colon = line.rfind(':');
  const std::string host = line.substr(4, colon - 4), port = line.substr(colon + 1);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd >= 0 && connect(fd, a->ai_addr, a->ai_addrlen) != 0) close(fd), fd = -1;
  }
  freeaddrinfo(found);
  return fd;
}

}  // namespace

void NoteInheritedDescriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return;
  const int own = dirfd(dir);
  Inherited().known = true;
  while (dirent* entry = readdir(dir)) {
    const int fd = std::atoi(entry->d_name);
    if (entry->d_name[0] != '.' && fd != own) Inherited().open.insert(fd);
  }
  closedir(dir);
}

std::string LineProblem(const std::string& line) {
  const int fd = DescriptorOf(line);
  if (fd < 0) return "";
  const std::string named = "the caller's line " + line + " names descriptor " + std::to_string(fd);
  const Descriptors& inherited = Inherited();
  if ((inherited.known && !inherited.open.contains(fd)) || fcntl(fd, F_GETFD) < 0)
    return named + ", which this program did not inherit";
  if (fd <= STDERR_FILENO && !IsSocket(fd))
    return named + ", the launcher's standard " +
           (fd == 0   ? "input"
            : fd == 1 ? "output"
                      : "error") +
           ", which is no socket; give --line stdio if the caller is there";
  return "";
}

void TellCaller(const std::string& line, std::string_view text) {
  int fd = -1;
  bool opened = false;
  if (line == "stdio") fd = STDOUT_FILENO;
  else if (line.starts_with("tty:"))
    fd = open(line.c_str() + 4, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC), opened = true;
  else if (line.starts_with("tcp:")) fd = Connect(line), opened = true;
  else if (LineProblem(line).empty()) fd = DescriptorOf(line);
  if (fd < 0) return;
  const std::string bytes = std::string(text) + "\r\n";
  // A full socket or terminal drops the notice rather than hold the launcher.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0 && !opened) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  ssize_t ignored = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  if (ignored < 0) ignored = write(fd, bytes.data(), bytes.size());
  if (flags >= 0 && !opened) fcntl(fd, F_SETFL, flags);
  if (opened) close(fd);
}
