// The spy socket of a headless program on the simulated PC (the console probe): viewers attach
// and leave, see the local screen, drive the keyboard; garbage and stalled viewers cost the
// program nothing; only the owner may connect; `vorlix-host spy` in a real terminal, and its
// refusal of a socket that another user holds.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/dir_watch.h"
#include "tests/support/door_process.h"
#include "tests/support/spy_client.h"
#include "tests/support/tmux_session.h"

namespace {

using std::chrono::milliseconds;

struct ProbeWithSpy {
  explicit ProbeWithSpy(std::string rows = "25", std::vector<std::string> env = {}) {
    char dir[] = "/tmp/vorlix-spy-XXXXXX";
    dir_ = mkdtemp(dir);
    socket = dir_ + "/node1.spy";
    DoorOptions options;
    options.program = CONSOLE_PROBE_BIN;
    options.caller = false;
    options.env = {"VORLIX_CONSOLE=none", "VORLIX_SPY=" + socket, "VORLIX_ROWS=" + rows,
                   "PROBE_READY=" + dir_ + "/ready"};
    options.env.insert(options.env.end(), env.begin(), env.end());
    // The probe is ready once it is up, so its socket listens: a viewer connecting between the
    // socket file's birth (bind) and the listen would be refused.
    DirWatch ready(dir_, IN_CLOSE_WRITE);
    door = std::make_unique<DoorProcess>(options);
    ready.WaitFor("ready", milliseconds(30000));
  }
  ~ProbeWithSpy() {
    door.reset();
    unlink(socket.c_str());
    unlink((dir_ + "/ready").c_str());
    rmdir(dir_.c_str());
  }
  std::string dir_;
  std::string socket;
  std::unique_ptr<DoorProcess> door;
};

const std::string kFirstRow = "PROBE \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 \xE2\x98\xBA";

// Makes the probe draw its busy screens; the processor time one screen took (ns), -1 if it
// never finished.
long BusyNanosecondsPerScreen(SpyClient& driver) {
  driver.SendKey({false, ' '});
  driver.SendKey({false, 'b'});
  if (!driver.WaitForText("BUSY RUNNING") || !driver.WaitForText(" US\n", milliseconds(20000)))
    return -1;
  std::string text = driver.Text();
  size_t at = text.find("BUSY ") + 5;
  long frames = std::stol(text.substr(at));
  long us = std::stol(text.substr(text.find("FRAMES ", at) + 7));
  long cpu = frames > 0 ? us * 1000 / frames : -1;
  driver.SendKey({false, ' '});
  driver.SendKey({false, 'x'});
  driver.WaitForText("KEYS 78\n");
  return cpu;
}

}  // namespace

