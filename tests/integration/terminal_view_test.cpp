// The sysop's terminal view end to end in a real terminal (tmux): cells, colours, blink and
// cursor on the screen, the sysop's keys as PC keys, and the terminal put back on every exit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/dir_watch.h"
#include "tests/support/file_text.h"
#include "tests/support/tmux_session.h"

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kHangBound{30000};  // only a probe or shell that hangs reaches it

bool Eventually(const std::function<bool()>& condition, milliseconds timeout = milliseconds(5000)) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return true;
}

// The probe inside a shell that notes the terminal's modes before and after it, and its exit.
class ProbeInTmux {
 public:
  explicit ProbeInTmux(const std::string& env) {
    char dir[] = "/tmp/vorlix-view-XXXXXX";
    dir_ = mkdtemp(dir);
    std::string script = "stty -g > " + dir_ + "/before; " + env + " PROBE_READY=" + dir_ +
                         "/ready VORLIX_SCREEN_DUMP=" + dir_ + "/dump " + CONSOLE_PROBE_BIN +
                         "; echo \"ENDED rc=$?\"; stty -g > " + dir_ + "/after; exec sleep 60";
    watch_ = std::make_unique<DirWatch>(dir_, IN_CLOSE_WRITE);
    tmux_ = std::make_unique<TmuxSession>("sh -c '" + script + "'");
  }
  ~ProbeInTmux() {
    tmux_.reset();
    ShellOutput("rm -rf " + dir_);
  }
  // Once the probe is up; then, once the shell noted the modes the probe left.
  bool Ready() { return watch_->WaitFor("ready", kHangBound); }
  bool ModesNotedAfter() { return watch_->WaitFor("after", kHangBound); }
  std::string Display(const std::string& format) const {
    return tmux_->Tmux("display-message -p -t " + tmux_->Name() + " '" + format + "'");
  }
  std::string CaptureWithColours() const {
    return tmux_->Tmux("capture-pane -e -p -t " + tmux_->Name());
  }
  // The probe is the shell's child.
  pid_t ProbePid() const {
    std::string shell = Display("#{pane_pid}");
    std::string children = FileText("/proc/" + std::to_string(std::stoi(shell)) + "/task/" +
                                    std::to_string(std::stoi(shell)) + "/children");
    return children.empty() ? -1 : std::stoi(children);
  }
  std::string File(const char* name) const { return FileText(dir_ + "/" + name); }

  std::string dir_;
  std::unique_ptr<DirWatch> watch_;
  std::unique_ptr<TmuxSession> tmux_;
};

const std::string kFirstRow = "PROBE \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 \xE2\x98\xBA";

void ExpectRestored(ProbeInTmux& probe, const std::string& exit, const char* name) {
  ASSERT_TRUE(probe.tmux_->WaitFor(exit)) << name << "\n" << probe.tmux_->Capture();
  ASSERT_TRUE(probe.ModesNotedAfter()) << name;
  EXPECT_EQ(probe.File("after"), probe.File("before")) << name << ": terminal modes";
  EXPECT_EQ(probe.Display("#{alternate_on} #{cursor_flag}"), "0 1\n") << name;
  EXPECT_EQ(probe.tmux_->Capture().find("PROBE"), std::string::npos) << name;
}

}  // namespace

