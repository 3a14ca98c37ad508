// The caller's screen rows in their order: the drop file's page length, the caller's terminal
// (asked on the caller's own descriptor, not on the launcher's), what the sysop configured, the
// usual 24 (23 at the local console).
#include "tools/launch/screen_rows.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <string>

namespace {

// A pseudo-terminal of `rows` rows; its slave side stands for the caller's line.
struct Terminal {
  explicit Terminal(unsigned short rows) {
    winsize size{};
    size.ws_row = rows;
    size.ws_col = 80;
    openpty(&master, &slave, nullptr, nullptr, &size);
  }
  ~Terminal() {
    close(master);
    close(slave);
  }
  std::string Line() const { return "fd:" + std::to_string(slave); }
  int master = -1, slave = -1;
};

TEST(CallerRows, EachSourceInItsOrder) {
  Terminal tall(50), tiny(3);
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const std::string noTerminal = "fd:" + std::to_string(pipeFds[0]);
  struct Case {
    const char* what;
    int dropRows;
    std::string line;
    int configured;
    int rows;
  } cases[] = {
      {"the drop file's page length first", 30, tall.Line(), 40, 30},
      {"then the caller's terminal", 0, tall.Line(), 40, 50},
      {"the same terminal as a telnet line", 0, "telnet:" + std::to_string(tall.slave), 0, 50},
      {"a terminal of too few rows tells nothing", 0, tiny.Line(), 40, 40},
      {"a line that is no terminal tells nothing", 0, noTerminal, 40, 40},
      {"a TCP line has no terminal", 0, "tcp:127.0.0.1:2323", 0, 24},
      {"the usual rows for a caller", 0, noTerminal, 0, 24},
      {"and at the local console", 0, "", 0, 23},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CallerRows(c.dropRows, c.line, c.configured), c.rows) << c.what;
  close(pipeFds[0]);
  close(pipeFds[1]);
}

}  // namespace
