// Resolving and connecting a TCP line.
#include "platform/linux/tcp_line.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace linux_lines {

// Splits an address into host and port, then tries the resolver's results in order until one
// connects. ConnectTcp makes each socket non-blocking and leaves the waiting to ConnectWithin,
// whose limit applies to each address separately. The descriptor returned stays non-blocking and
// belongs to the caller.
bool SplitHostPort(const std::string& text, std::string& host, std::string& port) {
  size_t colon;
  if (!text.empty() && text[0] == '[') {
    size_t close = text.find(']');
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      return false;
    }
    // For "[::1]:2323" close is 4, so the host is the 3 characters from index 1, "::1", and the
    // port starts after the colon at 5.
    host = text.substr(1, close - 1);
    colon = close + 1;
  } else {
    colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    host = text.substr(0, colon);
    if (host.find(':') != std::string::npos) return false;  // IPv6 needs its brackets
  }
  port = text.substr(colon + 1);
  if (host.empty() || port.empty()) return false;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
  }
  // The length test comes first so that std::stoi never sees a number too big for int; "99999"
  // passes it and fails the range.
  return port.size() <= 5 && std::stoi(port) >= 1 && std::stoi(port) <= 65535;
}

namespace {

constexpr int kConnectTimeoutMs = 10000;

// Connects a non-blocking socket, waiting at most kConnectTimeoutMs; false with errno set.
bool ConnectWithin(int fd, const sockaddr* address, socklen_t length) {
  if (connect(fd, address, length) == 0) return true;
  if (errno != EINPROGRESS) return false;
  pollfd p = {fd, POLLOUT, 0};
  int ready = poll(&p, 1, kConnectTimeoutMs);
  if (ready == 0) errno = ETIMEDOUT;
  if (ready <= 0) return false;
  int failure = 0;
  socklen_t size = sizeof failure;
  // poll reports a refused connection as writable too, so only SO_ERROR tells success from
  // failure.
  getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &size);
  errno = failure;
  return failure == 0;
}

}  // namespace

int ConnectTcp(const std::string& host, const std::string& port, std::string& error) {
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int status = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
  if (status != 0) {
    error = gai_strerror(status);
    return -1;
  }
  int fd = -1;
  error = "no address";
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) {
      error = std::strerror(errno);
    } else if (!ConnectWithin(fd, a->ai_addr, a->ai_addrlen)) {
      // The reason is saved before close, which may change errno.
      error = std::strerror(errno);
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  return fd;
}

}  // namespace linux_lines
