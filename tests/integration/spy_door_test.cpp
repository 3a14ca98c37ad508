// The sysop spy on a real session: the door serves a caller on a socket pair with VORLIX_SPY
// set; viewers watch the local screen (status bar, the caller's page) and drive the sysop's
// keys; a viewer hangs up the caller whatever the door is doing; a viewer that stops reading
// costs the caller's nonstop scan nothing.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "platform/linux/spy_protocol.h"
#include "session/records.h"
#include "tests/support/bbs_fixture.h"
#include "tests/support/door_process.h"
#include "tests/support/spy_client.h"
#include "tests/support/tmux_session.h"

namespace {

using std::chrono::milliseconds;

std::string Name(int n) {
  char name[16];
  std::snprintf(name, sizeof name, "F%07d.ZIP", n);
  return name;
}

// Entries 1..count, oldest first as the host appends them.
std::string List(int count) {
  std::string list;
  for (int n = 1; n <= count; ++n) {
    char line[120];
    std::snprintf(line, sizeof line, "%-12s %8d  01-15-26  entry %d\r\n", Name(n).c_str(), 12345,
                  n);
    list += line;
  }
  return list;
}

struct SpiedDoor {
  // callerBuffer: what the caller's socket holds each way (0: the system's default).
  explicit SpiedDoor(int entries, int callerBuffer = 0) {
    bbs.WriteFile("BBS/CONF1/DIR1.TXT", List(entries));
    bbs.Write();
    bbs.drop.SetStatusBarOn(true);
    bbs.WriteDrop();
    socket = bbs.Root() + "/node1.spy";
    DoorOptions options = OptionsFor(bbs);
    options.env.push_back("VORLIX_SPY=" + socket);
    options.callerBuffer = callerBuffer;
    door = std::make_unique<DoorProcess>(options);
  }
  BbsFixture bbs;
  std::string socket;
  std::unique_ptr<DoorProcess> door;
};

// The door's processor time so far, in nanoseconds; -1 when it cannot be read.
long ProcessorNanoseconds(pid_t pid) {
  clockid_t clock;
  timespec now;
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &now) != 0) return -1;
  return now.tv_sec * 1000000000L + now.tv_nsec;
}

// The door's processor time from the caller's S until the oldest entry is on the caller's
// line; -1 when the scan did not end.
long NonstopScanProcessorNanoseconds(SpiedDoor& spied) {
  DoorProcess& door = *spied.door;
  if (!door.WaitForText("More", milliseconds(10000))) return -1;
  const std::string last = Name(1);
  size_t from = 0;
  const long start = ProcessorNanoseconds(door.Pid());
  door.Send("S");
  bool done = door.WaitFor(
      [&](const CallerTerminal&) {
        const std::string& bytes = door.CallerBytes();
        bool found = bytes.find(last, from) != std::string::npos;
        from = bytes.size() > last.size() ? bytes.size() - last.size() : 0;
        return found;
      },
      milliseconds(120000));
  const long end = ProcessorNanoseconds(door.Pid());
  if (!done || start < 0 || end < 0) return -1;
  return end - start;
}

// Waits until the caller's line has carried `text` (a nonstop scan scrolls it off at once).
bool CallerGot(DoorProcess& door, const std::string& text,
               milliseconds timeout = milliseconds(20000)) {
  return door.WaitFor(
      [&](const CallerTerminal&) { return door.CallerBytes().find(text) != std::string::npos; },
      timeout);
}

bool CarrierLostWritten(const BbsFixture& bbs) {
  const std::string bytes = bbs.ReadFile("BBS/TQDOOR.1");
  DoorDropRecord drop;
  std::memcpy(drop.bytes.data(), bytes.data(), std::min(bytes.size(), drop.bytes.size()));
  return bytes.size() == drop.bytes.size() && drop.CarrierLost();
}

}  // namespace

