// The spy socket on the door's side: listening, viewers, updates and keys.
#include "platform/linux/spy_server.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/console.h"
#include "platform/idle.h"
#include "platform/linux/render.h"
#include "platform/linux/settings.h"
#include "platform/linux/spy_protocol.h"
#include "platform/runtime.h"
#include "platform/screen.h"

namespace spy_server {

namespace {
using Clock = std::chrono::steady_clock;

constexpr size_t kMaxViewers = 8;
constexpr int kBacklog = 8;

struct Viewer {
  int fd = -1;
  std::string out;     // what the socket has not taken yet: whole messages only
  std::string in;      // the start of a message still arriving
  render::Frame sent;  // the screen as this viewer has it
  uint64_t sentVersion = 0;
  Clock::time_point lastProgress;
  bool dead = false;
};

std::string Describe(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

short Revents(const std::vector<pollfd>& fds, int fd) {
  for (const pollfd& p : fds)
    if (p.fd == fd) return p.revents;
  return 0;
}

// The spy socket's whole state: the listening socket, its file, the viewers, the last frame.
// Start joins the idle loop; Stop, the teardown, leaves it with every descriptor closed.
class Server : public idle::Participant {
 public:
  int listenFd = -1;
  std::string path;
  struct stat bound;  // the socket file we made, so Stop removes only ours
  std::vector<std::unique_ptr<Viewer>> viewers;
  // A viewer that takes nothing this long while output waits for it is dropped (VORLIX_SPY_STALL_MS).
  std::chrono::milliseconds stallLimit{5000};

  void Flush() override { Flush(false); }
  // `last`: the final screen goes out whatever the frame rate.
  void Flush(bool last) {
    if (viewers.empty()) return;
    if (FramePending() && (last || frames_.Due())) {
      frame_ = render::Capture();
      frameVersion_ = screen::Version();
    }
    for (auto& v : viewers) {
      Send(*v);  // what it still holds (its hello, an update) first
      if (v->out.empty() &&
          v->sentVersion != frameVersion_) {  // one that is behind catches up later, at once
        v->out = spy_protocol::EncodeUpdate(v->sent, frame_);
        v->sent = frame_;
        v->sentVersion = frameVersion_;
        Send(*v);
      }
    }
    DropDead();
  }

  // A frame held back by the frame rate; a viewer that takes nothing while output waits for it,
  // dropped once it has stalled for longer than the limit.
  idle::Deadline NextDeadline() override {
    if (viewers.empty()) return idle::kNoDeadline;
    idle::Deadline due = FramePending() ? frames_.NextDue() : idle::kNoDeadline;
    for (const auto& v : viewers)
      if (!v->out.empty()) due = std::min(due, v->lastProgress + stallLimit + Clock::duration(1));
    return due;
  }

  void AddPollFds(std::vector<pollfd>& fds) override {
    if (listenFd >= 0) fds.push_back(pollfd{listenFd, POLLIN, 0});
    for (auto& v : viewers)
      fds.push_back(pollfd{v->fd, static_cast<short>(POLLIN | (v->out.empty() ? 0 : POLLOUT)), 0});
  }

  void OnPoll(const std::vector<pollfd>& fds) override {
    if (listenFd >= 0 && (Revents(fds, listenFd) & POLLIN)) AcceptViewers();
    for (auto& v : viewers) {
      short revents = Revents(fds, v->fd);
      if (revents & (POLLIN | POLLHUP | POLLERR)) Receive(*v);
      if (!v->dead && (revents & POLLOUT)) Send(*v);
    }
    DropDead();
  }

  void CloseAll() {
    for (auto& v : viewers) close(v->fd);
    viewers.clear();
    if (listenFd >= 0) close(listenFd);
    listenFd = -1;
  }

 private:
  bool FramePending() const { return screen::Version() != frameVersion_ || frame_.cells.empty(); }
  render::Frame frame_;
  uint64_t frameVersion_ = 0;
  render::FrameRate frames_;

  void AcceptViewers() {
    for (;;) {
      int fd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) return;
      struct ucred peer = {};
      socklen_t length = sizeof peer;
      bool sameUser = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
                      peer.uid == geteuid();
      if (!sameUser || viewers.size() >= kMaxViewers) {
        close(fd);
        continue;
      }
      auto v = std::make_unique<Viewer>();
      v->fd = fd;
      v->out = spy_protocol::EncodeHello(screen::Rows());
      v->lastProgress = Clock::now();
      viewers.push_back(std::move(v));
    }
  }

  void Send(Viewer& v) const {
    Clock::time_point now = Clock::now();
    while (!v.out.empty()) {
      ssize_t n = send(v.fd, v.out.data(), v.out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0) {
        v.out.erase(0, static_cast<size_t>(n));
        v.lastProgress = now;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) v.dead = true;
      break;
    }
    if (v.out.empty()) v.lastProgress = now;
    if (now - v.lastProgress > stallLimit) v.dead = true;
  }

  static void Receive(Viewer& v) {
    char buffer[512];
    for (;;) {
      ssize_t n = recv(v.fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) {
        v.in.append(buffer, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) v.dead = true;
      break;
    }
    spy_protocol::ViewerInput input = spy_protocol::DecodeViewerInput(v.in);
    for (const key_decode::PcKey& key : input.keys) {
      if (key.extended) {
        console::PushExtendedKey(key.code);
      } else {
        console::PushKey(key.code);
      }
    }
    v.in.erase(0, input.consumed);
    if (input.garbage) v.dead = true;
    // The sysop's hang-up goes the way of the host's: whatever the door is waiting for, it
    // meets a dropped carrier and ends as it does on SIGHUP.
    if (input.hangUp) raise(SIGHUP);
  }

  void DropDead() {
    for (auto it = viewers.begin(); it != viewers.end();) {
      if ((*it)->dead) {
        close((*it)->fd);
        it = viewers.erase(it);
      } else {
        ++it;
      }
    }
  }
};

Server server;

// An existing file at the path is replaced only when it is a socket nobody listens on.
std::string ClearStaleSocket(const std::string& path, const sockaddr_un& address) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0)
    return errno == ENOENT ? std::string() : Describe(path.c_str());
  if (!S_ISSOCK(st.st_mode)) return path + " exists and is not a socket";
  int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return Describe("socket");
  int connected = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  int error = errno;
  close(probe);
  if (connected == 0) return path + " is in use by another program";
  if (error != ECONNREFUSED) {
    errno = error;
    return Describe(path.c_str());
  }
  if (unlink(path.c_str()) != 0) return Describe(path.c_str());
  return {};
}
}  // namespace

