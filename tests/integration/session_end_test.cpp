// A session cut short, with the real door: carrier loss and the sysop's hang-up write the drop
// record back whole, the capture file keeps its contents, and the local screen carries the
// two-line status bar with its fields in their columns.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "session/records.h"
#include "tests/support/bbs_fixture.h"
#include "tests/support/door_process.h"
#include "tests/support/tmux_session.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

DoorDropRecord ReadDrop(const BbsFixture& bbs) {
  DoorDropRecord drop;
  const std::string bytes = bbs.ReadFile("BBS/TQDOOR.1");
  std::memcpy(drop.bytes.data(), bytes.data(), std::min(bytes.size(), drop.bytes.size()));
  return drop;
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(SessionEnd, CarrierLossWritesTheDropRecordBack) {
  BbsFixture bbs;
  bbs.drop.SetTimeLeft(3600);
  bbs.Write();
  const std::string original = bbs.ReadFile("BBS/TQDOOR.1");

  const auto start = Clock::now();
  DoorProcess door(OptionsFor(bbs));
  ASSERT_TRUE(door.WaitForText("More", milliseconds(10000))) << door.Stderr();
  const auto shown = Clock::now();
  std::this_thread::sleep_for(milliseconds(2500));
  const double atLeast = SecondsSince(shown);  // the session surely ran this long
  door.HangUp();
  EXPECT_EQ(door.Wait(), 0) << door.Stderr();
  const double atMost = SecondsSince(start);  // and surely no longer than this

  const std::string written = bbs.ReadFile("BBS/TQDOOR.1");
  ASSERT_EQ(written.size(), 1453u);
  DoorDropRecord drop = ReadDrop(bbs);
  EXPECT_TRUE(drop.CarrierLost());
  const int32_t taken = 3600 - drop.TimeLeft();
  EXPECT_GE(taken, static_cast<int32_t>(atLeast) - 1) << atLeast;
  EXPECT_LE(taken, static_cast<int32_t>(atMost) + 1) << atMost;

  // Every other byte as the host wrote it.
  DoorDropRecord expected;
  std::memcpy(expected.bytes.data(), original.data(), expected.bytes.size());
  expected.SetCarrierLost(true);
  expected.SetTimeLeft(drop.TimeLeft());
  EXPECT_TRUE(expected.bytes == drop.bytes);
}

// A session that runs past midnight: the day's tick count starts again from 0, and the time
// used is still the few seconds that passed.
TEST(SessionEnd, TimeUsedAcrossMidnight) {
  BbsFixture bbs;
  bbs.drop.SetTimeLeft(3600);
  bbs.Write();
  DoorOptions options = OptionsFor(bbs);
  options.wrapper = {"faketime", "-f", "@2026-12-22 23:59:58"};
  // faketime is preloaded ahead of a sanitizer build's runtime; that build must accept it.
  options.env.push_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0");

  const auto start = Clock::now();
  DoorProcess door(options);
  ASSERT_TRUE(door.WaitForText("More", milliseconds(10000))) << door.Stderr();
  const auto shown = Clock::now();
  std::this_thread::sleep_for(milliseconds(3500));
  const double atLeast = SecondsSince(shown);
  door.HangUp();
  EXPECT_EQ(door.Wait(), 0) << door.Stderr();
  const double atMost = SecondsSince(start);
  const DoorDropRecord drop = ReadDrop(bbs);
  EXPECT_TRUE(drop.CarrierLost()) << "the session went on past midnight until the caller left";
  const int32_t taken = 3600 - drop.TimeLeft();
  EXPECT_GE(taken, static_cast<int32_t>(atLeast) - 1) << atLeast;
  EXPECT_LE(taken, static_cast<int32_t>(atMost) + 1) << atMost;
}

TEST(SessionEnd, CaptureIsClosedBeforeTheDropFileAndKeepsItsContents) {
  BbsFixture bbs;
  bbs.drop.SetCaptureOn(true);
  bbs.Write();
  bbs.WriteFile("BBS/TQCAP1.CAP", "earlier session\r\n");

  DoorProcess door(OptionsFor(bbs));
  ASSERT_TRUE(door.WaitForText("More", milliseconds(10000))) << door.Stderr();
  door.HangUp();
  EXPECT_EQ(door.Wait(), 0) << door.Stderr();

  const std::string capture = bbs.ReadFile("BBS/TQCAP1.CAP");
  EXPECT_EQ(capture.rfind("earlier session\r\n", 0), 0u);
  EXPECT_NE(capture.find("More"), std::string::npos) << "the caller's output was captured";
  EXPECT_TRUE(ReadDrop(bbs).CarrierLost());

  struct stat captureStat {
  }, dropStat{};
  ASSERT_EQ(stat(bbs.Path("BBS/TQCAP1.CAP").c_str(), &captureStat), 0);
  ASSERT_EQ(stat(bbs.Path("BBS/TQDOOR.1").c_str(), &dropStat), 0);
  const auto ns = [](const timespec& t) { return t.tv_sec * 1000000000LL + t.tv_nsec; };
  EXPECT_LE(ns(captureStat.st_mtim), ns(dropStat.st_mtim));
}

TEST(SessionEnd, StatusBarFieldsStandInTheirColumns) {
  BbsFixture bbs;
  bbs.drop.SetStatusBarOn(true);
  bbs.drop.SetTimeLeft(61 * 60 + 59);
  bbs.drop.SetFlagS(true);
  bbs.drop.SetFlagF(true);
  bbs.drop.SetGraphicsMode("ASC");  // plain text
  bbs.drop.SetUploadCount(3);
  bbs.drop.SetUploadTotal(1500);
  bbs.drop.SetDownloadCount(12);
  bbs.drop.SetDownloadTotal(250);
  bbs.Write();

  DoorProcess door(OptionsFor(bbs));
  ASSERT_TRUE(door.WaitForText("More", milliseconds(10000))) << door.Stderr();
  door.HangUp();
  EXPECT_EQ(door.Wait(), 0) << door.Stderr();

  const std::string dump = door.ScreenDump();
  const std::string row1 = dump.substr(0, dump.find('\n'));
  const std::string rest = dump.substr(dump.find('\n') + 1);
  const std::string row2 = rest.substr(0, rest.find('\n'));
  const struct {
    const std::string& row;
    size_t column;
    const char* text;
  } fields[] = {
      {row1, 1, "Test Caller"},     {row2, 1, "Testville"},   {row1, 30, "SecLvl:[100]"},
      {row2, 30, "CnfAxs:[STD]"},   {row1, 43, "Left: 61"},   {row2, 43, "UL:1500(3)"},
      {row1, 61, "Flags:[aScqF-]"}, {row2, 62, "DL:250(12)"},
  };
  for (const auto& f : fields)
    EXPECT_EQ(f.row.substr(f.column - 1, std::strlen(f.text)), f.text) << f.text << "\n" << dump;
  EXPECT_EQ(row1.substr(78, 2), "kb") << "free memory right-aligned up to column 80\n" << dump;
}

// The sysop's keys come from the local terminal: a local session inside tmux, waiting in the
// line input of the F command (at the scan prompt the lister reads the local keys itself). The
// keys come each in a write of its own, and all three in one write, as a terminal passes them on
// when the door is slow to read: the keys after the first are then already there when the
// first has been served.
TEST(SessionEnd, AltHAfterTwoPgUpStoresTheLargerTime) {
  const std::vector<std::vector<std::string>> writes[] = {
      {{"PageUp"}, {"PageUp"}, {"M-h"}},
      {{"PageUp", "PageUp", "M-h"}},
  };
  for (const auto& keys : writes) {
    const std::string what = keys.size() == 1 ? "in one write" : "one write each";
    BbsFixture bbs;
    bbs.drop.SetLocalMode(true);
    bbs.drop.SetTimeLeft(1200);
    bbs.drop.SetScreenLength(15);  // the first page fits the window
    bbs.Write();

    const std::vector<std::string> env = bbs.TerminalEnvironment();
    const auto start = Clock::now();
    TmuxSession tmux(
        "sh -c 'cd " + bbs.DoorDir() + " && " + VORLIX_BIN + " 1; echo EXIT=$?; sleep 10'", env);
    ASSERT_TRUE(tmux.WaitFor("More", milliseconds(10000))) << what << "\n" << tmux.Capture();
    tmux.SendText("F");
    ASSERT_TRUE(tmux.WaitFor("Files to flag", milliseconds(5000))) << what << "\n"
                                                                   << tmux.Capture();
    for (const auto& write : keys) tmux.SendKeys(write);
    ASSERT_TRUE(tmux.WaitFor("EXIT=0", milliseconds(5000)))
        << what << ": the keys did not end the run\n"
        << tmux.Capture();
    const double used = SecondsSince(start);

    const int32_t left = ReadDrop(bbs).TimeLeft();
    EXPECT_LE(left, 1800) << what;
    EXPECT_GE(left, 1800 - static_cast<int32_t>(used) - 1) << what;
    EXPECT_FALSE(ReadDrop(bbs).CarrierLost()) << what;
  }
}

}  // namespace
