// The spy viewer: the door's screen drawn with the terminal view's renderer, the sysop's keys
// decoded as on the door's own terminal and sent as PC keys.
#include "tools/host/spy.h"

#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/linux/curses_terminal.h"
#include "platform/linux/signals.h"
#include "platform/linux/spy_protocol.h"
#include "platform/linux/terminal_view.h"
#include "tools/common/options.h"

namespace {
constexpr uint8_t kLeaveKey = 0x1D;    // Ctrl-]
constexpr uint8_t kHangUpKey = 0x1C;   // Ctrl-backslash
constexpr int kPollMilliseconds = 50;  // also how soon a lone ESC counts as the Esc key

int Connect(const char* path) {
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  if (std::strlen(path) >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::strcpy(address.sun_path, path);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// The door runs as this user or as root; a socket held by anyone else is an impostor that
// would see the sysop's keys. Empty when the listening peer may be trusted, else why not.
std::string UntrustedPeer(int fd) {
  struct ucred peer = {};
  socklen_t length = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return std::strerror(errno);
  if (peer.uid == geteuid() || peer.uid == 0) return {};
  std::string owner = std::to_string(peer.uid);
  if (const passwd* user = getpwuid(peer.uid)) owner += " (" + std::string(user->pw_name) + ")";
  return "the program listening there runs as user " + owner +
         ", neither this user nor root; not connecting";
}

// Runs until the door goes, the sysop leaves, or the door says something unreadable; returns
// why it ended (empty: the sysop left).
std::string Watch(int door, terminal_view::Terminal& terminal) {
  render::Frame frame;
  std::string in, out;
  for (;;) {
    pollfd fds[2] = {{door, static_cast<short>(POLLIN | (out.empty() ? 0 : POLLOUT)), 0},
                     {terminal.InputFd(), POLLIN, 0}};
    if (poll(fds, 2, kPollMilliseconds) < 0 && errno != EINTR) return std::strerror(errno);
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[16384];
      ssize_t n = recv(door, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n == 0) return "the door closed the connection";
      if (n < 0 && errno != EAGAIN && errno != EINTR) return std::strerror(errno);
      if (n > 0) in.append(buffer, static_cast<size_t>(n));
      spy_protocol::DoorInput got = spy_protocol::ApplyDoorOutput(in, frame);
      if (got.garbage) return "the door sent a message this viewer does not understand";
      in.erase(0, got.consumed);
    }
    for (const key_decode::PcKey& key : terminal.TakeKeys()) {
      if (!key.extended && key.code == kLeaveKey) return {};
      out += !key.extended && key.code == kHangUpKey ? spy_protocol::EncodeHangUp()
                                                     : spy_protocol::EncodeKey(key);
    }
    if (terminal.Gone()) return "the terminal went away";
    while (!out.empty()) {
      ssize_t n = send(door, out.data(), out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0) {
        out.erase(0, static_cast<size_t>(n));
      } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        break;
      } else {
        return "the door closed the connection";
      }
    }
    if (frame.rows > 0) terminal.Show(frame);
  }
}
}  // namespace

int RunSpy(int argc, char** argv) {
  static const char kUsage[] =
      "usage: vorlix-host spy PATH\n"
      "\n"
      "Watch and drive a door's local screen from this terminal, through the socket PATH the\n"
      "door offers with VORLIX_SPY=PATH. Ctrl-] leaves, Ctrl-\\ hangs up the caller;\n"
      "every other key goes to the door.\n";
  if (std::optional<int> done = HelpOnly("spy", kUsage, argc, argv)) return *done;
  if (argc - optind != 1)
    return Refuse("spy", "expected one argument, the door's VORLIX_SPY socket");
  const char* path = argv[optind];
  int door = Connect(path);
  if (door < 0) {
    std::fprintf(stderr, "vorlix-host spy: %s: %s\n", path, std::strerror(errno));
    return 1;
  }
  if (std::string why = UntrustedPeer(door); !why.empty()) {
    std::fprintf(stderr, "vorlix-host spy: %s: %s\n", argv[1], why.c_str());
    close(door);
    return 1;
  }
  terminal_view::Terminal terminal;
  std::string problem = terminal.Open("/dev/tty");
  if (!problem.empty()) {
    std::fprintf(stderr, "vorlix-host spy: %s\n", problem.c_str());
    close(door);
    return 1;
  }
  signals::Install(false);
  signals::AtFatalSignal(curses_terminal::RestoreOnSignal);
  std::string ended = Watch(door, terminal);
  terminal.Close();
  close(door);
  if (!ended.empty()) std::fprintf(stderr, "vorlix-host spy: %s\n", ended.c_str());
  return 0;
}
