// New files since the caller's last call, through vorlix-launch and the real door: with the
// marker turned on and a DOOR.SYS whose last new-files scan (line 43) was two days ago, the
// headers of today and yesterday say "new since your last call" and older ones do not; with
// the marker left off, the caller receives exactly the bytes of a call whose drop file has no
// scan date at all, from the first page to the last pause.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/bbs_fixture.h"
#include "tests/support/door_process.h"
#include "tests/support/file_text.h"

namespace fs = std::filesystem;
using std::chrono::milliseconds;

namespace {

void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The local date `days` ago in the form `format` (strftime).
std::string DaysAgo(int days, const char* format) {
  std::time_t when = std::time(nullptr) - static_cast<std::time_t>(days) * 86400;
  std::tm t{};
  localtime_r(&when, &t);
  char text[32];
  std::strftime(text, sizeof text, format, &t);
  return text;
}

std::string FileLine(const std::string& name, int daysAgo) {
  char line[128];
  std::snprintf(line, sizeof line, "%-12s %8d  %s  a file\r\n", name.c_str(), 4242,
                DaysAgo(daysAgo, "%m-%d-%y").c_str());
  return line;
}

struct Call {
  std::string caller;  // all the caller received: the first page, the quit, the last pause
  std::string screen;  // at the first prompt
};

// One call through the launcher on a socket, with DOOR.SYS and its 43rd line as given (none
// when empty: the 31-line form), the marker key as given (none when empty).
Call RunCall(const std::string& line43, const std::string& markerKey) {
  char pattern[] = "/tmp/vorlix-newsince-XXXXXX";
  const fs::path root = mkdtemp(pattern);
  std::string list;
  for (int age : {9, 5, 2, 1, 0}) list += FileLine("AGE" + std::to_string(age) + ".ZIP", age);
  WriteText(root / "list.txt", list);
  WriteText(root / "bbs.ini", "[bbs]\nrun_dir = " + (root / "run").string() +
                                  "\n[lister]\ntitle = Files\n" + markerKey +
                                  "[conference 1]\nlist1 = list.txt\n");
  fs::create_directory(root / "run");
  fs::permissions(root / "run", fs::perms::owner_all);
  std::vector<std::string> lines = {"COM1:", "38400", "8",  "1",           "38400",     "Y",
                                    "N",     "Y",     "Y",  "Test Caller", "Testville", "555",
                                    "555",   "X",     "10", "1",           "12/20/26",  "3600",
                                    "60",    "GR",    "24"};
  lines.resize(line43.empty() ? 31 : 52, "0");
  if (!line43.empty()) lines[42] = line43;
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  WriteText(root / "DOOR.SYS", text);

  DoorOptions options;
  options.program = VORLIX_LAUNCH_BIN;
  options.args = {"--bbs", (root / "bbs.ini").string(), "--log", (root / "log").string(), "--line",
                  "fd:3",  (root / "DOOR.SYS").string()};
  options.env = {"PATH=/usr/bin:/bin", "HOME=/tmp"};
  options.workDir = root.string();
  DoorProcess door(options);
  Call call;
  EXPECT_TRUE(door.WaitForText("AGE9.ZIP", milliseconds(10000)))
      << door.Screen().Text() << FileText(root / "log");
  EXPECT_TRUE(door.WaitForText("More", milliseconds(10000))) << door.Screen().Text();
  call.screen = door.Screen().Text();
  door.Send("Q");
  EXPECT_TRUE(door.WaitForText("Press a key")) << door.Screen().Text();
  door.Send(" ");
  EXPECT_EQ(door.Wait(milliseconds(10000)), 0);
  call.caller = door.CallerBytes();
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return call;
}

// The screen's line that holds `text`.
std::string LineWith(const std::string& screen, const std::string& text) {
  const size_t at = screen.find(text);
  if (at == std::string::npos) return "";
  const size_t start = screen.rfind('\n', at) + 1;
  return screen.substr(start, screen.find('\n', at) - start);
}

TEST(NewSinceLastCall, MarksTheDaysAfterTheLastScan) {
  const Call call = RunCall(DaysAgo(2, "%m/%d/%y"), "new_since_last_call = yes\n");
  const std::string marker = "new since your last call";
  EXPECT_NE(LineWith(call.screen, "Today").find(marker), std::string::npos) << call.screen;
  EXPECT_NE(LineWith(call.screen, "Yesterday").find(marker), std::string::npos) << call.screen;
  for (const char* older : {"2 days old", "5 days old", "9 days old"})
    EXPECT_EQ(LineWith(call.screen, older).find(marker), std::string::npos) << older << "\n"
                                                                            << call.screen;
  EXPECT_NE(LineWith(call.screen, "5 days old"), "") << call.screen;
}

TEST(NewSinceLastCall, OffByDefaultTheCallerGetsTheSameBytes) {
  const Call marked = RunCall(DaysAgo(2, "%m/%d/%y"), "");
  const Call plain = RunCall("", "");
  EXPECT_EQ(marked.screen.find("new since"), std::string::npos) << marked.screen;
  EXPECT_TRUE(marked.caller == plain.caller) << "the first page differs:\n"
                                             << marked.screen << "\n"
                                             << plain.screen;
}

}  // namespace
