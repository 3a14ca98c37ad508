// A local-mode start on a real terminal: the window below the status bar or the whole screen,
// and the sysop's terminal as it was once the door has ended.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/bbs_fixture.h"
#include "tests/support/tmux_session.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int RowOf(const std::vector<std::string>& rows, const std::string& text) {
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].find(text) != std::string::npos) return static_cast<int>(i) + 1;
  return 0;
}

}  // namespace

TEST(LocalTerminal, WindowBelowTheBarOrTheWholeScreenAndTheTerminalRestored) {
  using std::chrono::milliseconds;
  for (bool statusBar : {true, false}) {
    BbsFixture bbs;
    bbs.drop.SetLocalMode(true);
    bbs.drop.SetStatusBarOn(statusBar);
    bbs.drop.SetScreenLength(15);  // the first page fits the window
    bbs.Write();
    const std::vector<std::string> env = bbs.TerminalEnvironment();
    // After the door: its exit code and the terminal's echo and canonical modes, then a pause so
    // the pane stays as it is while the test reads it.
    TmuxSession terminal("sh -c 'cd " + bbs.DoorDir() + " && " + VORLIX_BIN +
                             " 1; echo EXIT=$?; stty -a | tr \" ;\" \"\\n\\n\" | grep -x -e echo "
                             "-e icanon; sleep 10'",
                         env);
    ASSERT_TRUE(terminal.WaitFor("Test Files", milliseconds(10000))) << terminal.Capture();
    std::vector<std::string> rows = Lines(terminal.Capture());
    // The title bar's middle line: the second line of the window.
    EXPECT_EQ(RowOf(rows, "Test Files"), statusBar ? 4 : 2) << terminal.Capture();
    EXPECT_EQ(RowOf(rows, "Test Caller") == 1, statusBar) << terminal.Capture();

    terminal.SendText("Q");
    ASSERT_TRUE(terminal.WaitFor("Press a key")) << terminal.Capture();
    terminal.SendText(" ");
    ASSERT_TRUE(terminal.WaitFor("EXIT=0")) << terminal.Capture();
    ASSERT_TRUE(terminal.WaitFor("icanon")) << terminal.Capture();
    rows = Lines(terminal.Capture());
    EXPECT_NE(RowOf(rows, "echo"), 0) << "echo is off after the door: " << terminal.Capture();
  }
}
