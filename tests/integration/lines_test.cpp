// The caller's line with the real door, on every kind of line a host hands over: a socket
// (fd:N), a telnet connection (telnet:N), the door's own standard input and output on a
// pseudo-terminal (stdio, as Linux BBS packages run doors) and a pseudo-terminal named as a
// serial device (tty:PATH). The caller types, reads the door's answer, and hangs up; the door
// then writes the drop record with CarrierLost set and exits 0. SIGHUP and SIGTERM do the same.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "session/records.h"
#include "tests/support/bbs_fixture.h"
#include "tests/support/caller_terminal.h"
#include "tests/support/door_process.h"
#include "tests/support/pidfd.h"

namespace {

using std::chrono::milliseconds;
using namespace std::string_literals;
using Clock = std::chrono::steady_clock;

const std::string kPrompt = "More";
const std::string kSecondMode = "Mode[ID]";  // what M at the prompt shows

DoorOptions Options(const BbsFixture& bbs, const std::string& line = "fd:3") {
  DoorOptions options = OptionsFor(bbs);
  options.callerLine = line;
  return options;
}

bool CarrierLostWritten(const BbsFixture& bbs) {
  const std::string bytes = bbs.ReadFile("BBS/TQDOOR.1");
  DoorDropRecord drop;
  if (bytes.size() != drop.bytes.size()) return false;
  std::memcpy(drop.bytes.data(), bytes.data(), drop.bytes.size());
  return drop.CarrierLost();
}

// The door on a pseudo-terminal: as its standard input, output and error and controlling
// terminal (stdio), or opened by name as a serial device (tty:PATH). The test is the caller on
// the master side.
class PtyDoor {
 public:
  enum class Mode { kStdio, kTtyPath };

  // fileSizeLimit: the door's RLIMIT_FSIZE in bytes.
  PtyDoor(const BbsFixture& bbs, Mode mode, rlim_t fileSizeLimit = RLIM_INFINITY) {
    EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    slavePath_ = ttyname(slave_);
    tcgetattr(slave_, &atStart_);
    std::vector<std::string> env = bbs.Environment();
    env.push_back("PATH=/usr/bin:/bin");
    env.push_back(mode == Mode::kStdio ? "VORLIX_COM1=stdio" : "VORLIX_COM1=tty:" + slavePath_);
    std::string program = VORLIX_BIN;
    std::string node = bbs.node;
    std::string dir = bbs.DoorDir();
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      int devnull = open("/dev/null", O_RDWR);
      if (mode == Mode::kStdio) {
        ioctl(slave_, TIOCSCTTY, 0);
        for (int fd = 0; fd < 3; ++fd) dup2(slave_, fd);
      } else {
        for (int fd = 0; fd < 3; ++fd) dup2(devnull, fd);
      }
      close(master_);
      if (slave_ > 2) close(slave_);
      if (chdir(dir.c_str()) != 0) _exit(126);
      const rlimit limit = {fileSizeLimit, fileSizeLimit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
      std::vector<char*> argv = {program.data(), node.data(), nullptr};
      std::vector<char*> envp;
      for (std::string& e : env) envp.push_back(e.data());
      envp.push_back(nullptr);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(slave_);
    slave_ = -1;
    fcntl(master_, F_SETFL, O_NONBLOCK);
    pidFd_ = OpenPidFd(pid_);
  }
  ~PtyDoor() {
    if (pid_ > 0 && Wait(milliseconds(0)) == -1) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    HangUp();
    if (pidFd_ >= 0) close(pidFd_);
  }

  void Send(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  bool WaitForText(const std::string& text, milliseconds timeout = milliseconds(10000)) {
    auto deadline = Clock::now() + timeout;
    while (screen_.Text().find(text) == std::string::npos) {
      if (Clock::now() >= deadline) return false;
      Pump(20);
    }
    return true;
  }
  void HangUp() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }
  // The exit code, or -1 while the door still runs after `timeout`.
  int Wait(milliseconds timeout = milliseconds(10000)) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        Pump(0);  // what the door wrote last
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (Clock::now() >= deadline) return -1;
      Pump(20);
    }
  }
  // The terminal's settings before the door started.
  const termios& SettingsAtStart() const { return atStart_; }
  // The terminal's settings as the next program on it finds them.
  termios Settings() const {
    termios t{};
    int fd = open(slavePath_.c_str(), O_RDWR | O_NOCTTY);
    tcgetattr(fd, &t);
    close(fd);
    return t;
  }
  std::string Text() const { return screen_.Text(); }

