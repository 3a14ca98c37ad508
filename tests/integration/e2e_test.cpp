// End-to-end runs with real programs around the door: Debian's telnet client against the
// loopback host, a serial line through a pseudo-terminal pair made by socat, and a sysop at the
// local keyboard of a real terminal.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/bbs_fixture.h"
#include "tests/support/dir_watch.h"
#include "tests/support/door_process.h"
#include "tests/support/file_text.h"
#include "tests/support/tmux_session.h"

namespace fs = std::filesystem;
using std::chrono::milliseconds;

namespace {

// Polls the condition every 50 ms until it holds or the timeout has run out, and returns how it
// ended. A zero timeout still gives one check, made by the last line.
bool WaitUntil(const std::function<bool()>& condition, milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(milliseconds(50));
  }
  // One more look after the deadline: the condition may have turned true during the last sleep.
  return condition();
}

// The loopback host in the background, its log in a file.
class Host {
 public:
  // Returns when the host has logged its port, or after ten seconds without one. The constructor
  // reports no failure itself, so a test must check Port() before it connects.
  explicit Host(const std::string& dir) : log_(dir + ".log") {
    pid_ = fork();
    if (pid_ == 0) {
      int out = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      // Both streams go to the one file, since Port() and the tests search it for what the host
      // prints.
      dup2(out, 1);
      dup2(out, 2);
      // Port 0 lets the system pick a free port, so runs side by side do not collide; the real
      // number is then read back from the log.
      execl(VORLIX_HOST_BIN, VORLIX_HOST_BIN, "serve", "--port", "0", "--nodes", "2", "--bbs",
            dir.c_str(), "--charset", "utf8", static_cast<char*>(nullptr));
      // Reached only when exec fails. _exit skips the exit handlers and stdio buffers that the
      // child copied from the test process.
      _exit(127);
    }
    WaitUntil([&] { return Port() != 0; }, milliseconds(10000));
  }
  // Waits for the host to end before the log is removed, so no child process is left behind.
  ~Host() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    fs::remove(log_);
  }
  int Port() const {
    std::string text = FileText(log_);
    auto at = text.find("127.0.0.1:");
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + 10);
  }
  std::string Log() const { return FileText(log_); }

 private:
  std::string log_;
  pid_t pid_;
};