// The hang-up message ends the session as a lost carrier does, in every state the door waits
// in: also where the lister reads the local keys itself and Alt-H would only be a character.
TEST(SpyDoor, ViewerHangsUpTheCallerWhateverTheDoorWaitsFor) {
  const struct {
    const char* state;
    const char* callerKeys;
    bool viewerStartsChat;
    const char* shown;  // on the caller's screen once the door waits there
  } states[] = {
      {"the scan prompt", "", false, "More"},     {"tagging", "T", false, "Select"},
      {"the F line", "F", false, "Enter=none:"},  {"chat", "F", true, "How can I help you?"},
      {"a help page", "?", false, "Press a key"},
  };
  for (const auto& s : states) {
    SCOPED_TRACE(s.state);
    SpiedDoor spied(60);
    DoorProcess& door = *spied.door;
    ASSERT_TRUE(door.WaitForText("More", milliseconds(10000))) << door.Stderr();
    SpyClient viewer(spied.socket);
    ASSERT_TRUE(viewer.WaitForText("More")) << viewer.Text();
    door.Send(s.callerKeys);
    if (s.viewerStartsChat) {
      ASSERT_TRUE(door.WaitForText("Enter=none:"));
      viewer.SendKey({true, 0x3B});  // F1
    }
    ASSERT_TRUE(CallerGot(door, s.shown)) << door.Screen().Text();
    viewer.SendRaw(spy_protocol::EncodeHangUp());
    EXPECT_EQ(door.Wait(), 0) << door.Stderr();
    EXPECT_TRUE(CarrierLostWritten(spied.bbs));
    EXPECT_TRUE(viewer.WaitForClose());
  }
}

// Ctrl-\ in `vorlix-host spy` is that hang-up, from the sysop's terminal.
TEST(SpyDoor, HostViewerHangsUpWithCtrlBackslash) {
  SpiedDoor spied(60);
  DoorProcess& door = *spied.door;
  ASSERT_TRUE(door.WaitForText("More", milliseconds(10000))) << door.Stderr();
  TmuxSession viewer("sh -c '" + std::string(VORLIX_HOST_BIN) + " spy " + spied.socket +
                     "; echo VIEWER rc=$?; exec sleep 60'");
  ASSERT_TRUE(viewer.WaitFor("More")) << viewer.Capture();
  viewer.SendKeys({"C-\\"});
  EXPECT_EQ(door.Wait(), 0) << door.Stderr();
  EXPECT_TRUE(CarrierLostWritten(spied.bbs));
  EXPECT_TRUE(viewer.WaitFor("VIEWER rc=0")) << viewer.Capture();
}

// The sysop's keys act where the door checks its keyboard between entries: during a nonstop
// scan. The caller reads nothing until the door has the keys, so the scan waits on its line
// with most of the list still to come: the caller's socket is small, and the list is several
// times what it and the door's own buffers hold (about 80 KB).
TEST(SpyDoor, SysopWatchesAndDrivesTheSessionFromAViewer) {
  constexpr int kEntries = 5000;  // about 440 KB on the caller's line
  SpiedDoor spied(kEntries, 4096);
  DoorProcess& door = *spied.door;
  ASSERT_TRUE(door.WaitForText("More", milliseconds(10000)))
      << door.Screen().Text() << door.Stderr();

  SpyClient viewer(spied.socket);
  ASSERT_TRUE(viewer.Connected());
  ASSERT_TRUE(viewer.WaitForText("Left: ")) << viewer.Text();  // the status bar
  EXPECT_NE(viewer.Text().find("Test Caller"), std::string::npos) << viewer.Text();
  EXPECT_TRUE(viewer.WaitForText(Name(kEntries))) << viewer.Text();  // the caller's page, mirrored
  EXPECT_NE(viewer.Text().find("More"), std::string::npos);
  std::string text = viewer.Text();
  const int minutesLeft = std::stoi(text.substr(text.find("Left: ") + 6));

  door.Send("S");  // nonstop; at the prompt the local keyboard would be typing for the caller
  ASSERT_TRUE(CallerGot(door, Name(kEntries - 40)));
  viewer.SendKey({true, 0x49});  // PgUp: five more minutes
  viewer.SendKey({true, 0x3B});  // F1: chat
  {
    // The door accepts a viewer in the pass over its sockets that also takes the keys already
    // waiting on the first one: once this one has a screen, the keys are in.
    SpyClient second(spied.socket);
    EXPECT_TRUE(second.WaitForText("Left: ")) << second.Text();
  }  // attached and gone again
  EXPECT_TRUE(CallerGot(door, "This is Sysop, How can I help you?")) << door.Screen().Text();
  EXPECT_TRUE(viewer.WaitForText("Left: " + std::to_string(minutesLeft + 5))) << viewer.Text();
  for (char c : std::string("EXIT\r")) viewer.SendKey({false, static_cast<uint8_t>(c)});
  EXPECT_TRUE(CallerGot(door, "Ending Chat.")) << door.Screen().Text();
  EXPECT_TRUE(CallerGot(door, Name(1))) << door.Screen().Text();
  EXPECT_TRUE(door.WaitForText("More")) << door.Screen().Text();  // the list's end
  door.Send("Q");
  EXPECT_TRUE(door.WaitForText("Press a key", milliseconds(10000))) << door.Screen().Text();
  EXPECT_TRUE(viewer.WaitForText("Press a key")) << viewer.Text();

  // The caller's listing went on whole around the chat: every entry once, newest first.
  const std::string& bytes = door.CallerBytes();
  size_t at = 0;
  for (int n = kEntries; n >= 1 && at != std::string::npos; --n) {
    size_t next = bytes.find(Name(n), at);
    EXPECT_NE(next, std::string::npos) << Name(n) << " missing";
    at = next;
  }
  door.Send(" ");
  EXPECT_EQ(door.Wait(), 0) << door.Stderr();
  EXPECT_TRUE(viewer.WaitForClose());
  EXPECT_FALSE(viewer.Garbled());
}