 private:
  // Waits up to `waitMs` for the door's output or its end, then reads what it wrote.
  void Pump(int waitMs) {
    pollfd fds[2];
    nfds_t n = 0;
    if (master_ >= 0) fds[n++] = {master_, POLLIN, 0};
    if (pid_ > 0) fds[n++] = {pidFd_, POLLIN, 0};
    poll(fds, n, waitMs);
    if (master_ < 0) return;
    char buffer[65536];
    ssize_t got;
    while ((got = read(master_, buffer, sizeof buffer)) > 0) {
      screen_.Feed(std::string_view(buffer, static_cast<size_t>(got)));
    }
  }

  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
  termios atStart_{};
  pid_t pid_ = -1;
  int pidFd_ = -1;
  CallerTerminal screen_;
};

TEST(Lines, SocketCallerTypesAndHangsUp) {
  BbsFixture bbs;
  bbs.Write();
  DoorProcess door(Options(bbs));
  ASSERT_TRUE(door.WaitForText(kPrompt, milliseconds(10000))) << door.Stderr();
  door.Send("M");
  EXPECT_TRUE(door.WaitForText(kSecondMode)) << door.Screen().Text();
  door.HangUp();
  EXPECT_EQ(door.Wait(), 0) << door.Stderr();
  EXPECT_TRUE(CarrierLostWritten(bbs));
}

TEST(Lines, TelnetClientNegotiatesInPiecesAndTypes) {
  BbsFixture bbs;
  bbs.Write();
  DoorProcess door(Options(bbs, "telnet:3"));
  ASSERT_TRUE(door.WaitForText(kPrompt, milliseconds(10000))) << door.Stderr();
  const std::string offers = "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFB\x00\xFF\xFD\x00\xFF\xFD\x03"s;
  EXPECT_EQ(door.CallerBytes().substr(0, offers.size()), offers);

  // The client's answers, a window-size offer, a terminal-type subnegotiation and Enter as
  // CR NUL, cut at awkward places.
  const std::vector<std::string> pieces = {
      "\xFF"s,
      "\xFD\x01\xFF\xFD"s,
      "\x03\xFF\xFD\x00\xFF\xFB\x00\xFF"s,
      "\xFB\x1F"s,
      "\xFF\xFA\x18"s,
      "\x00VT100\xFF"s,
      "\xF0\r"s,
      "\0"s,
  };
  for (const std::string& piece : pieces) {
    door.Send(piece);
    ASSERT_TRUE(door.WaitUntilTaken()) << "the door never read the piece";
  }
  const std::string refusal = "\xFF\xFE\x1F";  // DONT NAWS
  EXPECT_TRUE(door.WaitFor([&](const CallerTerminal&) {
    return door.CallerBytes().find(refusal) != std::string::npos;
  })) << "the window-size offer is refused";
  door.Send("M");
  EXPECT_TRUE(door.WaitForText(kSecondMode)) << door.Screen().Text();
  door.HangUp();
  EXPECT_EQ(door.Wait(), 0) << door.Stderr();
  EXPECT_TRUE(CarrierLostWritten(bbs));
}

// A pseudo-terminal as the door's standard input and output (how a Linux BBS runs a door), and
// as a serial device named by tty:PATH.
TEST(Lines, PseudoTerminalAsStdioAndAsSerialDevice) {
  for (PtyDoor::Mode mode : {PtyDoor::Mode::kStdio, PtyDoor::Mode::kTtyPath}) {
    BbsFixture bbs;
    bbs.Write();
    PtyDoor door(bbs, mode);
    ASSERT_TRUE(door.WaitForText(kPrompt)) << door.Text();
    door.Send("M");
    EXPECT_TRUE(door.WaitForText(kSecondMode)) << door.Text();
    door.HangUp();
    EXPECT_EQ(door.Wait(), 0);
    EXPECT_TRUE(CarrierLostWritten(bbs));
  }
}

// The caller quits, or the flag file cannot be written (a file-size limit) and the run ends
// with the disk-full error: the terminal is back in its modes either way.
TEST(Lines, StdioTerminalIsRestoredWhenTheDoorEnds) {
  struct Row {
    const char* keys;  // typed at the prompt
    rlim_t fileSizeLimit;
    int exitCode;
  };
  const Row rows[] = {
      {"Q", RLIM_INFINITY, 0},
      {"FA1 A2 A3 A4 A5 A6 A7 A8 A9 B1 B2 B3 B4 B5 B6 B7 B8 B9\rQ", 100, 101},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.exitCode);
    BbsFixture bbs;
    bbs.Write();
    PtyDoor door(bbs, PtyDoor::Mode::kStdio, row.fileSizeLimit);
    const termios before = door.SettingsAtStart();
    ASSERT_TRUE(door.WaitForText(kPrompt)) << door.Text();
    EXPECT_EQ(door.Settings().c_lflag & ICANON, 0u) << "raw while the door runs";
    door.Send(row.keys);
    if (row.exitCode == 0) {
      ASSERT_TRUE(door.WaitForText("Press a key")) << door.Text();
      door.Send(" ");
    }
    EXPECT_EQ(door.Wait(), row.exitCode) << door.Text();
    termios after = door.Settings();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
  }
}

