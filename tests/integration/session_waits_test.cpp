// No wait of the real door outlasts its caller: whatever IRQ and vector the node configuration
// gives the caller's port, the page arrives; a caller who stays connected but stops reading
// cannot hold the node past a hang-up, SIGHUP, SIGTERM or the time limit; a local session ends
// in order on SIGHUP and SIGTERM, and its capture file is on disk while it runs. Each end is
// waited for with a bound that only catches a door that hangs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>

#include "session/records.h"
#include "tests/support/bbs_fixture.h"
#include "tests/support/dir_watch.h"
#include "tests/support/door_process.h"

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kHangBound{30000};  // far beyond any orderly end: only a hang reaches it

DoorDropRecord ReadDrop(const BbsFixture& bbs) {
  DoorDropRecord drop;
  const std::string bytes = bbs.ReadFile("BBS/TQDOOR.1");
  if (bytes.size() == drop.bytes.size()) std::memcpy(drop.bytes.data(), bytes.data(), bytes.size());
  return drop;
}

enum class End { Terminate, Hangup, CallerLeaves };

const char* Name(End end) {
  switch (end) {
    case End::Terminate: return "SIGTERM";
    case End::Hangup: return "SIGHUP";
    case End::CallerLeaves: return "the caller hangs up";
  }
  return "";
}

void Finish(DoorProcess& door, End end) {
  switch (end) {
    case End::Terminate: door.Signal(SIGTERM); break;
    case End::Hangup: door.Signal(SIGHUP); break;
    case End::CallerLeaves: door.HangUp(); break;
  }
}

constexpr End kEnds[] = {End::Terminate, End::Hangup, End::CallerLeaves};

// The caller's port on another IRQ or vector than its usual one, as a sysop with a card
// jumpered so would configure it.
TEST(SessionWaits, EveryConfiguredIrqAndVectorCarriesThePageAndEveryEndIsOrderly) {
  const struct {
    int com;
    uint8_t irq;
    const char* vector;
  } rows[] = {
      {1, 3, "11"}, {1, 4, "12"}, {1, 5, "13"}, {1, 7, "15"}, {2, 3, "11"}, {2, 4, "12"},
      {2, 5, "13"}, {2, 7, "$F"}, {1, 5, "0"},  {1, 0, "13"}, {2, 0, "12"}, {2, 10, "$72"},
  };
  int n = 0;
  for (const auto& row : rows) {
    const End end = kEnds[n++ % 3];
    const std::string what = "COM" + std::to_string(row.com) + " IRQ " + std::to_string(row.irq) +
                             " vector " + row.vector + ", ended by " + Name(end);
    BbsFixture bbs;
    bbs.config.SetComPort(static_cast<uint8_t>(row.com));
    bbs.config.SetPortIrq(row.irq);
    bbs.config.SetPortVectorText(row.vector);
    bbs.Write();
    DoorOptions options = OptionsFor(bbs);
    options.com = row.com;
    DoorProcess door(options);
    EXPECT_TRUE(door.WaitForText("More", milliseconds(10000))) << what << "\n"
                                                               << door.Screen().Text();
    Finish(door, end);
    EXPECT_EQ(door.Wait(kHangBound), 0) << what << door.Stderr();
    EXPECT_TRUE(ReadDrop(bbs).CarrierLost()) << what;
  }
}

// A caller with a small receive buffer who asks for a nonstop scan and then reads nothing:
// the door waits for room on the line, and each way of ending still ends it.
DoorOptions NeverReadingCaller(BbsFixture& bbs, int32_t timeLeft) {
  bbs.drop.SetTimeLeft(timeLeft);
  bbs.WriteFile("BBS/CONF1/DIR1.TXT", BbsFixture::SampleList(3000));
  bbs.Write();
  DoorOptions options = OptionsFor(bbs);
  options.callerBuffer = 4096;
  return options;
}

void StartNonstopAndStopReading(DoorProcess& door) {
  ASSERT_TRUE(door.WaitForText("More", milliseconds(10000))) << door.Stderr();
  door.StopReading();
  door.Send("S");
  ASSERT_TRUE(door.WaitForUnread(2048)) << "the door's output never backed up";
}

