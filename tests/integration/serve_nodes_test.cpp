// serve's node table when the machine cannot make a process for a door: strace makes serve's
// first fork fail (EAGAIN, as when the machine is out of processes or memory). The caller is told
// and the node stays free for the next one; a failed fork once closed the line without a word,
// kept -1 as the node's door for good (every later caller turned away as busy) and made the
// hang-up at serve's end a kill(-1) of every process it could signal.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/dir_watch.h"
#include "tests/support/file_text.h"

namespace fs = std::filesystem;
using std::chrono::milliseconds;

namespace {

// A raw caller: everything the host sends, until a text arrives or the line closes.
class RawCaller {
 public:
  explicit RawCaller(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawCaller() { close(fd_); }
  // Reads until `text` has come (true) or the line closed first; the bound only catches a hang.
  bool WaitFor(const std::string& text) {
    while (connected_ && !closed_ && received_.find(text) == std::string::npos) Read();
    return received_.find(text) != std::string::npos;
  }
  bool WaitClosed() {
    while (connected_ && !closed_) Read();
    return closed_;
  }
  void Send(const std::string& bytes) { send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  const std::string& Received() const { return received_; }

 private:
  void Read() {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 30000) <= 0) {
      connected_ = false;  // nothing in the bound: hung
      return;
    }
    char buffer[4096];
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) closed_ = true;
    else received_.append(buffer, static_cast<size_t>(n));
  }
  int fd_;
  bool connected_ = false, closed_ = false;
  std::string received_;
};

// serve under strace that fails its first fork, its log in a file; ended by SIGTERM to serve
// (strace's only tracee, so strace ends with it) whenever the test ends.
class ServeUnderStrace {
 public:
  explicit ServeUnderStrace(const fs::path& dir) : log_(dir.string() + ".log") {
    DirWatch logWrites(dir.parent_path().string(), IN_MODIFY);
    strace_ = fork();
    if (strace_ == 0) {
      int out = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out, 1);
      dup2(out, 2);
      // Not following the doors: only serve's own first fork fails.
      execlp("strace", "strace", "-o", "/dev/null", "-e", "trace=clone", "-e",
             "inject=clone:error=EAGAIN:when=1", VORLIX_HOST_BIN, "serve", "--port", "0", "--nodes",
             "1", "--bbs", dir.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    do {
      const std::string text = Log();
      if (auto at = text.find("127.0.0.1:"); at != std::string::npos)
        port_ = std::atoi(text.c_str() + at + 10);
    } while (port_ == 0 &&
             logWrites.WaitFor(fs::path(log_).filename().string(), milliseconds(30000)));
  }
  ~ServeUnderStrace() {
    if (strace_ > 0) End();
    fs::remove(log_);
  }
  int Port() const { return port_; }
  std::string Log() const { return FileText(log_); }
  // serve hung up and ended, and strace with it: strace's exit status.
  int End() {
    const std::string self = std::to_string(strace_);
    const pid_t serve = std::atoi(
        FileText("/proc/" + self + "/task/" + self + "/children").c_str());
    if (serve > 0) kill(serve, SIGTERM);
    else kill(strace_, SIGKILL);
    int status = 0;
    waitpid(strace_, &status, 0);
    strace_ = 0;
    return status;
  }

 private:
  std::string log_;
  pid_t strace_ = 0;
  int port_ = 0;
};

}  // namespace

TEST(ServeNodes, ADoorThatCannotBeStartedTurnsTheCallerAwayAndLeavesTheNodeFree) {
  const fs::path dir = fs::temp_directory_path() /
                       ("vorlix-serve-nodes-" + std::to_string(getpid()));
  fs::remove_all(dir);
  ServeUnderStrace host(dir);
  ASSERT_NE(host.Port(), 0) << host.Log();
  {
    RawCaller first(host.Port());
    EXPECT_TRUE(first.WaitFor("The door could not be started. Please call again"))
        << first.Received();
    EXPECT_TRUE(first.WaitClosed());
  }
  {  // The one node is still free: the next caller gets the door on it.
    RawCaller second(host.Port());
    EXPECT_TRUE(second.WaitFor("More")) << second.Received();
    second.Send("Q");
    EXPECT_TRUE(second.WaitFor("Press a key")) << second.Received();
    second.Send(" ");
    EXPECT_TRUE(second.WaitClosed());
  }
  const int status = host.End();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string log = host.Log();
  EXPECT_NE(log.find("could not start the door on node 1: Resource temporarily unavailable"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("node 1 exit 0"), std::string::npos) << log;
  fs::remove_all(dir);
}
