// One ZMODEM download of a file, for bench/zmodem-bench.sh to time under hyperfine:
//   zmodem_bench handoff FILE DIR   the launcher's hand-off: sz through SendByZmodem onto a
//                                   loopback TCP connection that speaks telnet, received by
//                                   rz behind the tests' telnet client (rz_peer)
//   zmodem_bench handoff-pty FILE DIR  the hand-off onto a pseudo-terminal (the launcher on its
//                                   terminal side, rz_peer raw on the other)
//   zmodem_bench direct FILE DIR    sz straight to rz on a pseudo-terminal pair, nothing between
//   zmodem_bench direct-socket FILE DIR  sz straight to rz on a socket pair
// Exits non-zero when the file did not arrive whole.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/launch/zmodem.h"

namespace {

// Runs `argv` in `dir` with standard input and output on `fd`; its process.
pid_t Spawn(const std::vector<std::string>& args, int fd, const char* dir, int keepFd = -1) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (fd >= 0) {
      dup2(fd, 0);
      dup2(fd, 1);
    }
    if (keepFd >= 0 && keepFd != 3) dup2(keepFd, 3);
    if (keepFd == 3) fcntl(3, F_SETFD, 0);
    if (dir != nullptr && chdir(dir) != 0) _exit(126);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

int Reap(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// A loopback TCP connection: {host's end, caller's end}.
bool Loopback(int ends[2]) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return false;
  ends[1] = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(ends[1], reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
  ends[0] = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  close(listener);
  return ends[0] >= 0;
}

int Handoff(const std::string& file, const char* dir) {
  int ends[2];
  if (!Loopback(ends)) return 2;
  const pid_t peer = Spawn({RZ_PEER_BIN, "telnet", "3", dir}, -1, nullptr, ends[1]);
  close(ends[1]);
  const TransferResult result =
      SendByZmodem("/usr/bin/sz", "telnet:" + std::to_string(ends[0]), {file},
                   std::chrono::steady_clock::now() + std::chrono::hours(1));
  close(ends[0]);
  const int peerExit = Reap(peer);
  return result.end == TransferEnd::Done && result.sent == std::vector<bool>{true} && peerExit == 0
             ? 0
             : 1;
}

int HandoffPty(const std::string& file, const char* dir) {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return 2;
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD,
        FD_CLOEXEC);  // the caller's side sees the hang-up when the launcher closes it
  const pid_t peer = Spawn({RZ_PEER_BIN, "raw", "3", dir}, -1, nullptr, master);
  close(master);
  const TransferResult result = SendByZmodem("/usr/bin/sz", "fd:" + std::to_string(slave), {file},
                                             std::chrono::steady_clock::now() +
                                                 std::chrono::hours(1));
  close(slave);
  const int peerExit = Reap(peer);
  return result.end == TransferEnd::Done && result.sent == std::vector<bool>{true} && peerExit == 0
             ? 0
             : 1;
}

// sz and rz on the two ends of a pseudo-terminal pair, or of a socket pair.
int Direct(const std::string& file, const char* dir, bool socketPair) {
  int master = -1, slave = -1;
  int pair[2];
  if (socketPair) {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 2;
    master = pair[0], slave = pair[1];
  } else if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    return 2;
  }
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  const pid_t rz = Spawn({"rz", "-q", "-y"}, master, dir);
  const pid_t sz = Spawn({"sz", "-q", file}, slave, nullptr);
  close(master);
  close(slave);
  const int szExit = Reap(sz), rzExit = Reap(rz);
  return szExit == 0 && rzExit == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 4 ? argv[1] : "";
  if (mode == "handoff") return Handoff(argv[2], argv[3]);
  if (mode == "handoff-pty") return HandoffPty(argv[2], argv[3]);
  if (mode == "direct" || mode == "direct-socket")
    return Direct(argv[2], argv[3], mode == "direct-socket");
  std::fprintf(stderr, "usage: zmodem_bench handoff|handoff-pty|direct|direct-socket FILE DIR\n");
  return 2;
}