TEST(Spy, ViewersAttachSeeTheScreenAndDriveTheKeyboard) {
  ProbeWithSpy probe;
  struct stat st;
  ASSERT_EQ(lstat(probe.socket.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  SpyClient first(probe.socket);
  ASSERT_TRUE(first.Connected());
  ASSERT_TRUE(first.WaitForText(kFirstRow)) << first.Text();
  EXPECT_EQ(first.Frame().rows, 25);
  EXPECT_EQ(first.Frame().At(1, 1).attr, 0x1E);
  EXPECT_EQ(first.Frame().At(2, 1).attr, 0x8C);
  EXPECT_EQ(first.Frame().cursor.row, 3);
  EXPECT_EQ(first.Frame().cursor.col, 10);

  first.SendKey({true, 0x3B});  // F1
  EXPECT_TRUE(first.WaitForText("KEYS 003B\n")) << first.Text();
  {
    SpyClient second(probe.socket);
    ASSERT_TRUE(second.WaitForText("KEYS 003B\n")) << second.Text();  // the whole screen at once
    second.SendKey({true, 0x49});                                     // PgUp
    EXPECT_TRUE(first.WaitForText("KEYS 003B 0049\n")) << first.Text();
  }  // the second viewer leaves
  first.SendKey({false, 'x'});
  EXPECT_TRUE(first.WaitForText("KEYS 003B 0049 78\n")) << first.Text();
  EXPECT_FALSE(first.Garbled());

  first.SendKey({false, 'q'});
  EXPECT_EQ(probe.door->Wait(), 0);
  EXPECT_TRUE(first.WaitForClose());
  EXPECT_NE(access(probe.socket.c_str(), F_OK), 0) << "the socket file is removed at exit";
}

TEST(Spy, ViewerSendingGarbageIsDisconnectedAlone) {
  ProbeWithSpy probe;
  SpyClient good(probe.socket);
  ASSERT_TRUE(good.WaitForText(kFirstRow));
  const std::string garbage[] = {
      std::string("\x10\x03\x00\x00\x41\x42", 6),  // a key message of the wrong length
      std::string("\x10\x02\x00\x01\x00", 5),      // extended key with scan code 0
      std::string("\x10\x02\x00\x07\x41", 5),      // unknown key kind
      std::string("\x02\x02\x00\x01\x01", 5),      // a door's message from a viewer
      "GET / HTTP/1.0\r\n\r\n",
  };
  for (const std::string& bytes : garbage) {
    SpyClient bad(probe.socket);
    ASSERT_TRUE(bad.WaitForText(kFirstRow));
    bad.SendRaw(bytes);
    EXPECT_TRUE(bad.WaitForClose())
        << "viewer sending " << bytes.size() << " bytes stays connected";
  }
  good.SendKey({false, 'x'});
  EXPECT_TRUE(good.WaitForText("KEYS 78\n")) << good.Text();
  EXPECT_TRUE(probe.door->Running());
}

// A viewer that never reads: the program never waits for it (a blocking send would hold the busy
// screens for ever), drawing costs no more processor time than with a reading viewer alone,
// and the viewer is dropped once it has taken nothing for the stall limit.
TEST(Spy, ViewerThatStopsReadingDoesNotSlowTheProgram) {
  // 50 busy rows: about 8 KB an update, more than a socket holds.
  // 30 ticks of them fill the stalled viewer's socket.
  ProbeWithSpy probe("60", {"VORLIX_SPY_STALL_MS=500", "PROBE_BUSY_TICKS=30"});
  SpyClient driver(probe.socket);
  ASSERT_TRUE(driver.WaitForText(kFirstRow));
  long reading = BusyNanosecondsPerScreen(driver);
  SpyClient stalled(probe.socket);  // connects, then never reads
  ASSERT_TRUE(stalled.Connected());
  long withStalled = BusyNanosecondsPerScreen(driver);
  ASSERT_GT(reading, 0);
  ASSERT_GT(withStalled, 0);
  int queued = 0;
  ioctl(stalled.Fd(), FIONREAD, &queued);
  std::printf(
      "busy screens: %ld ns of processor time each with one reading viewer, %ld ns with a stalled "
      "viewer as well (%d bytes wait unread for it)\n",
      reading, withStalled, queued);
  EXPECT_LT(withStalled, reading * 2);
  EXPECT_FALSE(driver.Garbled());
  EXPECT_TRUE(probe.door->Running());
  // Half a second without taking anything while output waits: the stalled viewer is dropped.
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(stalled.WaitForHangUpUnread(milliseconds(15000)));
  std::printf("stalled viewer dropped %ld ms after the screen stopped changing\n",
              static_cast<long>(
                  std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start)
                      .count()));
  driver.SendKey({false, 'y'});
  EXPECT_TRUE(driver.WaitForText("KEYS 78 79\n")) << driver.Text();
}

TEST(Spy, OnlyTheOwnerMayConnect) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  ProbeWithSpy probe;
  ASSERT_EQ(chmod(probe.socket.c_str(), 0666), 0);  // even with the file open to all
  EXPECT_FALSE(OtherUserSeesTheScreen(probe.socket, 65534));
  SpyClient owner(probe.socket);
  EXPECT_TRUE(owner.WaitForText(kFirstRow));
}

