// The caller's side of a ZMODEM download, for the tests and the benchmark: reads the caller's
// line (an inherited descriptor) up to the launcher's "start your ZMODEM download" line, then
// runs Debian's rz in a directory behind a relay on a socket pair. With "telnet" the relay
// speaks telnet as a client does: 0xFF doubled towards the host and telnet commands of its own
// mixed in, the host's commands taken out. It can cancel (five Ctrl-X, as a caller types them)
// or hang up after a number of bytes, or stall there (rz ended, the line read and the bytes
// dropped). It stays on the line until the host closes it, then prints rz's exit code and what
// it did.
//
//   rz_peer raw|telnet FD DIR [cancel N | hang-up N | stall N]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr unsigned char kIac = 255;

bool telnetMode = false;
int line = -1;

// The client's telnet reading: data bytes out of the wire bytes, commands dropped.
struct Decoder {
  enum { Data, Iac, Option, Sub, SubIac } state = Data;
  std::string Feed(const unsigned char* in, size_t n) {
    std::string data;
    data.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      if (state == Data) {  // a run of data up to the next IAC in one move
        const void* iac = std::memchr(in + i, kIac, n - i);
        const size_t stop = iac == nullptr
                                ? n
                                : static_cast<size_t>(static_cast<const unsigned char*>(iac) - in);
        data.append(reinterpret_cast<const char*>(in + i), stop - i);
        i = stop;
        if (i == n) break;
      }
      const unsigned char b = in[i];
      switch (state) {
        case Data:
          if (b == kIac) state = Iac;
          else data += static_cast<char>(b);
          break;
        case Iac:
          if (b == kIac) data += static_cast<char>(b), state = Data;
          else if (b >= 251) state = Option;
          else if (b == 250) state = Sub;
          else state = Data;
          break;
        case Option: state = Data; break;
        case Sub:
          if (b == kIac) state = SubIac;
          break;
        case SubIac: state = b == 240 ? Data : Sub; break;
      }
    }
    return data;
  }
} decoder;

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// What goes to the host: 0xFF doubled on telnet, with a NOP and a window size of ours before it.
std::string ToHost(const std::string& data) {
  if (!telnetMode) return data;
  static const char kNoise[] = "\xff\xf1\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0";
  std::string wire(kNoise, sizeof kNoise - 1);
  for (char c : data) wire += c == '\xff' ? std::string("\xff\xff") : std::string(1, c);
  return wire;
}

// Reads the line a byte at a time up to the announcement, so nothing after it is taken.
bool ReadAnnouncement() {
  std::string seen;
  const std::string end = "start your ZMODEM download\r\n";
  unsigned char b;
  while (read(line, &b, 1) == 1) {
    seen += telnetMode ? decoder.Feed(&b, 1) : std::string(1, static_cast<char>(b));
    if (seen.ends_with(end)) {
      const size_t from = seen.rfind("Sending ");
      std::printf("announced: %s\n", seen.substr(from, seen.size() - from - 2).c_str());
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 6) {
    std::fprintf(stderr, "usage: rz_peer raw|telnet FD DIR [cancel N | hang-up N | stall N]\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  setvbuf(stdout, nullptr, _IOLBF, 0);  // each report line reaches the test as it happens
  telnetMode = std::strcmp(argv[1], "telnet") == 0;
  line = std::atoi(argv[2]);
  fcntl(line, F_SETFL, fcntl(line, F_GETFL) & ~O_NONBLOCK);
  const std::string action = argc == 6 ? argv[4] : "";
  const long limit = argc == 6 ? std::atol(argv[5]) : -1;
  if (!ReadAnnouncement()) {
    std::printf("no announcement\n");
    return 1;
  }
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return 1;
  const pid_t rz = fork();
  if (rz == 0) {
    dup2(pair[1], 0);
    dup2(pair[1], 1);
    close(pair[0]);
    close(pair[1]);
    close(line);
    if (chdir(argv[3]) != 0) _exit(126);
    execlp("rz", "rz", "-q", "-y", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pair[1]);
  const int toRz = pair[0];
  long fromHost = 0;
  bool rzOpen = true;
  int rzStatus = -1;
  unsigned char buffer[65536];
  for (;;) {
    pollfd p[2] = {{line, POLLIN, 0}, {rzOpen ? toRz : -1, POLLIN, 0}};
    if (poll(p, 2, -1) < 0) continue;
    if (p[0].revents != 0) {
      const ssize_t n = read(line, buffer, sizeof buffer);
      if (n <= 0) break;  // the host closed the line
      fromHost += n;
      const std::string data = telnetMode ? decoder.Feed(buffer, static_cast<size_t>(n))
                                          : std::string(reinterpret_cast<char*>(buffer),
                                                        static_cast<size_t>(n));
      if (rzOpen) WriteAll(toRz, data);
      if (rzOpen && limit >= 0 && fromHost >= limit) {
        kill(rz, SIGKILL);
        waitpid(rz, &rzStatus, 0);
        rzOpen = false;
        if (action == "hang-up") {
          std::printf("hung up after %ld bytes\n", fromHost);
          return 0;
        }
        if (action == "stall") {
          std::printf("stalled after %ld bytes\n", fromHost);
          continue;
        }
        WriteAll(line, ToHost("\x18\x18\x18\x18\x18"));
        std::printf("cancelled after %ld bytes\n", fromHost);
      }
    }
    if (rzOpen && p[1].revents != 0) {
      const ssize_t n = read(toRz, buffer, sizeof buffer);
      if (n > 0) {
        WriteAll(line,
                 ToHost(std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(n))));
      } else {
        rzOpen = false;
        waitpid(rz, &rzStatus, 0);
      }
    }
  }
  if (rzOpen) {
    close(toRz);
    waitpid(rz, &rzStatus, 0);
  }
  std::printf("rz exit %d\n", WIFEXITED(rzStatus) ? WEXITSTATUS(rzStatus) : -1);
  return 0;
}