// Standard error is the caller's terminal here: start-up messages stay off it.
TEST(Lines, StartUpMessagesStayOffTheCallersTerminal) {
  BbsFixture bbs;
  bbs.Write();
  bbs.Remove("BBS/CONFIG.1");
  PtyDoor door(bbs, PtyDoor::Mode::kStdio);
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_EQ(door.Text().find("File Not Found"), std::string::npos) << door.Text();
}

TEST(Lines, HangupAndTerminateSignalsEndTheSessionAsCarrierLoss) {
  for (int sig : {SIGHUP, SIGTERM}) {
    BbsFixture bbs;
    bbs.Write();
    DoorProcess door(Options(bbs));
    ASSERT_TRUE(door.WaitForText(kPrompt, milliseconds(10000))) << door.Stderr();
    door.Signal(sig);
    EXPECT_EQ(door.Wait(), 0) << sig << door.Stderr();
    EXPECT_TRUE(CarrierLostWritten(bbs)) << sig;
  }
}

TEST(Lines, Utf8CharsetTurnsTheListsCodePage437IntoUtf8) {
  struct Row {
    const char* charset;
    std::string wire;  // the description as the caller receives it
  };
  const Row rows[] = {
      {"cp437", "Caf\x82 \xC4\xC4 menu"},
      {"utf8", "Caf\xC3\xA9 \xE2\x94\x80\xE2\x94\x80 menu"},
  };
  for (const Row& r : rows) {
    BbsFixture bbs;
    bbs.WriteFile("BBS/CONF1/DIR1.TXT",
                  BbsFixture::SampleList(6) +
                      "CAFE.ZIP      1234  01-01-80  Caf\x82 \xC4\xC4 menu\r\n");
    bbs.Write();
    DoorOptions options = Options(bbs);
    options.env.push_back("VORLIX_CHARSET="s + r.charset);
    DoorProcess door(options);
    EXPECT_TRUE(door.WaitFor([&](const CallerTerminal&) {
      return door.CallerBytes().find(r.wire) != std::string::npos;
    })) << r.charset
        << ": " << door.CallerBytes();
    EXPECT_NE(door.CallerBytes().find("\x1B["), std::string::npos) << "ANSI sequences pass";
    door.HangUp();
    EXPECT_EQ(door.Wait(), 0) << door.Stderr();
  }
}

// Keys that come in one read after NULs from the caller (a NUL reads as no key): the door reads
// them at once instead of sleeping on them until its idle limit. Two NULs, as the echo of the
// key before the first leaves the transmitter's interrupt to wake the door once.
TEST(Lines, KeysAfterTheCallersNulsAreReadAtOnce) {
  BbsFixture bbs;
  bbs.Write();
  DoorProcess door(Options(bbs));
  ASSERT_TRUE(door.WaitForText(kPrompt, milliseconds(10000))) << door.Stderr();
  door.Send("F");
  ASSERT_TRUE(door.WaitForText("Enter=none:")) << door.Screen().Text();
  door.Send("X\0\0Y\rQ"s);
  EXPECT_TRUE(door.WaitForText("Press a key")) << "the keys after the NULs were left waiting\n"
                                               << door.Screen().Text();
  door.HangUp();
  EXPECT_EQ(door.Wait(), 0) << door.Stderr();
}

// Random keys end the listing sooner or later (the end of the list, then any key), so the
// door may stop reading before the megabyte is through: either way it ends in order.
TEST(Lines, MegabyteOfRandomTelnetBytesNeitherCrashesNorHangs) {
  BbsFixture bbs;
  bbs.Write();
  DoorProcess door(Options(bbs, "telnet:3"));
  ASSERT_TRUE(door.WaitForText(kPrompt, milliseconds(10000))) << door.Stderr();
  std::mt19937 random(1143);
  std::string noise(1 << 20, '\0');
  for (char& c : noise) c = static_cast<char>(random() & 0xFF);
  door.Send(noise);
  door.HangUp();
  EXPECT_EQ(door.Wait(milliseconds(60000)), 0) << door.Stderr();
  EXPECT_EQ(door.Stderr(), "");
}

}  // namespace