TEST(TerminalViewInTmux, ShowsTheScreenAndTurnsKeysIntoPcKeys) {
  ProbeInTmux probe("VORLIX_CONSOLE=tty");
  ASSERT_TRUE(probe.Ready());
  ASSERT_TRUE(probe.tmux_->WaitFor(kFirstRow)) << probe.tmux_->Capture();
  // The SGR sequences tmux puts right before `text`, in any order.
  auto styled = [&](const std::string& text, std::vector<std::string> sgrs) {
    return Eventually([&] {
      std::string capture = probe.CaptureWithColours();
      size_t at = capture.find(text);
      if (at == std::string::npos) return false;
      size_t start = capture.rfind('\n', at);
      std::string before = capture.substr(start == std::string::npos ? 0 : start + 1, at - start);
      for (const std::string& sgr : sgrs)
        if (before.find("\x1b[" + sgr + "m") == std::string::npos) return false;
      return true;
    });
  };
  EXPECT_TRUE(styled("PROBE", {"93", "44"})) << "yellow on blue";
  EXPECT_TRUE(styled("blink", {"5", "91"})) << "blinking light red";
  ASSERT_TRUE(probe.tmux_->WaitFor("END"));
  std::string screen = probe.tmux_->Capture();
  EXPECT_EQ(screen.substr(screen.rfind('\n', screen.size() - 2) + 1),
            std::string(74, ' ') + "END\n");
  EXPECT_EQ(probe.Display("#{cursor_x},#{cursor_y} #{cursor_flag}"), "9,2 1\n");

  struct Batch {
    std::vector<std::string> keys;  // tmux key names
    std::string shown;
  };
  const Batch batches[] = {
      {{"F1", "F10", "S-F1", "S-F10", "C-F1", "C-F10"}, "KEYS 003B 0044 0054 005D 005E 0067"},
      {{"M-a", "M-s", "M-c", "M-f", "M-q", "M-h", "M-x"},
       "KEYS 001E 001F 002E 0021 0010 0023 002D"},
      {{"Up", "Down", "Left", "Right", "Home", "End", "PPage", "NPage", "DC"},
       "KEYS 0048 0050 004B 004D 0047 004F 0049 0051 0053"},
      {{"BSpace", "Enter", "Tab", "x"}, "KEYS 08 0D 09 78"},
      {{"Escape"}, "KEYS 1B"},  // a lone ESC is the Esc key once nothing follows
  };
  for (const Batch& batch : batches) {
    probe.tmux_->SendKeys({"Space"});
    probe.tmux_->SendKeys(batch.keys);
    EXPECT_TRUE(probe.tmux_->WaitFor(batch.shown + "\n")) << probe.tmux_->Capture();
  }

  probe.tmux_->SendKeys({"q"});
  ExpectRestored(probe, "ENDED rc=0", "q");
  EXPECT_NE(probe.File("dump").find(kFirstRow), std::string::npos);
}

TEST(TerminalViewInTmux, TerminalIsPutBackOnEveryExit) {
  struct Case {
    const char* name;
    const char* key;  // or a signal sent to the probe
    int signal;
    const char* exit;
  };
  const Case cases[] = {
      {"run-time error", "e", 0, "ENDED rc=5"},    {"abort", "a", 0, "ENDED rc=134"},
      {"SIGINT", nullptr, SIGINT, "ENDED rc=130"}, {"SIGQUIT", nullptr, SIGQUIT, "ENDED rc=131"},
      {"SIGSEGV", nullptr, SIGSEGV, "ENDED rc="},  // 139, or the sanitizer's report first
  };
  for (const Case& c : cases) {
    ProbeInTmux probe("VORLIX_CONSOLE=tty");
    ASSERT_TRUE(probe.Ready()) << c.name;
    ASSERT_TRUE(probe.tmux_->WaitFor(kFirstRow)) << c.name;
    if (c.key != nullptr) {
      probe.tmux_->SendKeys({c.key});
    } else {
      ASSERT_EQ(kill(probe.ProbePid(), c.signal), 0) << c.name;
    }
    ExpectRestored(probe, c.exit, c.name);
  }
}

TEST(TerminalViewInTmux, AutoStaysOffTheCallersLineAndUnusableTerminalsAreLeftAlone) {
  struct Case {
    const char* env;
    bool shown;
  };
  const Case cases[] = {
      {"VORLIX_CONSOLE=auto", true},
      {"VORLIX_COM1=stdio", false},  // the terminal is the caller's line
      {"VORLIX_CONSOLE=none", false},
      {"TERM=dumb VORLIX_CONSOLE=tty", false},  // cannot place the cursor: headless, said on stderr
  };
  for (const Case& c : cases) {
    ProbeInTmux probe(c.env);
    ASSERT_TRUE(probe.Ready()) << c.env;
    // Drawn before it was ready; tmux may show it a moment later.
    if (c.shown) EXPECT_TRUE(probe.tmux_->WaitFor("PROBE")) << c.env;
    else EXPECT_EQ(probe.tmux_->Capture().find("PROBE"), std::string::npos) << c.env;
  }
}
