// serve --web with real callers: Debian's Chromium on the page (driven by the test's node
// script through playwright-core), and callers without a browser. The browser's terminal rows
// are checked against a telnet caller's screen of the same BBS (libvterm), the files the door
// leaves are read back, and a closed tab must end the door within a second.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lister/flag_record.h"
#include "session/records.h"
#include "tests/support/caller_terminal.h"
#include "tests/support/dir_watch.h"
#include "tests/support/file_text.h"
#include "tests/support/pidfd.h"

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

namespace {

constexpr milliseconds kWait(30000);

// A fresh directory for one test's BBS and logs, removed at the end.
struct TempDir {
  fs::path path;
  explicit TempDir(const std::string& name)
      : path(fs::temp_directory_path() / ("vorlix-" + name + "-" + std::to_string(getpid()))) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
};

// Runs a program to its end with its standard output to `out`.
int RunProgram(const std::vector<std::string>& args, const fs::path& out) {
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// serve with its web port, both ports picked free, its log in a file; as many web callers
// from one address as nodes unless told.
class WebHost {
 public:
  WebHost(const fs::path& dir, int nodes, int perAddress = 0) : dir_(dir), log_(dir / "serve.log") {
    DirWatch logs(dir.string(), IN_MODIFY);
    pid_ = fork();
    if (pid_ == 0) {
      int out = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
      dup2(out, 2);
      const std::string n = std::to_string(nodes), bbs = (dir / "bbs").string(),
                        m = std::to_string(perAddress > 0 ? perAddress : nodes);
      execl(VORLIX_HOST_BIN, VORLIX_HOST_BIN, "serve", "--port", "0", "--web", "0", "--nodes",
            n.c_str(), "--per-address", m.c_str(), "--bbs", bbs.c_str(), "--charset", "utf8",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    WaitForLog(logs, std::regex("web page at (http://[^ ]+/)"));
  }
  ~WebHost() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  std::string Url() const { return Match(std::regex("web page at (http://[^ ]+/)")); }
  int TelnetPort() const {
    return std::atoi(Match(std::regex("on 127\\.0\\.0\\.1:(\\d+) ")).c_str());
  }
  std::string Log() const { return FileText(log_); }
  pid_t Pid() const { return pid_; }
  fs::path Bbs() const { return dir_ / "bbs"; }
  // Waits until the log has a line matching `pattern`, as the log grows.
  bool WaitForLog(DirWatch& logs, const std::regex& pattern) const {
    const auto deadline = Clock::now() + kWait;
    while (!std::regex_search(Log(), pattern)) {
      const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      logs.WaitFor(log_.filename(), left);
    }
    return true;
  }

 private:
  std::string Match(const std::regex& pattern) const {
    std::smatch match;
    const std::string log = Log();
    return std::regex_search(log, match, pattern) ? match[1].str() : "";
  }
  fs::path dir_, log_;
  pid_t pid_;
};

// A telnet caller of serve: the door's bytes with telnet's commands taken out, on a UTF-8
// terminal (serve --charset utf8), until the scan prompt is drawn whole.
std::vector<std::string> TelnetFirstPage(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return {};
  CallerTerminal screen;
  screen.ReadUtf8();
  enum { kData, kIac, kOption, kSub, kSubIac } state = kData;
  auto promptDrawn = [&] {
    for (const std::string& row : screen.Rows())
      if (row.starts_with("[-More") && row.ends_with("]]")) return true;
    return false;
  };
  const auto deadline = Clock::now() + kWait;
  while (!promptDrawn() && Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) continue;
    unsigned char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    std::string data;
    for (ssize_t i = 0; i < n; ++i) {
      const unsigned char c = buffer[i];
      switch (state) {
        case kData: c == 0xFF ? void(state = kIac) : void(data += static_cast<char>(c)); break;
        case kIac:
          state = c == 0xFF   ? (data += '\xFF', kData)
                  : c == 0xFA ? kSub
                  : c >= 0xFB ? kOption
                              : kData;
          break;
        case kOption: state = kData; break;
        case kSub: state = c == 0xFF ? kSubIac : kSub; break;
        case kSubIac: state = c == 0xF0 ? kData : kSub; break;
      }
    }
    screen.Feed(data);
  }
  close(fd);
  return screen.Rows();
}

// The test's node script in one of its modes, its lines read as they come.
class WebCallers {
 public:
  explicit WebCallers(const std::vector<std::string>& args) {
    int out[2], in[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      std::vector<char*> argv{const_cast<char*>("node"), const_cast<char*>(VORLIX_WEB_CALLERS)};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      execvp("node", argv.data());
      _exit(127);
    }
    close(out[1]);
    close(in[0]);
    from_ = fdopen(out[0], "r");
    to_ = in[1];
  }
  ~WebCallers() {
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) kill(pid_, SIGTERM);
    if (to_ >= 0) close(to_);
    if (from_ != nullptr) fclose(from_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  // The next line the script says, split at its tabs; empty at its end.
  std::vector<std::string> Next() {
    char* line = nullptr;
    size_t room = 0;
    std::vector<std::string> fields;
    if (from_ != nullptr && getline(&line, &room, from_) > 0) {
      std::string text(line);
      if (text.ends_with('\n')) text.pop_back();
      for (size_t at = 0;;) {
        const size_t tab = text.find('\t', at);
        fields.push_back(text.substr(at, tab - at));
        if (tab == std::string::npos) break;
        at = tab + 1;
      }
    }
    free(line);
    return fields;
  }
  // The next line that starts with `step`, the script's failure when it says that instead.
  std::vector<std::string> Expect(const std::string& step) {
    for (std::vector<std::string> fields = Next(); !fields.empty(); fields = Next()) {
      if (fields[0] == step) return fields;
      if (fields[0] == "failed") {
        ADD_FAILURE() << "the web caller failed: " << (fields.size() > 1 ? fields[1] : "");
        return {};
      }
    }
    ADD_FAILURE() << "the web caller ended before '" << step << "'";
    return {};
  }
  void Tell(const std::string& line) { (void)!write(to_, (line + "\n").data(), line.size() + 1); }
  int Wait() {
    int status = 0;
    waitpid(std::exchange(pid_, -1), &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  FILE* from_ = nullptr;
  int to_ = -1;
};

std::string Joined(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) text += row + "\n";
  return text;
}

DoorDropRecord DropRecord(const fs::path& path) {
  DoorDropRecord drop;
  const std::string bytes = FileText(path);
  std::copy_n(bytes.begin(), std::min(bytes.size(), drop.bytes.size()), drop.bytes.begin());
  return drop;
}

// The door serve started for a caller: its only child.
pid_t OnlyChild(pid_t parent) {
  std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                         "/children");
  pid_t child = 0, more = 0;
  children >> child >> more;
  return more == 0 ? child : 0;
}

}  // namespace

TEST(WebPage, BrowserCallerSeesTheTelnetCallersPageAndFlagsWhatTheyChose) {
  TempDir dir("web-browse");
  WebHost host(dir.path, 2);
  ASSERT_FALSE(host.Url().empty()) << host.Log();
  const std::vector<std::string> telnet = TelnetFirstPage(host.TelnetPort());
  ASSERT_FALSE(telnet.empty()) << host.Log();

  const fs::path artifacts = VORLIX_TEST_ARTIFACTS;
  fs::create_directories(artifacts);
  WebCallers browser({"browse", host.Url(), artifacts.string()});
  std::vector<std::string> title = browser.Expect("title");
  ASSERT_EQ(title.size(), 3u);
  EXPECT_EQ(title[1], "The Demo Board - newest files first");
  EXPECT_NE(title[2].find("closing this tab hangs up"), std::string::npos) << title[2];
  std::vector<std::string> rows = browser.Expect("first-page");
  ASSERT_FALSE(rows.empty());
  rows.erase(rows.begin());
  EXPECT_EQ(Joined(rows), Joined(telnet));
  EXPECT_TRUE(fs::exists(artifacts / "web-first-page.png"));
  // The tag bar starts on the newest file; one row down is the second file line of the page.
  std::string tagged;
  for (size_t r = 4, files = 0; r < rows.size() && tagged.empty(); ++r)
    if (!rows[r].empty() && rows[r][0] != ' ' && rows[r][0] != '[' && ++files == 2)
      tagged = rows[r].substr(0, rows[r].find(' '));
  std::vector<std::string> ended = browser.Expect("ended");
  ASSERT_EQ(ended.size(), 2u);
  EXPECT_NE(ended[1].find("The call has ended"), std::string::npos) << ended[1];
  EXPECT_EQ(browser.Wait(), 0);

  // The browser's call is the one that flagged anything.
  DirWatch logs(dir.path.string(), IN_MODIFY);
  const std::regex flagged("node (\\d+) exit 0 .* flagged [^-]");
  ASSERT_TRUE(host.WaitForLog(logs, flagged)) << host.Log();
  std::smatch call;
  const std::string log = host.Log();
  ASSERT_TRUE(std::regex_search(log, call, flagged));
  EXPECT_EQ(flag_record::Names(FileText(host.Bbs() / "BBS" / ("FILEFLAG." + call[1].str()))),
            (std::vector<std::string>{tagged, "DEMO.ZIP"}))
      << log;
}

TEST(WebPage, ClosingTheTabMidScanEndsTheDoorWithinASecond) {
  TempDir dir("web-hangup");
  const fs::path bbs = dir.path / "bbs";
  ASSERT_EQ(RunProgram({VORLIX_HOST_BIN, "demo", "--dir", bbs.string(), "--no-run"},
                       dir.path / "demo.out"),
            0);
  // Old entries ahead of the first list's own: the nonstop scan has far to go after them.
  const fs::path list = bbs / "BBS" / "CONF1" / "DIR4.TXT";
  std::string old;
  for (int n = 0; n < 60000; ++n) {
    char line[96];
    std::snprintf(line, sizeof line, "OLD%05d.ZIP %8d  01-01-20  An old entry of a long list\r\n",
                  n, 1000 + n);
    old += line;
  }
  const std::string newer = FileText(list);
  std::ofstream(list, std::ios::binary | std::ios::trunc) << old << newer;

  WebHost host(dir.path, 1);
  WebCallers browser({"hangup", host.Url()});
  ASSERT_FALSE(browser.Expect("scanning").empty()) << host.Log();
  const pid_t door = OnlyChild(host.Pid());
  ASSERT_GT(door, 0);
  const int doorEnd = OpenPidFd(door);
  ASSERT_GE(doorEnd, 0);
  browser.Tell("close");
  std::vector<std::string> closed = browser.Expect("closed");
  ASSERT_EQ(closed.size(), 2u);
  ASSERT_TRUE(WaitForEnd(doorEnd, kWait));
  const auto ended = Clock::now().time_since_epoch();
  close(doorEnd);
  const auto tookMs = std::chrono::duration_cast<milliseconds>(
      ended - std::chrono::nanoseconds(std::stoll(closed[1])));
  RecordProperty("msFromTheTabClosedToTheDoorsEnd", static_cast<int>(tookMs.count()));
  EXPECT_LT(tookMs.count(), 1000) << "the door ended " << tookMs.count()
                                  << " ms after the tab closed";
  EXPECT_EQ(browser.Wait(), 0);

  DirWatch logs(dir.path.string(), IN_MODIFY);
  ASSERT_TRUE(host.WaitForLog(logs, std::regex("node 1 exit 0 .*CarrierLost=1"))) << host.Log();
  EXPECT_TRUE(DropRecord(bbs / "BBS" / "NODES" / "TQDOOR.1").CarrierLost());
}

TEST(WebPage, FiftyCallersAtOnceEachGetTheirOwnFirstPageAndOneMoreFindsEveryNodeBusy) {
  constexpr int kNodes = 50;
  TempDir dir("web-many");
  WebHost host(dir.path, kNodes, kNodes + 1);  // the node limit, not the address's, turns one away
  const std::vector<std::string> telnet = TelnetFirstPage(host.TelnetPort());
  ASSERT_FALSE(telnet.empty()) << host.Log();
  DirWatch logs(dir.path.string(), IN_MODIFY);
  ASSERT_TRUE(host.WaitForLog(logs, std::regex("node 1 exit")))
      << host.Log();  // node 1 is free again
  const fs::path wanted = dir.path / "first-page.txt";
  std::ofstream(wanted) << Joined(telnet);

  WebCallers callers({"many", host.Url(), std::to_string(kNodes + 1), wanted.string()});
  std::vector<std::string> many = callers.Expect("many");
  ASSERT_EQ(many.size(), 4u);
  EXPECT_EQ(many[1], "0")
      << many[3] << "\n(callers who saw neither the first page nor that every node is busy)";
  EXPECT_EQ(many[2], "1") << "callers told every node is busy";
  EXPECT_EQ(callers.Wait(), 0);
  // Each call had a node of its own, and each hung up.
  ASSERT_TRUE(host.WaitForLog(logs, std::regex("refused a caller: all 50 nodes busy")))
      << host.Log();
  for (int node = 1; node <= kNodes; ++node) {
    const std::regex call("node " + std::to_string(node) + " exit 0 .*CarrierLost=1");
    EXPECT_TRUE(host.WaitForLog(logs, call)) << "node " << node << "\n" << host.Log();
  }
}

TEST(WebPage, ServerRefusesAnotherSitesPageOversizedMessagesAndCallersOverTheAddressLimit) {
  TempDir dir("web-limits");
  WebHost host(dir.path, 4, 2);  // nodes to spare: only the address limit turns a caller away
  WebCallers callers({"limits", host.Url(), "2"});
  std::vector<std::string> limits = callers.Expect("limits");
  ASSERT_EQ(limits.size(), 4u);
  EXPECT_EQ(limits[1], "false") << "a page of another site opened a call";
  EXPECT_EQ(limits[2], "1009") << "a 64 KB message was taken";
  EXPECT_EQ(limits[3], "2") << "callers let in of 3 from one address that may have 2";
  EXPECT_EQ(callers.Wait(), 0);
  EXPECT_NE(host.Log().find("the page that called is not this server's"), std::string::npos)
      << host.Log();
  EXPECT_NE(host.Log().find("2 callers from that address already"), std::string::npos)
      << host.Log();
}