// Ctrl-@ or Ctrl-Space at the viewer is a NUL: it arrives as the PC keyboard gives it (0 and
// its scan code together), so the prompt goes on serving the caller and the caller's hang-up
// still ends the session.
TEST(SpyDoor, NulKeyFromAViewerLeavesThePromptServingTheCaller) {
  for (const key_decode::PcKey nul : {key_decode::PcKey{false, 0}, key_decode::PcKey{true, 0}}) {
    SpiedDoor spied(100);
    DoorProcess& door = *spied.door;
    ASSERT_TRUE(door.WaitForText("More", milliseconds(10000))) << door.Stderr();
    SpyClient viewer(spied.socket);
    ASSERT_TRUE(viewer.WaitForText("More")) << viewer.Text();
    viewer.SendKey(nul);
    door.Send("M");
    EXPECT_TRUE(door.WaitForText("Mode[ID]")) << nul.extended << door.Screen().Text();
    door.HangUp();
    EXPECT_EQ(door.Wait(milliseconds(30000)), 0) << nul.extended << door.Stderr();
    DoorDropRecord drop;
    const std::string bytes = spied.bbs.ReadFile("BBS/TQDOOR.1");
    std::memcpy(drop.bytes.data(), bytes.data(), std::min(bytes.size(), drop.bytes.size()));
    EXPECT_TRUE(drop.CarrierLost()) << nul.extended;
  }
}

// With a viewer that attaches and never reads, the caller's nonstop scan takes the door less
// than twice the processor time it takes with nobody watching. Processor time, not the clock:
// a loaded machine moves the clock, not the work. (That the door never waits for a viewer
// whose socket is full is Spy.ViewerThatStopsReadingDoesNotSlowTheProgram: a scan sends a
// viewer one update a tick, which fills no socket.)
TEST(SpyDoor, StalledViewerDoesNotSlowTheCallersNonstopScan) {
  constexpr int kEntries = 50000;
  long alone = 0, stalledToo = 0;
  int queued = 0;
  {
    SpiedDoor spied(kEntries);
    alone = NonstopScanProcessorNanoseconds(spied);
  }
  {
    SpiedDoor spied(kEntries);
    ASSERT_TRUE(spied.door->WaitForText("More", milliseconds(10000)));
    SpyClient stalled(spied.socket);  // attaches, then never reads
    ASSERT_TRUE(stalled.Connected());
    stalledToo = NonstopScanProcessorNanoseconds(spied);
    ioctl(stalled.Fd(), FIONREAD, &queued);
  }
  ASSERT_GT(alone, 0);
  ASSERT_GT(stalledToo, 0);
  std::printf(
      "nonstop scan of %d entries: %ld us of the door's processor time without a viewer, %ld us "
      "with a stalled viewer (%d bytes left unread by it)\n",
      kEntries, alone / 1000, stalledToo / 1000, queued);
  EXPECT_LT(stalledToo, alone * 2);
}
