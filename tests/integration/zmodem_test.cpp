// The ZMODEM hand-off end to end: a caller flags files in the real door under vorlix-launch,
// quits, and Debian's rz on the caller's side of the line (a pseudo-terminal, a raw socket, a
// telnet socket with a client's telnet commands mixed in) receives exactly those files, byte
// for byte: one full of 0xFF and CR NUL / CR LF pairs, one long-named behind its alias. A
// caller that cancels and one that hangs up mid-transfer end the run within a second, and the
// log says what went.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/batch_queue_reader.h"
#include "tests/support/bbs_fixture.h"
#include "tests/support/door_process.h"
#include "tests/support/file_text.h"
#include "tests/support/pidfd.h"
#include "tests/support/pty_process.h"
#include "tests/support/tmux_session.h"

namespace fs = std::filesystem;
using namespace std::string_literals;
using std::chrono::milliseconds;

namespace {

// Missing parent directories are made first, so a nested path such as sbbs/data/user can be given
// at once. Binary mode keeps CR, LF and 0xFF as they are. An existing file is replaced, which lets
// a test swap the ini written by ZmodemBbs. The temporary stream closes at the end of the
// statement, so a program started afterwards reads the whole text.
void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// One line of the area's file list, dated today. The size is 4242 whatever the file really holds,
// so a total computed from the list would differ from one taken from the disk.
std::string FileLine(const std::string& name) {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char line[128];
  // The name is padded to 12 columns, which LONGFI~1.DAT fills exactly. tm_year counts from 1900,
  // so 2026 is 126 and prints as 26.
  std::snprintf(line, sizeof line, "%-12s %8d  %02d-%02d-%02d  a file to download\r\n",
                name.c_str(), 4242, t.tm_mon + 1, t.tm_mday, t.tm_year % 100);
  return line;
}

// Bytes a telnet line must carry with care: every value, runs of 0xFF, CR before NUL and LF.
std::string TrickyBytes(size_t size) {
  std::string bytes;
  // The fixed seed gives the same bytes on every run, so a failed transfer can be repeated.
  std::mt19937 random(26);
  while (bytes.size() < size) {
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    // The s suffix makes this a std::string of all 8 bytes; as a plain literal it would end at the
    // first NUL and lose the CR LF and 0xFF after it.
    bytes += std::string(300, '\xff') + "\r\0\r\n\xff\r\r\0"s;
    for (int i = 0; i < 4000; ++i) bytes += static_cast<char>(random() & 0xFF);
  }
  // Each round adds 256 + 300 + 8 + 4000 = 4564 bytes, so the loop overshoots: for 307200 bytes it
  // runs 68 times, makes 310352 and the tail is cut here.
  bytes.resize(size);
  return bytes;
}

const char* kLongName = "A long file name, with spaces.dat";

// The BBS: one conference, one area whose files are on disk, the long name behind an alias.
struct ZmodemBbs {
  ZmodemBbs() {
    WriteText(root / "files/bytes.bin", TrickyBytes(300 * 1024));
    WriteText(root / "files" / kLongName, "long name\xff\r\n");
    WriteText(root / "files/small.txt", "small\r\n");
    WriteText(root / "files/big.bin", TrickyBytes(8 * 1024 * 1024));
    // The list has the names in upper case and the disk has them in lower case; the tests type
    // them in lower case and expect the disk's names at the caller's end.
    WriteText(root / "list.txt", BbsFixture::SampleList(30) + FileLine("BIG.BIN") +
                                     FileLine("LONGFI~1.DAT") + FileLine("BYTES.BIN") +
                                     FileLine("SMALL.TXT"));
    // Each line maps a list name to a full path, split by a tab. Without it nothing ties
    // LONGFI~1.DAT to the long-named file.
    WriteText(root / "list.txt.names",
              "LONGFI~1.DAT\t" + (root / "files" / kLongName).string() + "\n");
    // Two hand-off modes are chosen together, so one run must both send the files and write
    // handoff.{node}, which becomes handoff.1 for node 1.
    WriteText(
        ini,
        "[bbs]\nrun_dir = " + (root / "run").string() +
            "\nhandoff = zmodem, file\n"
            "[handoff]\nfile = handoff.{node}\n[conference 1]\nlist1 = list.txt\nfiles1 = files\n");
    fs::create_directory(root / "run");
    fs::permissions(root / "run", fs::perms::owner_all);
    // Made up front because Received walks it, and a directory_iterator throws on a directory that
    // does not exist.
    fs::create_directory(received);
  }
  // The error_code form is used because an exception leaving a destructor would end the whole test
  // program. Tests declare the BBS before the line and the peer, so it is destroyed after both.
  ~ZmodemBbs() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  // The program comes first and the drop file last. SocketHost splits the first element off again;
  // TerminalHost passes the vector whole.
  std::vector<std::string> Command(const std::string& dropFile) const {
    return {VORLIX_LAUNCH_BIN, "--bbs",      ini.string(),
            "--log",           log.string(), (root / dropFile).string()};
  }
  static fs::path MakeRoot() {
    // mkdtemp writes the chosen name into this array, so it must be writable. The returned pointer
    // is copied into the fs::path before the array goes away.
    char pattern[] = "/tmp/vorlix-zmodem-XXXXXX";
    return mkdtemp(pattern);
  }
  // Must stay the first member: members are initialised in the order they are declared, and the
  // three paths below are built from this one.
  fs::path root = MakeRoot();
  fs::path ini = root / "bbs.ini";
  fs::path log = root / "launch.log";
  fs::path received = root / "received";
};

// The caller's line, whatever its kind: keys, the screen, and the descriptor for rz's side.
struct Line {
  // The tests hold a line as unique_ptr<Line>, so the derived destructor, and with it the process
  // object inside, is reached through this one.
  virtual ~Line() = default;
  virtual void Send(const std::string& keys) = 0;
  virtual bool WaitForText(const std::string& text) = 0;
  virtual std::string Text() const = 0;
  virtual int Fd() const = 0;
  virtual void LetGo() = 0;  // the test's copy of the line closed: the peer holds it alone
  virtual int Wait() = 0;
  virtual pid_t Pid() const = 0;
};

// The launcher on a socket, telnet or raw as the DoorOptions say. Text is waited for up to 10
// seconds and the exit up to 30.
struct SocketLine : Line {
  explicit SocketLine(DoorOptions o) : door(std::move(o)) {}
  void Send(const std::string& keys) override { door.Send(keys); }
  bool WaitForText(const std::string& text) override {
    return door.WaitForText(text, milliseconds(10000));
  }
  std::string Text() const override { return door.Screen().Text(); }
  int Fd() const override { return door.CallerFd(); }
  void LetGo() override { door.HangUp(); }
  int Wait() override { return door.Wait(milliseconds(30000)); }
  pid_t Pid() const override { return door.Pid(); }
  DoorProcess door;
};

// The launcher on a pseudo-terminal; the master side is what the caller holds and what Peer hands
// to rz.
struct TerminalLine : Line {
  TerminalLine(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& dir)
      : pty(argv, env, dir) {}
  void Send(const std::string& keys) override { pty.Send(keys); }
  bool WaitForText(const std::string& text) override { return pty.WaitForText(text); }
  std::string Text() const override { return pty.Screen().Text(); }
  int Fd() const override { return pty.MasterFd(); }
  void LetGo() override { pty.HangUp(); }
  int Wait() override { return pty.Wait(milliseconds(30000)); }
  pid_t Pid() const override { return pty.Pid(); }
  PtyProcess pty;
};

std::vector<std::string> Environment() { return {"PATH=/usr/bin:/bin", "TERM=xterm", "HOME=/tmp"}; }

std::unique_ptr<Line> SocketHost(const ZmodemBbs& bbs, bool telnet) {
  WriteText(
      bbs.root / "door32.sys",
      std::string(telnet ? "2" : "1") +
          "\r\n3\r\n38400\r\nFake Host\r\n7\r\nTest Caller\r\ntester\r\n10\r\n60\r\n1\r\n1\r\n");
  const std::vector<std::string> command = bbs.Command("door32.sys");
  DoorOptions options;
  options.program = command[0];
  // DoorOptions takes the program and its arguments apart, so the first element is left out here.
  options.args.assign(command.begin() + 1, command.end());
  options.env = Environment();
  options.workDir = bbs.root.string();
  options.telnet = telnet;
  return std::make_unique<SocketLine>(std::move(options));
}

std::unique_ptr<Line> TerminalHost(const ZmodemBbs& bbs) {
  std::string text =
      "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nN\r\nY\r\nY\r\nTest Caller\r\nTestville\r\n";
  text += "555\r\n555\r\nX\r\n10\r\n1\r\n12/20/26\r\n3600\r\n60\r\nGR\r\n24\r\n";
  WriteText(bbs.root / "DOOR.SYS", text);
  std::vector<std::string> env = Environment();
  env.push_back("VORLIX_CONSOLE=auto");
  return std::make_unique<TerminalLine>(bbs.Command("DOOR.SYS"), env, bbs.root.string());
}

// rz_peer on the caller's side of `line`; its report read to its end.
struct Peer {
  Peer(int line, bool telnet, const fs::path& dir, const std::string& action = "", long after = 0) {
    int out[2];
    // With close-on-exec, both pipe ends vanish from the child at exec and just its copy on
    // standard output stays. If the pipe fails, pid and report keep -1 and the destructor has
    // nothing to do.
    if (pipe2(out, O_CLOEXEC) != 0) return;
    pid = fork();
    if (pid == 0) {
      // Standard output is set before descriptor 3, because the pipe's write end may itself be
      // number 3 and the next step would replace it.
      dup2(out[1], STDOUT_FILENO);
      // dup2 of 3 onto itself does nothing and would leave close-on-exec set, closing the line at
      // exec; so the flag is cleared by hand. From another number, dup2 makes a copy without the
      // flag.
      if (line == 3) fcntl(3, F_SETFD, 0);
      else dup2(line, 3);
      std::vector<std::string> args = {RZ_PEER_BIN, telnet ? "telnet" : "raw", "3", dir.string()};
      if (!action.empty()) args.insert(args.end(), {action, std::to_string(after)});
      // The pointers are gathered once args is complete, since growing the vector could move the
      // strings they point into.
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      // _exit skips the exit handlers and buffered output that the child copied from the test
      // program.
      _exit(127);
    }
    // While the parent kept this write end open, reading the report would never come to an end.
    close(out[1]);
    report = out[0];
  }
  // waitpid with WNOHANG gives 0 for a child still running, which is then killed and reaped. One
  // that has already ended is reaped by that same call, and after Rest pid is -1 and nothing is
  // left to do.
  ~Peer() {
    if (report >= 0) close(report);
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  // The next line of its report; empty at its end.
  std::string NextLine() {
    std::string text;
    char c;
    while (read(report, &c, 1) == 1 && c != '\n') text += c;
    return text;
  }
  // Collects the remaining lines, then waits for rz_peer to exit, so the received files are
  // complete when this returns. pid is cleared so that the destructor cannot signal a number the
  // system has given to another process.
  std::string Rest() {
    std::string text;
    for (std::string l; !(l = NextLine()).empty();) text += l + "\n";
    waitpid(pid, nullptr, 0);
    pid = -1;
    return text;
  }
  pid_t pid = -1;
  int report = -1;
};

// Flags `names` with the F command, quits and leaves the door: the launcher goes on alone.
void FlagAndQuit(Line& line, const std::string& names, const ZmodemBbs& bbs) {
  ASSERT_TRUE(line.WaitForText("More")) << line.Text() << FileText(bbs.log);
  line.Send("F");
  ASSERT_TRUE(line.WaitForText("Enter=none:")) << line.Text();
  line.Send(names + "\rQ");
  ASSERT_TRUE(line.WaitForText("Press a key")) << line.Text();
  line.Send(" ");
}

std::vector<std::string> Received(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  // Directory order is unspecified. Sorting goes by byte value, so the long name with its capital
  // A comes before bytes.bin.
  std::sort(names.begin(), names.end());
  return names;
}

// One kind of line to run the transfer over. The telnet flag is handed to Peer and must match the
// host that start launches.
struct LineCase {
  const char* name;
  std::function<std::unique_ptr<Line>(const ZmodemBbs&)> start;
  bool telnet;
};

// The names end up in the test names, where googletest accepts letters, digits and underscores,
// hence raw_socket and not raw-socket.
const LineCase kLines[] = {
    {"pty", [](const ZmodemBbs& b) { return TerminalHost(b); }, false},
    {"raw_socket", [](const ZmodemBbs& b) { return SocketHost(b, false); }, false},
    {"telnet_socket", [](const ZmodemBbs& b) { return SocketHost(b, true); }, true},
};

class Zmodem : public ::testing::TestWithParam<LineCase> {};

TEST_P(Zmodem, RzReceivesExactlyTheFlaggedFiles) {
  ZmodemBbs bbs;
  std::unique_ptr<Line> line = GetParam().start(bbs);
  // big.bin is listed too but not flagged, so its absence from the received files shows that
  // unflagged ones stay behind.
  FlagAndQuit(*line, "bytes.bin longfi~1.dat small.txt", bbs);
  // The peer has to be forked before LetGo, as it inherits the descriptor that LetGo closes in the
  // test.
  Peer peer(line->Fd(), GetParam().telnet, bbs.received);
  line->LetGo();
  // The sizes come from the disk: 307200 + 12 + 7 = 307219 bytes is just over 300 KB and is
  // rounded up to 301. The list's 4242 bytes each would have given about 13 KB.
  EXPECT_EQ(peer.NextLine(), "announced: Sending 3 files, 301 KB, start your ZMODEM download");
  EXPECT_EQ(peer.Rest(), "rz exit 0\n");
  EXPECT_EQ(line->Wait(), 0) << FileText(bbs.log);

  EXPECT_EQ(Received(bbs.received),
            (std::vector<std::string>{kLongName, "bytes.bin", "small.txt"}));
  // Compared inside EXPECT_TRUE, so a mismatch prints the file's name and not 300 KB of binary.
  for (const char* name : {"bytes.bin", kLongName, "small.txt"})
    EXPECT_TRUE(FileText(bbs.received / name) == FileText(bbs.root / "files" / name))
        << name << " differs";
  const std::string log = FileText(bbs.log);
  const std::string files = (bbs.root / "files/").string();
  // The log gives the paths on disk in the order flagged, with the long name in place of its
  // alias.
  EXPECT_NE(log.find("zmodem: sent " + files + "bytes.bin, " + files + kLongName + ", " + files +
                     "small.txt\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("ended normally; 3 flagged, 3 handed off"), std::string::npos) << log;
  EXPECT_TRUE(fs::exists(bbs.root / "handoff.1"))
      << "the modes combine: the hand-off file is written too";
}

INSTANTIATE_TEST_SUITE_P(Lines, Zmodem, ::testing::ValuesIn(kLines),
                         [](const ::testing::TestParamInfo<LineCase>& info) {
                           return info.param.name;
                         });

// Time a task waited in a processor's queue (/proc/PID/schedstat), the share of a span that
// load alone makes longer.
milliseconds Queued(pid_t pid) {
  std::istringstream fields(FileText("/proc/" + std::to_string(pid) + "/schedstat"));
  // The first two fields are nanoseconds spent running and nanoseconds spent waiting to run. With
  // no text to read, the result is 0.
  long long running = 0, queued = 0;
  fields >> running >> queued;
  return std::chrono::duration_cast<milliseconds>(std::chrono::nanoseconds(queued));
}

// One way to break off a transfer: action is the word passed to rz_peer, why is the reason
// expected in the log. The name has hang_up where the action has hang-up, because it becomes part
// of a test name.
struct CutCase {
  const char* name;
  const char* action;
  const char* why;  // in the log
  bool pty;         // on a pseudo-terminal, else a raw socket
};

const CutCase kCuts[] = {
    {"cancel", "cancel", "the caller cancelled", false},
    {"hang_up", "hang-up", "the caller hung up", false},
    {"hang_up_pty", "hang-up", "the caller hung up", true},
};

class ZmodemCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(ZmodemCut, EndsWithinASecondAndTheLogSaysWhatWent) {
  ZmodemBbs bbs;
  std::unique_ptr<Line> line = GetParam().pty ? TerminalHost(bbs) : SocketHost(bbs, false);
  // The order matters: small.txt goes through whole, big.bin is the one cut, and bytes.bin has not
  // begun, so the log must tell sent files from both kinds of unsent ones.
  FlagAndQuit(*line, "small.txt big.bin bytes.bin", bbs);
  // Opened while the launcher is running, so that its end can be waited for without reaping it.
  const int launcher = OpenPidFd(line->Pid());
  ASSERT_GE(launcher, 0);
  // The 1048576 given here is far past the 7 bytes of small.txt and well within the 8388608 of
  // big.bin, so the cut falls in the second file.
  Peer peer(line->Fd(), false, bbs.received, GetParam().action, 1024 * 1024);
  // Were the test to keep its own copy, the line would stay open after the peer hung up and the
  // launcher would see no hang-up.
  line->LetGo();
  ASSERT_NE(peer.NextLine().find("announced: Sending 3 files"), std::string::npos);
  ASSERT_NE(peer.NextLine().find(std::string(GetParam().action) == "cancel" ? "cancelled"
                                                                            : "hung up"),
            std::string::npos);
  // Taken after the peer has reported the cut, so the time measured leaves out the transfer before
  // it.
  const milliseconds queuedBefore = Queued(line->Pid());
  const auto cut = std::chrono::steady_clock::now();
  // The 30 seconds just guard against a hang; the limit under test is the one second checked
  // below.
  ASSERT_TRUE(WaitForEnd(launcher, milliseconds(30000)));
  const auto span = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() -
                                                             cut);
  // Read before line->Wait() because an ended process keeps its /proc entry until it is reaped.
  const milliseconds queued = Queued(line->Pid()) - queuedBefore;
  close(launcher);
  std::printf("from the %s to the launcher's end: %ld ms (%ld ms of it queued)\n", GetParam().name,
              static_cast<long>(span.count()), static_cast<long>(queued.count()));
  // Time spent waiting for a processor is taken off: 1300 ms with 400 ms of it queued counts as
  // 900 and passes on a busy machine.
  EXPECT_LE(span - queued, milliseconds(1000));
  EXPECT_EQ(line->Wait(), 0) << FileText(bbs.log);
  // Waits for the peer to finish, so small.txt is fully written before it is compared.
  peer.Rest();

  const std::string log = FileText(bbs.log);
  const std::string files = (bbs.root / "files/").string();
  EXPECT_NE(log.find("zmodem: sent " + files + "small.txt; not sent " + files + "big.bin, " +
                     files + "bytes.bin (" + GetParam().why + ")"),
            std::string::npos)
      << log;
  EXPECT_EQ(FileText(bbs.received / "small.txt"), "small\r\n");
}

INSTANTIATE_TEST_SUITE_P(Cuts, ZmodemCut, ::testing::ValuesIn(kCuts),
                         [](const ::testing::TestParamInfo<CutCase>& info) {
                           return info.param.name;
                         });

// The host's batch queue as the other hand-off: the launcher adds the flagged files, with the
// area's directory code, to the queue of the caller's record number (DOOR32.SYS line 5),
// after the entries it held.
TEST(SynchronetBatch, TheLauncherQueuesTheFlaggedFiles) {
  ZmodemBbs bbs;
  // Replaces the ini from the constructor. ZMODEM is not among the modes here, so the test needs
  // no Peer.
  WriteText(bbs.ini, "[bbs]\nrun_dir = " + (bbs.root / "run").string() +
                         "\nhandoff = synchronet-batch\n"
                         "[handoff]\nsynchronet_data = sbbs/data\n[conference 1]\nlist1 = "
                         "list.txt\nfiles1 = files\n"
                         "dircode1 = MAIN_FILES\n");
  // The caller's record number, 7 in the DOOR32.SYS, padded to four digits.
  const fs::path queue = bbs.root / "sbbs/data/user/0007.dnload";
  const std::string held = "\n[earlier.zip]\ndir=GAMES\ndesc=queued before the door\n";
  WriteText(queue, held);
  std::unique_ptr<Line> line = SocketHost(bbs, false);
  FlagAndQuit(*line, "longfi~1.dat small.txt", bbs);
  EXPECT_EQ(line->Wait(), 0) << FileText(bbs.log);
  const std::string text = FileText(queue);
  // The earlier entry must survive byte for byte, not merely parse to the same values.
  EXPECT_TRUE(text.starts_with(held)) << text;
  // New sections follow in the order flagged and carry the real file name, so longfi~1.dat appears
  // as the long name.
  EXPECT_EQ(ReadQueue(text),
            (std::vector<QueueSection>{
                {"earlier.zip", {{"dir", "GAMES"}, {"desc", "queued before the door"}}},
                {kLongName, {{"dir", "MAIN_FILES"}}},
                {"small.txt", {{"dir", "MAIN_FILES"}}},
            }));
  EXPECT_NE(FileText(bbs.log).find("ended normally; 2 flagged, 2 handed off"), std::string::npos)
      << FileText(bbs.log);
}

// --check finds what the chosen modes need: the sender program and a queue directory to write.
TEST(HandoffCheck, NamesWhatTheModesNeed) {
  ZmodemBbs bbs;
  // Rewrites the ini with `handoff` as an extra line in its [handoff] section and runs --check.
  // The program's output and errors go to a file, so ShellOutput returns just the echoed exit
  // status, and the result reads as the status line followed by the messages.
  auto check = [&](const std::string& handoff) {
    WriteText(bbs.ini, "[bbs]\nrun_dir = " + (bbs.root / "run").string() +
                           "\nhandoff = zmodem, synchronet-batch\n"
                           "[handoff]\nsynchronet_data = data\n" +
                           handoff + "[conference 1]\nlist1 = list.txt\n");
    const std::string out = (bbs.root / "out").string();
    const std::string code = ShellOutput("'" + std::string(VORLIX_LAUNCH_BIN) +
                                         "' --check --bbs '" + bbs.ini.string() + "' >'" + out +
                                         "' 2>&1; echo $?");
    return code + FileText(out);
  };
  const std::string f = bbs.ini.string(), queue = (bbs.root / "data/user").string();
  const std::string missing = check("sz = /no/sz\n");
  EXPECT_TRUE(missing.starts_with("78\n" + f + ":6: hand-off zmodem: no program /no/sz\n" + f +
                                  ":5: batch queue directory " + queue +
                                  ": No such file or directory\n"))
      << missing;
  fs::create_directories(queue);
  // With the queue directory made and no sz setting, the check passes and names /usr/bin/sz, so
  // that program has to be installed.
  const std::string fine = check("");
  EXPECT_TRUE(fine.starts_with("0\n")) << fine;
  EXPECT_NE(fine.find("flagged files: sent to the caller with ZMODEM by /usr/bin/sz\n"
                      "flagged files: added to the caller's batch queue in " +
                      (bbs.root / "data").string() + "/user\n"),
            std::string::npos)
      << fine;
}

// A launcher killed outright mid-transfer takes sz with it, and sz never held the caller's
// line: the caller sees the line close as the launcher goes.
TEST(ZmodemKilled, SzGoesWithTheLauncher) {
  ZmodemBbs bbs;
  std::unique_ptr<Line> line = SocketHost(bbs, false);
  FlagAndQuit(*line, "big.bin", bbs);
  // The peer stalls early in an 8 MB file, which leaves sz with plenty still to send when the
  // launcher is killed.
  Peer peer(line->Fd(), false, bbs.received, "stall", 1);
  line->LetGo();
  ASSERT_NE(peer.NextLine().find("announced: Sending 1 file"), std::string::npos);
  ASSERT_NE(peer.NextLine().find("stalled after"), std::string::npos);
  // The kernel lists a process's direct children here; the first is taken as sz, the door having
  // ended before the transfer. If the list is empty, sz does not become positive and the assertion
  // below stops the test.
  std::istringstream children(FileText("/proc/" + std::to_string(line->Pid()) + "/task/" +
                                       std::to_string(line->Pid()) + "/children"));
  pid_t sz = -1;
  children >> sz;
  ASSERT_GT(sz, 0);
  // sz is the launcher's child, so the test cannot use waitpid on it. The descriptor is opened
  // before the kill and stays tied to this process even if its number is reused.
  const int szFd = OpenPidFd(sz);
  ASSERT_GE(szFd, 0);
  kill(line->Pid(), SIGKILL);
  EXPECT_TRUE(WaitForEnd(szFd, milliseconds(30000))) << "sz outlived the launcher";
  close(szFd);
  EXPECT_EQ(peer.Rest(), "rz exit -1\n") << "the caller's line closed with the launcher";
  // An end by signal is reported as 128 plus the signal number, 137 for SIGKILL.
  EXPECT_EQ(line->Wait(), 128 + SIGKILL);
}

}  // namespace