std::string Start(const std::string& path) {
  if (server.listenFd >= 0) return "already offered at " + server.path;
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path)
    return "socket path empty or too long";
  std::memcpy(address.sun_path, path.data(), path.size());
  std::string problem = ClearStaleSocket(path, address);
  if (!problem.empty()) return problem;

  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Describe("socket");
  mode_t previous = umask(0177);  // the socket file is born 0600
  int bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  umask(previous);
  if (bound != 0 || chmod(path.c_str(), 0600) != 0 || stat(path.c_str(), &server.bound) != 0 ||
      listen(fd, kBacklog) != 0) {
    problem = Describe(path.c_str());
    if (bound == 0) unlink(path.c_str());
    close(fd);
    return problem;
  }
  server.listenFd = fd;
  server.path = path;
  idle::Register(&server);
  return {};
}

void Stop() {
  if (server.listenFd < 0) return;
  struct stat st;
  if (stat(server.path.c_str(), &st) == 0 && st.st_ino == server.bound.st_ino &&
      st.st_dev == server.bound.st_dev)
    unlink(server.path.c_str());
  server.Flush(true);
  server.CloseAll();
  idle::Unregister(&server);
}

void StartFromEnvironment() {
  server.stallLimit = std::chrono::milliseconds(
      settings::NumberFromEnvironment("VORLIX_SPY_STALL_MS", 5000, 100, 600000));
  std::string path = runtime::GetEnv("VORLIX_SPY");
  if (path.empty()) return;
  std::string problem = Start(path);
  if (!problem.empty()) {
    runtime::LogMessage("VORLIX_SPY: " + problem + "; running without the spy");
    return;
  }
  runtime::AtPlatformExit(Stop);
}

}  // namespace spy_server