// socat joining two pseudo-terminals, ended with the test however it ends.
class PtyPair {
 public:
  // Returns at once, before socat has made its links, so the test has to wait for both names. Raw
  // mode without echo passes the bytes through unchanged.
  PtyPair(const std::string& near, const std::string& far) {
    pid_ = fork();
    if (pid_ == 0) {
      int devnull = open("/dev/null", O_RDWR);
      dup2(devnull, 1);
      dup2(devnull, 2);
      execlp("socat", "socat", ("pty,raw,echo=0,link=" + near).c_str(),
             ("pty,raw,echo=0,link=" + far).c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~PtyPair() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_;
};

}  // namespace

// The process id in the directory name keeps runs at the same time apart.
TEST(EndToEnd, TelnetClientBrowsesAndQuits) {
  const std::string dir =
      (fs::temp_directory_path() / ("vorlix-e2e-" + std::to_string(getpid()))).string();
  fs::remove_all(dir);
  {
    // The inner block ends the telnet session first and then the host, both before their directory
    // is removed.
    Host host(dir);
    ASSERT_NE(host.Port(), 0) << host.Log();
    TmuxSession telnet("telnet 127.0.0.1 " + std::to_string(host.Port()));
    ASSERT_TRUE(telnet.WaitFor("[-More", milliseconds(10000))) << telnet.Capture();
    EXPECT_TRUE(telnet.WaitFor("VORLIX 3.3")) << telnet.Capture();
    // serve --charset utf8: the glyphs reach a UTF-8 terminal.
    EXPECT_TRUE(telnet.WaitFor("\u25BC")) << telnet.Capture();
    telnet.SendText("F");
    ASSERT_TRUE(telnet.WaitFor("Files to flag")) << telnet.Capture();
    telnet.SendText("demo.zip");
    telnet.SendKeys({"Enter"});
    telnet.SendText("Q");
    ASSERT_TRUE(telnet.WaitFor("Press a key")) << telnet.Capture();
    telnet.SendText(" ");
    // The host writes its exit line in its own time after the last key, so the log is polled for
    // it.
    EXPECT_TRUE(WaitUntil([&] { return host.Log().find("node 1 exit 0") != std::string::npos; },
                          milliseconds(10000)))
        << host.Log();
    // The name was typed in lower case; the log has it in capitals.
    EXPECT_NE(host.Log().find("flagged DEMO.ZIP"), std::string::npos) << host.Log();
    // Every log line starts with its ISO 8601 time stamp.
    std::istringstream log(host.Log());
    // regex_match needs the whole line to fit: time stamp with zone offset, a space, then
    // "serving" or "node" and more text.
    const std::regex stamped(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d (serving|node) .*)");
    for (std::string line; std::getline(log, line);)
      EXPECT_TRUE(std::regex_match(line, stamped)) << line;
  }
  fs::remove_all(dir);
}

TEST(EndToEnd, SerialLineThroughPseudoTerminalPair) {
  BbsFixture bbs;
  bbs.Write();
  const std::string link = bbs.Path("ttyDOOR"), far = bbs.Path("ttyCALLER");
  // The watch starts before socat does, so a link made right away is not missed. The exists() test
  // in the loop covers a link that is already there.
  DirWatch links(bbs.Path(""), IN_CREATE);
  PtyPair pair(link, far);
  for (const char* name : {"ttyDOOR", "ttyCALLER"})
    ASSERT_TRUE(fs::exists(bbs.Path(name)) || links.WaitFor(name, milliseconds(30000))) << name;
  // O_NOCTTY keeps this line from becoming the controlling terminal of the test process.
  int caller = open(far.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(caller, 0);

  DoorOptions options = OptionsFor(bbs);
  // The door opens the near end by its link, while the test talks through the far end it has just
  // opened.
  options.callerLine = "tty:" + link;
  options.callerSide = caller;
  DoorProcess door(options);
  ASSERT_TRUE(door.WaitForText("[-More", milliseconds(10000)))
      << door.Screen().Text() << door.Stderr();
  door.Send("Q");
  ASSERT_TRUE(door.WaitForText("Press a key")) << door.Screen().Text();
  door.Send(" ");
  EXPECT_EQ(door.Wait(), 0) << door.Stderr();
}

TEST(EndToEnd, SysopKeysAtTheLocalKeyboard) {
  BbsFixture bbs;
  bbs.drop.SetLocalMode(true);
  bbs.drop.SetStatusBarOn(true);
  bbs.drop.SetScreenLength(23);  // under the bar
  bbs.Write();
  std::vector<std::string> env = bbs.Environment();
  env.push_back("VORLIX_CONSOLE=tty");
  env.push_back("TERM=xterm-256color");
  TmuxSession local("cd " + bbs.DoorDir() + " && " + VORLIX_BIN + " 1", env);
  ASSERT_TRUE(local.WaitFor("[-More", milliseconds(10000))) << local.Capture();
  // An hour less the seconds already used shows as 59 whole minutes.
  EXPECT_TRUE(local.WaitFor("Left: 59")) << local.Capture();

  // At the scan prompt the local keyboard types into the lister; at a line prompt the sysop's
  // keys act.
  local.SendText("F");
  ASSERT_TRUE(local.WaitFor("Files to flag")) << local.Capture();
  // Five minutes more: 59 becomes 64.
  local.SendKeys({"PageUp"});
  EXPECT_TRUE(local.WaitFor("Left: 64")) << local.Capture();
  local.SendKeys({"M-c"});
  EXPECT_TRUE(local.WaitFor("Flags:[AsCqf-]")) << local.Capture();
  local.SendKeys({"F10"});
  // F10 hides the bar and the next F10 brings it back. WaitFor looks for text that appears, so
  // text that goes away is polled for.
  EXPECT_TRUE(WaitUntil([&] { return local.Capture().find("Flags:[") == std::string::npos; },
                        milliseconds(3000)))
      << local.Capture();
  local.SendKeys({"F10"});
  EXPECT_TRUE(local.WaitFor("Flags:[")) << local.Capture();
  local.SendKeys({"F1"});
  EXPECT_TRUE(local.WaitFor("This is Sysop, How can I help you?")) << local.Capture();
  local.SendText("exit");
  local.SendKeys({"Enter"});
  EXPECT_TRUE(local.WaitFor("Ending Chat.")) << local.Capture();
  local.SendText("F");
  ASSERT_TRUE(local.WaitFor("Files to flag")) << local.Capture();
  local.SendKeys({"M-h"});
  // The drop file is read back only after the program has gone, when nothing can still be writing
  // it.
  ASSERT_TRUE(WaitUntil([&] { return !local.Alive(); }, milliseconds(5000))) << local.Capture();

  DoorDropRecord after;
  std::string bytes = bbs.ReadFile("BBS/TQDOOR.1");
  // The size must be right before the copy, which would otherwise run past the end of the record's
  // fixed array.
  ASSERT_EQ(bytes.size(), 1453u);
  std::copy(bytes.begin(), bytes.end(), after.bytes.begin());
  // 3600 + 300 seconds is the most that can be left; the lower bound allows the run almost 50
  // seconds of it.
  EXPECT_GT(after.TimeLeft(), 3600 + 250);  // PgUp added five minutes
  EXPECT_LE(after.TimeLeft(), 3600 + 300);
  EXPECT_TRUE(after.FlagC());
  EXPECT_TRUE(after.ChatHappened());
}

TEST(EndToEnd, DemoShowsTheFirstPageAndWhereTheFlagsWent) {
  const std::string dir =
      (fs::temp_directory_path() / ("vorlix-demo-" + std::to_string(getpid()))).string();
  fs::remove_all(dir);
  {
    // The sleep keeps the terminal open after the demo ends, so that its closing lines can still
    // be captured.
    TmuxSession demo(std::string(VORLIX_HOST_BIN) + " demo --dir " + dir + "; sleep 30",
                     {"TERM=xterm-256color"});
    ASSERT_TRUE(demo.WaitFor("[-More", milliseconds(10000))) << demo.Capture();
    EXPECT_NE(demo.Capture().find("The Demo Board"), std::string::npos) << demo.Capture();
    EXPECT_NE(demo.Capture().find("Today"), std::string::npos) << demo.Capture();
    demo.SendText("F");
    ASSERT_TRUE(demo.WaitFor("Files to flag")) << demo.Capture();
    demo.SendText("guide28.zip");
    demo.SendKeys({"Enter"});
    demo.SendText("Q");
    ASSERT_TRUE(demo.WaitFor("Press a key")) << demo.Capture();
    demo.SendText(" ");
    ASSERT_TRUE(demo.WaitFor("The flag file for the host is")) << demo.Capture();
    EXPECT_TRUE(demo.WaitFor("GUIDE28.ZIP")) << demo.Capture();
  }
  fs::remove_all(dir);
}
