// The launcher's log lines: what a caller chose (a name, an alias, a location) never reaches
// the sysop's terminal as a control: each control byte, and each byte that is not UTF-8, as
// \xNN; text, UTF-8 included, as it is.
#include "tools/launch/log.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/file_text.h"
#include "tests/support/session_fakes.h"

namespace {

TEST(LaunchLog, ControlBytesAreWrittenAsEscapes) {
  using namespace std::string_literals;
  struct Case {
    std::string text, logged;
  };
  const Case cases[] = {
      {"Jo\x1b]2;owned\x07\x1b[2J",
       R"(Jo\x1b]2;owned\x07\x1b[2J)"},                   // retitles and clears a terminal
      {"Jo\rFORGED", R"(Jo\x0dFORGED)"},                  // overwrites the line
      {"Jo\0e"s, R"(Jo\x00e)"},                           // cuts a C string
      {"Jo\nnode 2: forged", R"(Jo\x0anode 2: forged)"},  // a line of its own
      {"Tab\there\x7f", R"(Tab\x09here\x7f)"},
      {"\xc2\x9b"
       "2J and \x9b"
       "2J",
       R"(\xc2\x9b2J and \x9b2J)"},   // CSI as UTF-8 and as a byte
      {"M\x81ller", R"(M\x81ller)"},  // code page 437, not UTF-8
      {"Zoë Ωmega — Ⅻ, \\x41", "Zoë Ωmega — Ⅻ, \\x41"},
  };
  for (const Case& c : cases) EXPECT_EQ(launchlog::Escaped(c.text), c.logged) << c.logged;
}

TEST(LaunchLog, AFileGetsOneLinePerEntryWhateverItHolds) {
  session_fakes::TempDir dir;
  const std::string path = dir.Path() + "/launch.log";
  ASSERT_EQ(launchlog::Open(path), "");
  launchlog::Info("node 1: Jo\r\nnode 2: \x1b[2Jforged");
  const std::string log = FileText(path);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.find('\n'), log.size() - 1) << log;
  for (const char c : log.substr(0, log.size() - 1))
    EXPECT_GE(static_cast<unsigned char>(c), 0x20) << log;
  EXPECT_NE(log.find(R"(node 1: Jo\x0d\x0anode 2: \x1b[2Jforged)"), std::string::npos) << log;
  launchlog::Open("stderr");
}

}  // namespace