// Another user took the socket path first in a shared directory and listens there, offering a
// screen: the viewer must not show it nor send it the sysop's keys.
TEST(Spy, HostViewerRefusesASocketHeldByAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  char dir[] = "/tmp/vorlix-spy-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  ASSERT_EQ(chmod(dir, 01777), 0);
  const std::string path = std::string(dir) + "/node1.spy";
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t impostor = fork();
  if (impostor == 0) {
    close(ready[0]);
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 1) != 0)
      _exit(3);
    if (write(ready[1], "R", 1) != 1) _exit(4);
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, -1) > 0) {  // offers a screen to whoever comes, until it is ended
      int viewer = accept(fd, nullptr, nullptr);
      if (viewer >= 0 && write(viewer, "\x01", 1) != 1) _exit(5);
    }
    _exit(0);
  }
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the impostor listens";
  close(ready[0]);
  DoorOptions options;
  options.program = VORLIX_HOST_BIN;
  options.args = {"spy", path};
  options.caller = false;
  DoorResult result = RunDoor(options);
  kill(impostor, SIGKILL);
  waitpid(impostor, nullptr, 0);
  unlink(path.c_str());
  rmdir(dir);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.stderrText.find(path + ": the program listening there runs as user 65534"),
            std::string::npos)
      << result.stderrText;
  EXPECT_NE(result.stderrText.find("not connecting"), std::string::npos) << result.stderrText;
}

TEST(Spy, SocketInUseOrNotASocketIsLeftAlone) {
  ProbeWithSpy first;
  SpyClient viewer(first.socket);
  ASSERT_TRUE(viewer.WaitForText(kFirstRow));

  DoorOptions options;  // a second program asks for the same socket
  options.program = CONSOLE_PROBE_BIN;
  options.caller = false;
  options.env = {"VORLIX_CONSOLE=none", "VORLIX_SPY=" + first.socket};
  DoorProcess second(options);
  EXPECT_TRUE(second.WaitForStderr("is in use by another program; running without the spy"))
      << second.Stderr();
  second.Signal(SIGTERM);
  second.Wait();
  viewer.SendKey({false, 'x'});
  EXPECT_TRUE(viewer.WaitForText("KEYS 78\n")) << "the first program keeps its viewers";

  std::string plain = first.dir_ + "/notes.txt";
  std::FILE* f = std::fopen(plain.c_str(), "w");
  std::fputs("keep me\n", f);
  std::fclose(f);
  options.env = {"VORLIX_CONSOLE=none", "VORLIX_SPY=" + plain};
  DoorProcess third(options);
  EXPECT_TRUE(third.WaitForStderr("exists and is not a socket")) << third.Stderr();
  third.Signal(SIGTERM);
  third.Wait();
  struct stat st;
  EXPECT_EQ(stat(plain.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 8);
  unlink(plain.c_str());
}

TEST(Spy, HostViewerInATerminalShowsTheScreenAndSendsKeys) {
  ProbeWithSpy probe;
  TmuxSession viewer("sh -c '" + std::string(VORLIX_HOST_BIN) + " spy " + probe.socket +
                     "; echo VIEWER rc=$?; exec sleep 60'");
  ASSERT_TRUE(viewer.WaitFor(kFirstRow)) << viewer.Capture();
  viewer.SendKeys({"F1", "M-h", "PPage", "Enter"});
  EXPECT_TRUE(viewer.WaitFor("KEYS 003B 0023 0049 0D\n")) << viewer.Capture();
  viewer.SendKeys({"C-]"});  // leaves the viewer; the program goes on
  EXPECT_TRUE(viewer.WaitFor("VIEWER rc=0")) << viewer.Capture();
  EXPECT_EQ(viewer.Capture().find("PROBE"), std::string::npos)
      << "the viewer's terminal is put back";
  SpyClient check(probe.socket);
  EXPECT_TRUE(check.WaitForText("KEYS 003B 0023 0049 0D\n")) << check.Text();
}