TEST(SessionWaits, CallerWhoStopsReadingIsEndedByHangUpAndSignals) {
  for (End end : kEnds) {
    BbsFixture bbs;
    DoorProcess door(NeverReadingCaller(bbs, 3600));
    StartNonstopAndStopReading(door);
    Finish(door, end);
    EXPECT_EQ(door.Wait(kHangBound), 0) << Name(end) << door.Stderr();
    EXPECT_TRUE(ReadDrop(bbs).CarrierLost()) << Name(end);
  }
}

// The door's clocks and sleeps run twenty times as fast under libfaketime (a sanitizer build
// accepts it preloaded ahead of its runtime): a two-minute limit passes in six seconds, and so
// do the drains at the end.
TEST(SessionWaits, TimeLimitEndsTheRunOfACallerWhoStopsReading) {
  BbsFixture bbs;
  DoorOptions options = NeverReadingCaller(bbs, 120);
  options.wrapper = {"faketime", "-f", "+0 x20"};
  options.env.push_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0");
  DoorProcess door(options);
  StartNonstopAndStopReading(door);
  EXPECT_EQ(door.Wait(kHangBound), 0) << door.Stderr();
  const DoorDropRecord drop = ReadDrop(bbs);
  EXPECT_FALSE(drop.CarrierLost());
  EXPECT_LE(drop.TimeLeft(), 0);
  EXPECT_GT(drop.TimeLeft(), -15) << "the run went on long past its time";
}

// The times the process gave up the processor of its own accord (voluntary_ctxt_switches in
// /proc/PID/status): each is a sleep that something ended, so a wake-up.
long Wakeups(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  }
  return -1;
}

// A door at the scan prompt sleeps until something is due: with the status bar its clock once a
// second, without it nothing for minutes (a door that woke every tick would show some 36 over
// these two seconds). Load on the machine can only make the count smaller.
TEST(SessionWaits, ADoorAtThePromptWakesAtMostOnceASecond) {
  const struct {
    bool bar;
    long most;  // wake-ups allowed over the two seconds
  } rows[] = {{false, 2}, {true, 5}};
  for (const auto& row : rows) {
    BbsFixture bbs;
    bbs.drop.SetStatusBarOn(row.bar);
    bbs.Write();
    DoorProcess door(OptionsFor(bbs));
    ASSERT_TRUE(door.WaitForText("More", milliseconds(10000))) << door.Stderr();
    const size_t shown = door.CallerBytes().size();
    const long before = Wakeups(door.Pid());
    EXPECT_FALSE(
        door.WaitFor([&](const CallerTerminal&) { return door.CallerBytes().size() > shown; },
                     milliseconds(2000)))
        << "the door said something while nobody typed";
    const long woken = Wakeups(door.Pid()) - before;
    EXPECT_LE(woken, row.most) << (row.bar ? "with" : "without") << " the status bar";
    door.Send("Q");
    ASSERT_TRUE(door.WaitForText("Press a key", milliseconds(10000)));
    door.Send(" ");
    EXPECT_EQ(door.Wait(kHangBound), 0) << door.Stderr();
  }
}

// A local session (no caller's line): SIGTERM and SIGHUP end it as a hang-up does, with the
// drop record written; the capture file holds the page while the door still runs.
TEST(SessionWaits, LocalSessionEndsInOrderOnSignalsAndItsCaptureIsOnDisk) {
  for (int sig : {SIGTERM, SIGHUP}) {
    BbsFixture bbs;
    bbs.drop.SetLocalMode(true);
    bbs.drop.SetCaptureOn(true);
    bbs.Write();
    DoorOptions options = OptionsFor(bbs);
    options.caller = false;
    DirWatch capture(bbs.Path("BBS"), IN_MODIFY);
    DoorProcess door(options);
    bool captured = false;
    while (!captured && capture.WaitFor("TQCAP1.CAP", kHangBound)) {
      captured = bbs.ReadFile("BBS/TQCAP1.CAP").find("FILE0001.ZIP") != std::string::npos;
    }
    EXPECT_TRUE(captured) << sig << ": the page was not in the capture file while the door ran";
    door.Signal(sig);
    EXPECT_EQ(door.Wait(kHangBound), 0) << sig << door.Stderr();
    EXPECT_TRUE(ReadDrop(bbs).CarrierLost()) << sig;
  }
}

