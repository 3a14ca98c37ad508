// The test viewer of the spy socket.
#include "tests/support/spy_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "platform/cp437.h"
#include "platform/linux/spy_protocol.h"

namespace {
// Plays the viewer's side of a door's Unix socket. SpyClient takes bytes off the socket in ReadFor
// alone: it appends them to in_, lets ApplyDoorOutput update frame_ from them, and erases what was
// consumed, so the rest waits for the next read. WaitForText and WaitForClose repeat that until
// their deadline, while WaitForHangUpUnread leaves the data where it is. OtherUserSeesTheScreen
// connects from a forked child, so the test process keeps its own user.
int ConnectTo(const std::string& path) {
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // A path of exactly the array's size is refused too, as the zeroed address must keep one byte
  // for the ending NUL: with 108 bytes on Linux, 107 is the longest path.
  if (path.size() >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, path.data(), path.size());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    fd = -1;
  }
  return fd;
}
}  // namespace

SpyClient::SpyClient(const std::string& path) : fd_(ConnectTo(path)) {}

SpyClient::~SpyClient() {
  if (fd_ >= 0) close(fd_);
}

bool SpyClient::ReadFor(std::chrono::milliseconds wait) {
  if (closed_ || fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  // True means the connection is not known to be closed, not that data came, so a quiet interval
  // lets the waiting loops go on.
  if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return true;
  char buffer[65536];
  ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
  if (n <= 0) {
    // A result of 0 is the door's close. EAGAIN and EINTR pass and leave the connection open;
    // other errors count as closed.
    closed_ = n == 0 || (errno != EAGAIN && errno != EINTR);
    return !closed_;
  }
  in_.append(buffer, static_cast<size_t>(n));
  spy_protocol::DoorInput got = spy_protocol::ApplyDoorOutput(in_, frame_);
  garbled_ = garbled_ || got.garbage;
  in_.erase(0, got.consumed);
  return true;
}

bool SpyClient::WaitForText(std::string_view text, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (Text().find(text) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The wait is cut to the time left: with 20 ms to go it polls for 20, not 50.
    if (left.count() <= 0 || !ReadFor(std::min(left, std::chrono::milliseconds(50)))) break;
  }
  return Text().find(text) != std::string::npos;
}

bool SpyClient::WaitForClose(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!closed_ && std::chrono::steady_clock::now() < deadline)
    ReadFor(std::chrono::milliseconds(50));
  return closed_;
}

bool SpyClient::WaitForHangUpUnread(std::chrono::milliseconds timeout) {
  // POLLRDHUP shows the door's close even with unread data queued, where recv would have to take
  // all of that first.
  pollfd p{fd_, POLLRDHUP, 0};
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    p.revents = 0;
    if (poll(&p, 1, 50) > 0 && (p.revents & (POLLRDHUP | POLLHUP))) return true;
  }
  return false;
}

void SpyClient::SendKey(key_decode::PcKey key) { SendRaw(spy_protocol::EncodeKey(key)); }

void SpyClient::SendRaw(std::string_view bytes) {
  // Without MSG_NOSIGNAL, sending after the door has closed would raise SIGPIPE and end the test
  // process.
  if (fd_ >= 0) (void)!send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

std::string SpyClient::Text() const {
  std::string out;
  for (int row = 1; row <= frame_.rows; ++row) {
    std::string line;
    for (int col = 1; col <= screen::kColumns; ++col) line += cp437::ToUtf8(frame_.At(row, col).ch);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

bool OtherUserSeesTheScreen(const std::string& path, unsigned uid) {
  pid_t child = fork();
  if (child == 0) {
    // The group changes first, because after setuid has given up root setgid would be refused.
    if (setgid(uid) != 0 || setuid(uid) != 0) _exit(2);
    int fd = ConnectTo(path);
    if (fd < 0) _exit(1);
    pollfd p{fd, POLLIN, 0};
    char byte = 0;
    // A successful connect does not yet prove that the door serves this user, so the first byte
    // must also be the hello and arrive within two seconds.
    bool hello = poll(&p, 1, 2000) > 0 && recv(fd, &byte, 1, 0) == 1 &&
                 byte == spy_protocol::kHello;
    _exit(hello ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
