// Where the local screen goes, and the screen dump file.
#include "platform/linux/terminal_view.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/linux/screen_dump.h"

namespace {

using terminal_view::Console;

// Runs the choice of where the local screen goes through a table of settings and terminal states,
// then writes a screen dump into a temporary directory and checks both the bytes on disk and the
// message of a failed write.
TEST(TerminalView, ConsoleSettingDecidesWhereTheScreenGoes) {
  struct Row {
    const char* setting;
    Console console;
    bool haveTerminal, terminalIsCallerLine, show;
  };
  // Tty shows even without a terminal and None hides even with one, so the two flags decide just
  // for Auto and Unknown.
  const Row rows[] = {
      {"", Console::Auto, true, false, true},
      {"auto", Console::Auto, true, false, true},
      {"auto", Console::Auto, true, true, false},    // the terminal is the caller's line
      {"auto", Console::Auto, false, false, false},  // no terminal: headless
      {"tty", Console::Tty, true, true, true},
      {"tty", Console::Tty, false, false, true},
      {"none", Console::None, true, false, false},
      {"TTY", Console::Unknown, true, false, true},  // unknown values act as auto
      {"bogus", Console::Unknown, true, true, false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(terminal_view::ParseConsole(r.setting), r.console) << r.setting;
    EXPECT_EQ(terminal_view::ShowOnTerminal(r.console, r.haveTerminal, r.terminalIsCallerLine),
              r.show)
        << r.setting << " terminal=" << r.haveTerminal << " caller=" << r.terminalIsCallerLine;
  }
}

TEST(ScreenDump, WritesTheTextAndReportsFailures) {
  // mkdtemp overwrites the six X in place, so this must be a writable array.
  char dir[] = "/tmp/vorlix-dump-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/screen.txt";
  {
    // The block closes the stream, so the old text is on disk before Write replaces it.
    std::ofstream old(path);
    old << "an older and much longer dump that must not survive\n";
  }
  EXPECT_EQ(screen_dump::Write(path, "\xE2\x96\xA0 line\n\n"), "");
  std::ifstream in(path, std::ios::binary);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), "\xE2\x96\xA0 line\n\n");

  std::string problem = screen_dump::Write(std::string(dir) + "/missing/screen.txt", "x");
  EXPECT_NE(problem.find("missing/screen.txt: open: No such file"), std::string::npos) << problem;
  // rmdir removes only an empty directory, so the file goes first.
  unlink(path.c_str());
  rmdir(dir);
}

}  // namespace