// Whether the process has a handler of its own for SIGTERM (SigCgt in /proc/PID/status).
bool CatchesTerminate(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) == 0)
      return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
  }
  return false;
}

// SIGTERM while start-up is still under way, as the door opens the node's configuration (the
// first file it reads, after it took the signal): the run ends in order, the drop record
// written back.
TEST(SessionWaits, TerminateDuringStartUpEndsInOrder) {
  for (int run = 0; run < 10; ++run) {
    BbsFixture bbs;
    bbs.Write();
    DirWatch host(bbs.Path("BBS"), IN_OPEN);
    DoorProcess door(OptionsFor(bbs));
    ASSERT_TRUE(host.WaitFor("CONFIG.1", kHangBound)) << "the door never read its configuration";
    ASSERT_TRUE(CatchesTerminate(door.Pid()))
        << "the door reads the host's files before it takes SIGTERM";
    door.Signal(SIGTERM);
    EXPECT_EQ(door.Wait(kHangBound), 0) << run << door.Stderr();
    EXPECT_TRUE(ReadDrop(bbs).CarrierLost()) << run;
  }
}

// A FIFO or a link to /dev/zero in place of a host file: the door refuses it at once or, where
// the file is only read on a conference change ("*" at the prompt), there; it never hangs, and
// SIGTERM still ends it. A screen dump path that is a FIFO nobody reads does not hang the exit.
TEST(SessionWaits, HostFilesThatAreNoFilesNeverHangTheDoor) {
  const struct {
    const char* file;
    bool fifo;  // else a link to /dev/zero
  } rows[] = {
      {"BBS/CONF1/DIR1.TXT", true}, {"BBS/CONF1/CONFDATA.1", true}, {"BBS/CONF1/CONFDATA.1", false},
      {"BBS/CONFCFG.1", true},      {"BBS/CONFCFG.1", false},       {"DUMP", true},
  };
  for (const auto& row : rows) {
    const std::string what = std::string(row.file) +
                             (row.fifo ? " as a FIFO" : " linked to /dev/zero");
    BbsFixture bbs;
    bbs.Write();
    const std::string path = bbs.Path(row.file);
    unlink(path.c_str());
    if (row.fifo) {
      ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << what;
    } else {
      ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0) << what;
    }
    DoorOptions options = OptionsFor(bbs);
    if (std::string(row.file) == "DUMP") options.env.push_back("VORLIX_SCREEN_DUMP=" + path);
    DoorProcess door(options);
    door.WaitFor(
        [](const CallerTerminal& t) {
          return t.Text().find("More") != std::string::npos ||
                 t.Text().find("not found") != std::string::npos;
        },
        milliseconds(10000));
    if (door.Screen().Text().find("More") != std::string::npos) {
      door.Send("*");  // the next conference: its CONFCFG and CONFDATA are read
      EXPECT_TRUE(door.WaitForText("No filearea", milliseconds(10000)))
          << what << door.Screen().Text();
    }
    door.Signal(SIGTERM);
    const int code = door.Wait(kHangBound);
    EXPECT_TRUE(code >= 0 && code < 128) << what << ": " << code << door.Stderr();
  }
}

// A list of nothing but NULs holds no entry to show, so the scan never comes to a key; the
// door still hears the caller's hang-up and the signals at once. A sparse file of 64 GB reads
// as NULs for far longer than the bound.
TEST(SessionWaits, ListOfNulsStillHearsTheCaller) {
  for (End end : kEnds) {
    BbsFixture bbs;
    bbs.Write();
    ASSERT_EQ(truncate(bbs.Path("BBS/CONF1/DIR1.TXT").c_str(), 64LL << 30), 0);
    DoorProcess door(OptionsFor(bbs));
    ASSERT_TRUE(door.WaitForText("Test Files", milliseconds(10000))) << door.Stderr();  // the title
    Finish(door, end);
    EXPECT_EQ(door.Wait(kHangBound), 0) << Name(end) << door.Stderr();
    EXPECT_TRUE(ReadDrop(bbs).CarrierLost()) << Name(end);
  }
}

}  // namespace
