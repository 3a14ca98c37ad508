// vorlix-launch under a small fake host of the test's own, doing what Linux BBS packages do: it
// writes a drop file and starts the launcher with the caller (a) as an inherited telnet socket
// named in DOOR32.SYS, (b) on a pseudo-terminal as standard input and output with DOOR.SYS, or
// (c) at the local console with DORINFO1.DEF. The caller sees the list of the conference their
// level opens, tags and flags, quits, and the hand-off file holds exactly the flagged files'
// paths; a hang-up ends the run within a second and hands nothing off.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "session/records.h"
#include "tests/support/bbs_fixture.h"
#include "tests/support/caller_terminal.h"
#include "tests/support/door_process.h"
#include "tests/support/file_text.h"
#include "tests/support/pidfd.h"
#include "tests/support/pty_process.h"
#include "tests/support/tmux_session.h"

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

namespace {

void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string FileLine(const std::string& name, const std::string& description) {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char line[128];
  std::snprintf(line, sizeof line, "%-12s %8d  %02d-%02d-%02d  %s\r\n", name.c_str(), 4242,
                t.tm_mon + 1, t.tm_mday, t.tm_year % 100, description.c_str());
  return line;
}

// The sysop's BBS: conference 1 for level 100 and up, conference 2 for everyone with two areas;
// a long file name behind an alias in area 2's side file; the files in lower case on disk.
class LaunchBbs {
 public:
  LaunchBbs() {
    WriteText(root / "lists/sysop.txt",
              BbsFixture::SampleList(30) + FileLine("SECRET.ZIP", "for sysops only"));
    WriteText(root / "lists/open1.txt",
              BbsFixture::SampleList(30) + FileLine("UTIL.ZIP", "a utility"));
    WriteText(root / "lists/open2.txt", BbsFixture::SampleList(30) +
                                            FileLine("LONGNA~1.ZIP", "a long name") +
                                            FileLine("NEWEST.ZIP", "the newest file"));
    WriteText(root / "files/open1/util.zip", "u");
    WriteText(root / "files/open2/newest.zip", "n");
    WriteText(root / "files/open2/Long name archive.zip", "l");
    WriteText(root / "lists/open2.txt.names",
              "LONGNA~1.ZIP\t" + (root / "files/open2/Long name archive.zip").string() + "\n");
    WriteText(ini, "[bbs]\nname = Test Board\nrun_dir = " + (root / "run").string() +
                       "\nlog = " + log.string() +
                       "\n[lister]\ntitle = Test Board Files\n"
                       "[handoff]\nfile = handoff.{node}\n"
                       "[conference 1]\nname = Sysops\nlevel = 100\nlist1 = lists/sysop.txt\n"
                       "[conference 2]\nname = Open\nlevel = 0\n"
                       "list1 = lists/open1.txt\nfiles1 = files/open1\n"
                       "list2 = lists/open2.txt\nfiles2 = files/open2\n");
    fs::create_directory(root / "run", root);
    fs::permissions(root / "run", fs::perms::owner_all);
  }
  ~LaunchBbs() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  std::vector<std::string> Command(const std::string& dropFile) const {
    return {VORLIX_LAUNCH_BIN, "--bbs",      ini.string(),
            "--log",           log.string(), (root / dropFile).string()};
  }
  std::string Path(const std::string& relative) const { return (root / relative).string(); }

  static fs::path MakeRoot() {
    char pattern[] = "/tmp/vorlix-launch-XXXXXX";
    return mkdtemp(pattern);
  }
  fs::path root = MakeRoot();
  fs::path ini = root / "bbs.ini";
  fs::path log = root / "launch.log";
};

// The caller's side of whatever line the host handed over.
struct Caller {
  virtual ~Caller() = default;
  virtual void Send(const std::string& keys) = 0;
  virtual bool WaitForText(const std::string& text) = 0;
  virtual std::string Text() const = 0;
  virtual void HangUp() = 0;
  virtual int Wait(milliseconds timeout) = 0;
  virtual pid_t Pid() const = 0;               // the launcher's
  virtual std::string Stderr() { return ""; }  // what the program said there, when the host kept it
};

struct SocketCaller : Caller {
  explicit SocketCaller(DoorOptions options) : door(std::move(options)) {}
  void Send(const std::string& keys) override { door.Send(keys); }
  bool WaitForText(const std::string& text) override {
    return door.WaitForText(text, milliseconds(10000));
  }
  std::string Text() const override { return door.Screen().Text(); }
  void HangUp() override { door.HangUp(); }
  int Wait(milliseconds timeout) override { return door.Wait(timeout); }
  pid_t Pid() const override { return door.Pid(); }
  std::string Stderr() override { return door.Stderr(); }
  DoorProcess door;
};

struct TerminalCaller : Caller {
  TerminalCaller(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const std::string& dir)
      : pty(argv, env, dir) {}
  void Send(const std::string& keys) override { pty.Send(keys); }
  bool WaitForText(const std::string& text) override { return pty.WaitForText(text); }
  std::string Text() const override { return pty.Screen().Text(); }
  void HangUp() override { pty.HangUp(); }
  int Wait(milliseconds timeout) override { return pty.Wait(timeout); }
  pid_t Pid() const override { return pty.Pid(); }
  PtyProcess pty;
};

// ENiGMA's socket I/O (core/door.js prepare): the door on a pseudo-terminal of its own, the
// caller behind a TCP server the host opened on loopback for the door to connect to.
struct TcpCaller : Caller {
  TcpCaller(int listening, const std::vector<std::string>& argv,
            const std::vector<std::string>& env, const std::string& dir)
      : listener(listening), pty(argv, env, dir) {}
  ~TcpCaller() override {
    for (int fd : {connection, listener})
      if (fd >= 0) close(fd);
  }
  // The door's connection once it came, within the time left.
  bool Connected(Clock::time_point deadline) {
    while (connection < 0 && Clock::now() < deadline) {
      pollfd ready{listener, POLLIN, 0};
      if (poll(&ready, 1, 20) == 1) connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    }
    return connection >= 0;
  }
  void Send(const std::string& keys) override {
    if (!Connected(Clock::now() + milliseconds(10000))) return;
    for (size_t sent = 0; sent < keys.size();) {
      const ssize_t n = send(connection, keys.data() + sent, keys.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }
  bool WaitForText(const std::string& text) override {
    const auto deadline = Clock::now() + milliseconds(10000);
    if (!Connected(deadline)) return false;
    while (screen.Text().find(text) == std::string::npos) {
      pollfd ready{connection, POLLIN, 0};
      if (Clock::now() >= deadline) return false;
      if (poll(&ready, 1, 20) != 1) continue;
      char buffer[65536];
      const ssize_t got = read(connection, buffer, sizeof buffer);
      if (got <= 0) return false;
      screen.Feed(std::string_view(buffer, static_cast<size_t>(got)));
    }
    return true;
  }
  std::string Text() const override { return screen.Text(); }
  // The caller leaves: the host drops the door's connection and kills its pseudo-terminal.
  void HangUp() override {
    if (connection >= 0) close(connection);
    connection = -1;
    pty.HangUp();
  }
  int Wait(milliseconds timeout) override { return pty.Wait(timeout); }
  pid_t Pid() const override { return pty.Pid(); }
  int listener;
  int connection = -1;
  PtyProcess pty;
  CallerTerminal screen;
};

// Time as the scheduler counts it for a task (/proc/.../schedstat): how long it waited in a
// processor's queue, the one share of its run that load alone makes longer.
milliseconds QueueWait(const std::string& schedstat) {
  std::istringstream fields(FileText(schedstat));
  long long running = 0, queued = -1;
  fields >> running >> queued;
  return std::chrono::duration_cast<milliseconds>(std::chrono::nanoseconds(queued));
}

std::string ProcPath(pid_t pid, const char* file) {
  return "/proc/" + std::to_string(pid) + "/" + file;
}

// The launcher and its door, seen from the test. Pidfds tell the moment each ends. A copy of
// the door's standard error keeps the ended door unreaped until the test has read its times:
// the launcher reads that pipe to its end before it reaps the door.
struct LauncherAndDoor {
  explicit LauncherAndDoor(pid_t launcherPid)
      : launcher(launcherPid), launcherFd(OpenPidFd(launcherPid)) {
    std::istringstream children(
        FileText(ProcPath(launcher, ("task/" + std::to_string(launcher) + "/children").c_str())));
    children >> door;
    doorFd = door > 0 ? OpenPidFd(door) : -1;
    if (doorFd >= 0)
      doorStderr = static_cast<int>(syscall(SYS_pidfd_getfd, doorFd, STDERR_FILENO, 0));
  }
  ~LauncherAndDoor() {
    LetLauncherOn();
    for (int fd : {doorFd, launcherFd})
      if (fd >= 0) close(fd);
  }
  bool Watched() const { return launcherFd >= 0 && doorStderr >= 0; }
  void LetLauncherOn() {
    if (doorStderr >= 0) close(doorStderr);
    doorStderr = -1;
  }
  pid_t launcher;
  int launcherFd;
  pid_t door = -1;
  int doorFd = -1;
  int doorStderr = -1;
};

std::vector<std::string> BaseEnvironment() {
  return {"PATH=/usr/bin:/bin", "TERM=xterm", "HOME=/tmp"};
}

// (a) DOOR32.SYS, comm type 2, the socket inherited as descriptor 3, telnet on the caller's side.
std::unique_ptr<Caller> TelnetHostFor(const LaunchBbs& bbs, const std::string& name,
                                      const std::string& alias) {
  WriteText(bbs.Path("door32.sys"), "2\r\n3\r\n38400\r\nFake Host 1.0\r\n7\r\n" + name + "\r\n" +
                                        alias + "\r\n10\r\n60\r\n1\r\n1\r\n");
  std::vector<std::string> command = bbs.Command("door32.sys");
  DoorOptions options;
  options.program = command[0];
  options.args.assign(command.begin() + 1, command.end());
  options.env = BaseEnvironment();
  options.workDir = bbs.root.string();
  options.telnet = true;
  return std::make_unique<SocketCaller>(std::move(options));
}
std::unique_ptr<Caller> TelnetHost(const LaunchBbs& bbs) {
  return TelnetHostFor(bbs, "Test Caller", "tester");
}

// (b) DOOR.SYS, the long form, the caller on a pseudo-terminal as standard input and output.
std::unique_ptr<Caller> TerminalHost(const LaunchBbs& bbs) {
  const std::vector<std::string> lines = {
      "COM1:",     "38400",    "8",        "2",      "38400",
      "Y",         "N",        "Y",        "Y",      "Test Caller",
      "Testville", "555-0100", "555-0101", "SECRET", "10",
      "12",        "12/20/26", "3600",     "60",     "GR",
      "24",        "N",        "",         "",       "12/31/99",
      "7",         "Z",        "0",        "0",      "0",
      "9999",      "01/01/70", "",         "",       "Sysop",
      "tester",    "none",     "Y",        "N",      "Y",
      "7",         "0",        "12/20/26", "12:00",  "11:00",
      "32768",     "0",        "0",        "0",      "",
      "0",         "0"};
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  WriteText(bbs.Path("DOOR.SYS"), text);
  std::vector<std::string> env = BaseEnvironment();
  env.push_back("VORLIX_CONSOLE=auto");
  return std::make_unique<TerminalCaller>(bbs.Command("DOOR.SYS"), env, bbs.root.string());
}

// (c) DORINFO1.DEF in local mode: the caller is at the sysop's terminal, which is the door's.
std::unique_ptr<Caller> LocalHost(const LaunchBbs& bbs) {
  WriteText(bbs.Path("DORINFO1.DEF"),
            "Test Board\nSy\nSop\nCOM0\n0 BAUD,N,8,1\n0\nTest\nCaller\nTestville\n1\n10\n60\n0\n");
  std::vector<std::string> env = BaseEnvironment();
  env.push_back("VORLIX_CONSOLE=tty");
  std::vector<std::string> command = bbs.Command("DORINFO1.DEF");
  command.insert(command.end() - 1, {"--node", "1"});  // hosts write DORINFO1.DEF on every node
  return std::make_unique<TerminalCaller>(command, env, bbs.root.string());
}

// The README's door-menu recipes, as the sysop types them into each BBS: the value of the
// field `label` after the host's heading in "Door menu of each BBS" (its nth in that part).
std::string Recipe(const std::string& heading, const std::string& label, int nth = 1) {
  const std::string readme = FileText(fs::path(VORLIX_SOURCE_DIR) / "README.md");
  const size_t section = readme.find("\n## Door menu of each BBS\n");
  const size_t host = readme.find("**" + heading + "**", section);
  std::istringstream lines(readme.substr(host == std::string::npos ? readme.size() : host));
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find_first_not_of(' ');
    if (at == std::string::npos || line.compare(at, label.size(), label) != 0 || --nth > 0)
      continue;
    std::string value = line.substr(at + label.size());
    value.erase(0, value.find_first_not_of(" ="));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    return value;
  }
  return "";
}

// A command line split at its blanks, the host's placeholders filled in and /bbs the test's BBS.
std::vector<std::string> Words(std::string command,
                               const std::vector<std::pair<std::string, std::string>>& fills,
                               const LaunchBbs& bbs) {
  for (auto [placeholder, value] : fills)
    for (size_t at; (at = command.find(placeholder)) != std::string::npos;)
      command.replace(at, placeholder.size(), value);
  for (size_t at; (at = command.find("/bbs/")) != std::string::npos;)
    command.replace(at, 5, bbs.root.string() + "/");
  std::vector<std::string> words;
  std::istringstream in(command);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// ENiGMA's args array: its quoted strings.
std::vector<std::string> Quoted(const std::string& array) {
  std::vector<std::string> items;
  for (size_t open = array.find('"'); open != std::string::npos; open = array.find('"', open)) {
    const size_t close = array.find('"', open + 1);
    items.push_back(array.substr(open + 1, close - open - 1));
    open = close + 1;
  }
  return items;
}

std::string BinDir() { return fs::path(VORLIX_LAUNCH_BIN).parent_path().string(); }

// What a host's door sees of its environment: the launcher on PATH, the description where the
// test wrote it.
std::vector<std::string> HostEnvironment(const LaunchBbs& bbs) {
  return {"PATH=" + BinDir() + ":/usr/bin:/bin", "TERM=xterm", "HOME=/tmp",
          "VORLIX_BBS=" + bbs.ini.string()};
}

std::unique_ptr<Caller> OnTerminal(const LaunchBbs& bbs, std::vector<std::string> argv) {
  argv[0] = BinDir() + "/" + argv[0];  // the host finds it on PATH
  return std::make_unique<TerminalCaller>(argv, HostEnvironment(bbs), bbs.root.string());
}

// The host's socket as descriptor 3 of the program it starts.
std::unique_ptr<Caller> OnSocket(const LaunchBbs& bbs, std::vector<std::string> argv, bool telnet) {
  DoorOptions options;
  options.program = argv[0].find('/') == std::string::npos ? BinDir() + "/" + argv[0] : argv[0];
  options.args.assign(argv.begin() + 1, argv.end());
  options.env = HostEnvironment(bbs);
  options.workDir = bbs.root.string();
  options.telnet = telnet;
  return std::make_unique<SocketCaller>(std::move(options));
}

// A script of the README's `exec` line, where the host's menu item names it.
std::string WriteScript(const LaunchBbs& bbs, const std::string& heading,
                        const std::string& pathLabel) {
  const std::string path = Words(Recipe(heading, pathLabel), {}, bbs).at(0);
  std::string command;
  for (const std::string& word : Words(Recipe(heading, "exec"), {}, bbs)) command += " " + word;
  WriteText(path, "#!/bin/sh\nexec" + command + "\n");
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

// src/sbbs3/xtrn_sec.cpp: DOOR32.SYS in the node directory, LF for a native program; a
// standard-I/O door runs on a pseudo-terminal, a Socket one gets the socket without telnet.
std::string SynchronetDoor32(bool socket) {
  return std::string(socket ? "2\n3\n" : "0\n-1\n") +
         "38400\nSynchronet BBS for Linux  Version 3.20a\n7\nTest Caller\ntester\n10\n60\n1\n3\n";
}
std::unique_ptr<Caller> SynchronetStdio(const LaunchBbs& bbs) {
  WriteText(bbs.Path("node3/DOOR32.SYS"), SynchronetDoor32(false));
  return OnTerminal(bbs, Words(Recipe("Synchronet", "Command Line"),
                               {{"%f", bbs.Path("node3/DOOR32.SYS")}}, bbs));
}
std::unique_ptr<Caller> SynchronetSocket(const LaunchBbs& bbs) {
  WriteText(bbs.Path("node3/DOOR32.SYS"), SynchronetDoor32(true));
  return OnSocket(
      bbs, Words(Recipe("Synchronet", "Command Line"), {{"%f", bbs.Path("node3/DOOR32.SYS")}}, bbs),
      false);
}

// core/dropfile.js and core/door.js: door32.sys in node<N>/, "2" and "-1", CR LF; the door on a
// pseudo-terminal of the caller's size.
std::unique_ptr<Caller> EnigmaStdio(const LaunchBbs& bbs) {
  const std::string drop = bbs.Path("drop/node4/door32.sys");
  WriteText(
      drop,
      "2\r\n-1\r\n115200\r\nTest Board\r\n1\r\nTest Caller\r\ntester\r\n10\r\n546\r\n1\r\n4\r\n");
  std::vector<std::string> argv = {"vorlix-launch"};
  for (std::string arg : Quoted(Recipe("ENiGMA½", "args:")))
    argv.push_back(arg == "{dropFilePath}" ? drop : arg);
  return OnTerminal(bbs, argv);
}

// ... and with io: socket, the TCP server's port in {srvPort}.
std::unique_ptr<Caller> EnigmaSocket(const LaunchBbs& bbs) {
  const std::string drop = bbs.Path("drop/node4/door32.sys");
  WriteText(
      drop,
      "2\r\n-1\r\n115200\r\nTest Board\r\n1\r\nTest Caller\r\ntester\r\n10\r\n546\r\n1\r\n4\r\n");
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener, 1);
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  const std::string port = std::to_string(ntohs(address.sin_port));
  const std::string args = Recipe("ENiGMA½", "args:", 2);  // the socket form
  std::vector<std::string> argv = {BinDir() + "/vorlix-launch"};
  for (std::string arg : Quoted(args)) {
    if (arg == "{dropFilePath}") arg = drop;
    if (size_t at = arg.find("{srvPort}"); at != std::string::npos) arg.replace(at, 9, port);
    argv.push_back(arg);
  }
  return std::make_unique<TcpCaller>(listener, argv, HostEnvironment(bbs), bbs.root.string());
}

// bbs/dropfile.cpp: door32.sys in the instance's temp directory, comm type 0, seconds on line 9,
// the instance number on line 11, LF.
std::unique_ptr<Caller> WwivStdio(const LaunchBbs& bbs) {
  WriteText(bbs.Path("e/5/temp/door32.sys"),
            "0\n0\n38400\nWWIV 5.7\n1\nTest Caller\ntester\n10\n3600\n1\n5\n");
  return OnTerminal(bbs, Words(Recipe("WWIV", "Filename"),
                               {{"%E", bbs.Path("e/5/temp/door32.sys")}}, bbs));
}

// Mystic (its wiki's menu commands): the drop files in temp<node>/, CR LF, its socket's handle;
// the command run with /bin/sh, its standard I/O redirected to the caller.
std::unique_ptr<Caller> MysticStdio(const LaunchBbs& bbs) {
  WriteText(
      bbs.Path("mystic/temp6/door32.sys"),
      "2\r\n7\r\n38400\r\nMystic 1.12 A48\r\n1\r\nTest Caller\r\ntester\r\n10\r\n60\r\n1\r\n6\r\n");
  std::string command;
  for (const std::string& word : Words(Recipe("Mystic", "Data"), {{"%3", "6"}}, bbs))
    command += " " + word;
  return std::make_unique<TerminalCaller>(std::vector<std::string>{"/bin/sh", "-c", command},
                                          HostEnvironment(bbs), bbs.root.string());
}

// Talisman (robbiew/godoors examples/door32.sys): "2", its telnet socket, LF; the script gets
// the node.
std::unique_ptr<Caller> TalismanSocket(const LaunchBbs& bbs) {
  WriteText(bbs.Path("talisman/temp/7/door32.sys"),
            "2\n3\n38400\nTalisman v0.37-dev\n1\nTest Caller\ntester\n10\n821\n1\n7\n");
  return OnSocket(bbs, {WriteScript(bbs, "Talisman", "data"), "7"}, true);
}

// Maximus (docs/wiki/door32-support.md): xtern_door32 runs the arguments with /bin/sh -c, the
// caller's telnet socket kept open.
std::unique_ptr<Caller> MaximusSocket(const LaunchBbs& bbs) {
  WriteText(bbs.Path("max/node08/door32.sys"),
            "2\n3\n38400\nMaximusNG BBS\n1\nTest Caller\ntester\n10\n45\nANSI\n8\n");
  std::string command = Recipe("Maximus", "arguments");
  command.replace(command.find("%n"), 2, bbs.Path("max/node08"));
  return OnSocket(bbs, {"/bin/sh", "-c", command}, true);
}

// src/doors.c: door32.sys in node<N>/ with "2" and gSocket, CR LF; the command gets the node
// and the socket.
std::unique_ptr<Caller> MagickaSocket(const LaunchBbs& bbs) {
  WriteText(
      bbs.Path("magicka/node9/door32.sys"),
      "2\r\n3\r\n38400\r\nMagicka 0.14\r\n3\r\nTest Caller\r\ntester\r\n10\r\n90\r\n1\r\n9\r\n");
  return OnSocket(bbs, {WriteScript(bbs, "Magicka", "Command"), "9", "3"}, true);
}

// Every recipe the README gives a sysop fits in the 100 characters a BBS keeps of a command.
TEST(LauncherRecipes, EachFitsInAHundredCharacters) {
  const struct {
    const char* heading;
    const char* label;
    int nth;
  } kRecipes[] = {
      {"Synchronet", "Command Line", 1}, {"ENiGMA½", "args:", 1}, {"ENiGMA½", "args:", 2},
      {"WWIV", "Filename", 1},           {"Mystic", "Data", 1},   {"Talisman", "exec", 1},
      {"Maximus", "arguments", 1},       {"Magicka", "exec", 1},
  };
  for (auto [heading, label, nth] : kRecipes) {
    const std::string recipe = Recipe(heading, label, nth);
    EXPECT_NE(recipe, "") << heading;
    EXPECT_LT(recipe.size(), 100u) << heading << ": " << recipe;
  }
}

// The launcher's pid behind a host's shell that did not exec it.
pid_t LauncherOf(pid_t pid) {
  if (FileText(ProcPath(pid, "comm")) != "sh\n") return pid;
  std::istringstream children(
      FileText(ProcPath(pid, ("task/" + std::to_string(pid) + "/children").c_str())));
  pid_t child = pid;
  children >> child;
  return child;
}

struct HostCase {
  const char* name;
  std::function<std::unique_ptr<Caller>(const LaunchBbs&)> start;
  int node;
  const char* hangUpEnding;  // what the log says after a hang-up
};

const HostCase kHosts[] = {
    {"door32_telnet_socket", TelnetHost, 1, "carrier lost"},
    {"doorsys_pty_stdio", TerminalHost, 2, "carrier lost"},
    {"dorinfo_local", LocalHost, 1, "carrier lost"},
    {"synchronet_stdio", SynchronetStdio, 3, "carrier lost"},
    {"synchronet_socket", SynchronetSocket, 3, "carrier lost"},
    {"enigma_stdio", EnigmaStdio, 4, "carrier lost"},
    {"enigma_socket", EnigmaSocket, 4, "carrier lost"},
    {"wwiv_stdio", WwivStdio, 5, "carrier lost"},
    {"mystic_stdio", MysticStdio, 6, "carrier lost"},
    {"talisman_telnet", TalismanSocket, 7, "carrier lost"},
    {"maximus_telnet", MaximusSocket, 8, "carrier lost"},
    {"magicka_telnet", MagickaSocket, 9, "carrier lost"},
};

class Launcher : public ::testing::TestWithParam<HostCase> {};

TEST_P(Launcher, CallerTagsAndFlagsAndTheFilesAreHandedOff) {
  LaunchBbs bbs;
  std::unique_ptr<Caller> caller = GetParam().start(bbs);
  ASSERT_TRUE(caller->WaitForText("More"))
      << caller->Text() << FileText(bbs.log) << caller->Stderr();
  const std::string firstPage = caller->Text();
  EXPECT_NE(firstPage.find("NEWEST.ZIP"), std::string::npos) << firstPage;
  EXPECT_NE(firstPage.find("Test Board Files"), std::string::npos) << firstPage;
  EXPECT_EQ(firstPage.find("SECRET.ZIP"), std::string::npos)
      << "level 10 does not open conference 1";

  caller->Send("T");
  ASSERT_TRUE(caller->WaitForText("Select")) << caller->Text();
  caller->Send(" \r");  // the top row: the newest file
  caller->Send("F");
  ASSERT_TRUE(caller->WaitForText("Enter=none:")) << caller->Text();
  caller->Send("longna~1.zip util.zip missing.zip\r");
  caller->Send("Q");
  ASSERT_TRUE(caller->WaitForText("Press a key")) << caller->Text();
  caller->Send(" ");
  EXPECT_EQ(caller->Wait(milliseconds(10000)), 0) << FileText(bbs.log);

  const std::string node = std::to_string(GetParam().node);
  EXPECT_EQ(FileText(bbs.root / ("handoff." + node)),
            bbs.Path("files/open2/newest.zip") + "\n" +
                bbs.Path("files/open2/Long name archive.zip") + "\n" +
                bbs.Path("files/open1/util.zip") + "\n");
  const std::string log = FileText(bbs.log);
  EXPECT_NE(log.find("flagged name MISSING.ZIP matches no file"), std::string::npos) << log;
  EXPECT_NE(log.find("node " + node + ": Test Caller"), std::string::npos) << log;
  EXPECT_NE(log.find("ended normally; 4 flagged, 3 handed off, 1 unmatched"), std::string::npos)
      << log;
  // Every line starts with its ISO 8601 time stamp, in the form of serve's log.
  std::istringstream lines(log);
  const std::regex stamped(
      R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d vorlix-launch\[\d+\]: .*)");
  for (std::string line; std::getline(lines, line);)
    EXPECT_TRUE(std::regex_match(line, stamped)) << line;
}

TEST_P(Launcher, HangUpEndsTheRunWithinASecondAndHandsNothingOff) {
  LaunchBbs bbs;
  std::unique_ptr<Caller> caller = GetParam().start(bbs);
  ASSERT_TRUE(caller->WaitForText("More")) << caller->Text() << FileText(bbs.log);
  caller->Send("F");
  ASSERT_TRUE(caller->WaitForText("Enter=none:")) << caller->Text();
  caller->Send("util.zip\r");
  ASSERT_TRUE(caller->WaitForText("More")) << caller->Text();

  // From the hang-up to the door's end, then from the launcher going on to its end: each span
  // as it would be on a processor of its own, without the time the door, the launcher or this
  // test waited in a processor's queue behind other work.
  LauncherAndDoor run(LauncherOf(caller->Pid()));
  ASSERT_TRUE(run.Watched()) << "launcher " << run.launcher << ", door " << run.door << ": "
                             << std::strerror(errno);
  const std::string self = "/proc/thread-self/schedstat";
  const milliseconds doorQueued = QueueWait(ProcPath(run.door, "schedstat")),
                     selfQueued = QueueWait(self);
  const auto hungUp = Clock::now();
  caller->HangUp();
  ASSERT_TRUE(WaitForEnd(run.doorFd, milliseconds(10000)))
      << "the door still runs after the hang-up";
  const milliseconds doorSpan = std::chrono::duration_cast<milliseconds>(Clock::now() - hungUp);
  const milliseconds doorSpanQueued = QueueWait(ProcPath(run.door, "schedstat")) - doorQueued +
                                      QueueWait(self) - selfQueued;
  const milliseconds launcherQueued = QueueWait(ProcPath(run.launcher, "schedstat")),
                     selfQueuedToo = QueueWait(self);
  const auto goesOn = Clock::now();
  run.LetLauncherOn();
  ASSERT_TRUE(WaitForEnd(run.launcherFd, milliseconds(10000)))
      << "the launcher still runs after its door ended";
  const milliseconds launcherSpan = std::chrono::duration_cast<milliseconds>(Clock::now() - goesOn);
  const milliseconds launcherSpanQueued = QueueWait(ProcPath(run.launcher, "schedstat")) -
                                          launcherQueued + QueueWait(self) - selfQueuedToo;
  EXPECT_NE(caller->Wait(milliseconds(10000)), -1);
  std::printf(
      "after the hang-up: the door %ld ms (%ld ms of it queued), then the launcher %ld ms (%ld ms "
      "queued)\n",
      static_cast<long>(doorSpan.count()), static_cast<long>(doorSpanQueued.count()),
      static_cast<long>(launcherSpan.count()), static_cast<long>(launcherSpanQueued.count()));
  EXPECT_LE(doorSpan - doorSpanQueued + launcherSpan - launcherSpanQueued, milliseconds(1000));
  EXPECT_FALSE(fs::exists(bbs.root / ("handoff." + std::to_string(GetParam().node))));
  const std::string log = FileText(bbs.log);
  EXPECT_NE(log.find(GetParam().hangUpEnding), std::string::npos) << log;
  EXPECT_NE(log.find("0 handed off"), std::string::npos) << log;
}

// A list written by `vorlix-host make-list` shows a long file name by its alias; flagging the
// alias hands off the long-named file, found through the side file the list came with.
TEST(LauncherHandoff, AnAliasOfAListMadeByMakeList) {
  LaunchBbs bbs;
  WriteText(bbs.Path("long/A long file name, with spaces.zip"), "l");
  const std::string list = bbs.Path("lists/long.txt");
  ShellOutput("'" + std::string(VORLIX_HOST_BIN) + "' make-list --quiet --list '" + list + "' '" +
              bbs.Path("long") + "'");
  const std::string names = FileText(list + ".names");
  const std::string alias = names.substr(0, names.find('\t'));
  ASSERT_FALSE(alias.empty()) << names;
  WriteText(bbs.ini, "[bbs]\nrun_dir = " + bbs.Path("run") +
                         "\n[handoff]\nfile = handoff.{node}\n[conference 1]\n"
                         "list1 = lists/long.txt\nfiles1 = long\n");

  std::unique_ptr<Caller> caller = TelnetHost(bbs);
  ASSERT_TRUE(caller->WaitForText(alias)) << caller->Text() << FileText(bbs.log);
  caller->Send("F");
  ASSERT_TRUE(caller->WaitForText("Enter=none:")) << caller->Text();
  caller->Send(alias + "\rQ");
  ASSERT_TRUE(caller->WaitForText("Press a key")) << caller->Text();
  caller->Send(" ");
  EXPECT_EQ(caller->Wait(milliseconds(10000)), 0) << FileText(bbs.log);
  EXPECT_EQ(FileText(bbs.root / "handoff.1"),
            bbs.Path("long/A long file name, with spaces.zip") + "\n");
}

// Forty files tagged and flagged in one call (far more than one line of names holds): every
// one is in the flag file and handed off, in the order flagged.
TEST(LauncherHandoff, FortyFlaggedFilesAreAllHandedOff) {
  LaunchBbs bbs;
  auto name = [](int n) { return "FILE" + std::to_string(1000 + n).substr(1) + ".ZIP"; };
  auto onDisk = [&](int n) {
    return bbs.Path("files/open2/file" + std::to_string(1000 + n).substr(1) + ".zip");
  };
  std::string list;
  for (int n = 1; n <= 40; ++n) {
    list += FileLine(name(n), "file " + std::to_string(n));
    WriteText(onDisk(n), "f");
  }
  WriteText(bbs.Path("lists/open2.txt"), list);
  std::string expected = onDisk(40) + "\n";  // tagged first, then the names typed
  for (int n = 1; n <= 39; ++n) expected += onDisk(n) + "\n";

  std::unique_ptr<Caller> started = TelnetHost(bbs);
  DoorProcess& door = static_cast<SocketCaller&>(*started).door;
  ASSERT_TRUE(door.WaitForText("More", milliseconds(10000)))
      << door.Screen().Text() << FileText(bbs.log);
  door.Send("T");
  ASSERT_TRUE(door.WaitForText("Select", milliseconds(10000))) << door.Screen().Text();
  door.Send(" \r");  // the top row: the newest file, FILE0040
  // Four lines of names, each after its own question.
  for (int first = 1, asked = 1; first <= 39; first += 10, ++asked) {
    door.Send("F");
    ASSERT_TRUE(door.WaitFor(
        [&](const CallerTerminal&) {
          const std::string& bytes = door.CallerBytes();
          size_t n = 0;
          for (size_t at = bytes.find("Enter=none:"); at != std::string::npos;
               at = bytes.find("Enter=none:", at + 1))
            ++n;
          return n >= static_cast<size_t>(asked);
        },
        milliseconds(10000)))
        << door.Screen().Text();
    std::string typed;
    for (int n = first; n < first + 10 && n <= 39; ++n) typed += name(n) + " ";
    door.Send(typed + "\r");
  }
  door.Send("Q");
  ASSERT_TRUE(door.WaitForText("Press a key", milliseconds(10000))) << door.Screen().Text();
  door.Send(" ");
  EXPECT_EQ(door.Wait(milliseconds(10000)), 0) << FileText(bbs.log);
  EXPECT_EQ(FileText(bbs.root / "handoff.1"), expected);
  const std::string log = FileText(bbs.log);
  EXPECT_NE(log.find("ended normally; 40 flagged, 40 handed off"), std::string::npos) << log;
}

// The door ended normally but the flagged file could not be handed on: the launcher's own
// exit code, and the log says why.
TEST(LauncherHandoff, AFailedHandOffIsExitCode74) {
  LaunchBbs bbs;
  std::string ini = FileText(bbs.ini);
  WriteText(bbs.ini,
            ini.replace(ini.find("file = handoff.{node}"), 21, "file = gone/handoff.{node}"));
  std::unique_ptr<Caller> caller = TelnetHost(bbs);
  ASSERT_TRUE(caller->WaitForText("More")) << caller->Text() << FileText(bbs.log);
  caller->Send("F");
  ASSERT_TRUE(caller->WaitForText("Enter=none:")) << caller->Text();
  caller->Send("util.zip\rQ");
  ASSERT_TRUE(caller->WaitForText("Press a key")) << caller->Text();
  caller->Send(" ");
  EXPECT_EQ(caller->Wait(milliseconds(10000)), 74) << FileText(bbs.log);
  const std::string log = FileText(bbs.log);
  EXPECT_NE(log.find(bbs.Path("gone/handoff.1") +
                     ": cannot open the hand-off file: No such file or directory"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("ended normally; 1 flagged, 1 to hand off, the hand-off failed"),
            std::string::npos)
      << log;
}

// A host that ends a call with SIGTERM (a sysop's kick, a shutdown): the launcher passes it on,
// the door ends as on a lost carrier, and nothing is handed off.
TEST(LauncherSignals, TermReachesTheDoor) {
  LaunchBbs bbs;
  std::unique_ptr<Caller> caller = TelnetHost(bbs);
  ASSERT_TRUE(caller->WaitForText("More")) << caller->Text() << FileText(bbs.log);
  caller->Send("F");
  ASSERT_TRUE(caller->WaitForText("Enter=none:")) << caller->Text();
  caller->Send("util.zip\r");
  ASSERT_TRUE(caller->WaitForText("More")) << caller->Text();
  static_cast<SocketCaller&>(*caller).door.Signal(SIGTERM);
  EXPECT_EQ(caller->Wait(milliseconds(5000)), 0);
  EXPECT_FALSE(fs::exists(bbs.root / "handoff.1"));
  const std::string log = FileText(bbs.log);
  EXPECT_NE(log.find("carrier lost; 0 flagged, 0 handed off"), std::string::npos) << log;
}

// The door of a launcher, from the launcher's list of children (it has one while a call runs).
pid_t DoorOf(pid_t launcher) {
  std::istringstream children(
      FileText(ProcPath(launcher, ("task/" + std::to_string(launcher) + "/children").c_str())));
  pid_t door = -1;
  children >> door;
  return door;
}

// Whether another run could lock the node's run directory now.
bool NodeFree(const LaunchBbs& bbs, int node) {
  const int fd = open(bbs.Path("run/node" + std::to_string(node)).c_str(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool free = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (fd >= 0) close(fd);
  return free;
}

// Waits until the process is stopped (a SIGSTOP takes effect when it next runs).
bool WaitStopped(pid_t pid) {
  const auto deadline = Clock::now() + milliseconds(10000);
  for (;;) {
    const std::string stat = FileText(ProcPath(pid, "stat"));
    const size_t close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'T')
      return true;
    if (Clock::now() > deadline) return false;
    std::this_thread::yield();
  }
}

// What is in the node's run directory: names and contents.
std::string RunDirContents(const LaunchBbs& bbs, int node) {
  std::string all;
  for (const auto& entry : fs::directory_iterator(bbs.Path("run/node" + std::to_string(node))))
    all += entry.path().filename().string() + "\n" + FileText(entry.path()) + "\n";
  return all;
}

// kill -9 of the launcher mid-call (a host's crash, an OOM kill): its door ends as on a lost
// carrier at once, writes the drop record back, and lets go of the node.
TEST(LauncherLifecycle, TheDoorEndsWithItsKilledLauncherAndTheNodeIsFreeAfter) {
  LaunchBbs bbs;
  std::unique_ptr<Caller> caller = TelnetHost(bbs);
  ASSERT_TRUE(caller->WaitForText("More")) << caller->Text() << FileText(bbs.log);
  const pid_t door = DoorOf(caller->Pid());
  const int doorFd = OpenPidFd(door);
  ASSERT_GE(doorFd, 0) << "door " << door;
  EXPECT_FALSE(NodeFree(bbs, 1));

  const std::string self = "/proc/thread-self/schedstat";
  const milliseconds doorQueued = QueueWait(ProcPath(door, "schedstat")),
                     selfQueued = QueueWait(self);
  const auto killed = Clock::now();
  kill(caller->Pid(), SIGKILL);
  const bool ended = WaitForEnd(doorFd, milliseconds(10000));
  const milliseconds span = std::chrono::duration_cast<milliseconds>(Clock::now() - killed);
  const milliseconds queued = QueueWait(ProcPath(door, "schedstat")) - doorQueued +
                              QueueWait(self) - selfQueued;
  close(doorFd);
  if (!ended) kill(door, SIGKILL);
  ASSERT_TRUE(ended) << "the door still runs after its launcher was killed";
  int status = 0;
  ASSERT_EQ(waitpid(door, &status, 0), door) << "the orphaned door is this test's to reap";
  EXPECT_EQ(caller->Wait(milliseconds(10000)), 128 + SIGKILL);
  std::printf("after kill -9 of the launcher: the door %ld ms (%ld ms of it queued)\n",
              static_cast<long>(span.count()), static_cast<long>(queued.count()));
  EXPECT_LE(span - queued, milliseconds(1000));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  DoorDropRecord record;
  const std::string written = FileText(bbs.Path("run/node1/TQDOOR.1"));
  ASSERT_EQ(written.size(), record.bytes.size());
  std::memcpy(record.bytes.data(), written.data(), record.bytes.size());
  EXPECT_TRUE(record.CarrierLost());
  EXPECT_TRUE(NodeFree(bbs, 1));
}

// The door outliving its launcher (stopped when the launcher died, so the launcher's end cannot
// yet end it): the node stays taken, a second call on it is refused with exit 75 and leaves the
// run directory as the first call's door has it; once the door ends, the node is free.
TEST(LauncherLifecycle, ASecondCallIsRefusedWhileTheFirstCallsDoorLives) {
  LaunchBbs bbs;
  std::unique_ptr<Caller> caller = TelnetHost(bbs);
  ASSERT_TRUE(caller->WaitForText("More")) << caller->Text() << FileText(bbs.log);
  const pid_t door = DoorOf(caller->Pid());
  const int doorFd = OpenPidFd(door);
  ASSERT_GE(doorFd, 0) << "door " << door;
  kill(door, SIGSTOP);
  ASSERT_TRUE(WaitStopped(door));
  kill(caller->Pid(), SIGKILL);
  EXPECT_EQ(caller->Wait(milliseconds(10000)), 128 + SIGKILL);
  const std::string before = RunDirContents(bbs, 1);

  std::unique_ptr<Caller> second = TelnetHost(bbs);
  EXPECT_EQ(second->Wait(milliseconds(10000)), 75) << FileText(bbs.log);
  EXPECT_NE(FileText(bbs.log).find("node 1 is in use by another run"), std::string::npos)
      << FileText(bbs.log);
  EXPECT_EQ(RunDirContents(bbs, 1), before);

  kill(door, SIGCONT);
  const bool ended = WaitForEnd(doorFd, milliseconds(10000));
  close(doorFd);
  EXPECT_TRUE(ended) << "the door still runs after its launcher's end";
  if (!ended) kill(door, SIGKILL);
  int status = 0;
  EXPECT_EQ(waitpid(door, &status, 0), door);
  EXPECT_TRUE(NodeFree(bbs, 1));
}

// Names and aliases are the caller's choice: the call's log line shows their control bytes as
// escapes, and the log holds no control byte but the line ends.
TEST(LauncherLog, ACallersNameReachesTheLogEscaped) {
  LaunchBbs bbs;
  using namespace std::string_literals;
  std::unique_ptr<Caller> caller = TelnetHostFor(bbs, "Jo\x1b]2;owned\x07\x1b[2J",
                                                 "Jo\0e\b\x1b[1A\x1b[2KFORGED"s);
  ASSERT_TRUE(caller->WaitForText("More")) << caller->Text() << FileText(bbs.log);
  caller->Send("Q");
  ASSERT_TRUE(caller->WaitForText("Press a key")) << caller->Text();
  caller->Send(" ");
  EXPECT_EQ(caller->Wait(milliseconds(10000)), 0) << FileText(bbs.log);
  const std::string log = FileText(bbs.log);
  EXPECT_NE(log.find(
                R"(node 1: Jo\x1b]2;owned\x07\x1b[2J (Jo\x00e\x08\x1b[1A\x1b[2KFORGED), level 10)"),
            std::string::npos)
      << log;
  for (const char c : log) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << log;
}

INSTANTIATE_TEST_SUITE_P(Hosts, Launcher, ::testing::ValuesIn(kHosts),
                         [](const ::testing::TestParamInfo<HostCase>& info) {
                           return info.param.name;
                         });

}  // namespace

namespace {

struct CheckRun {
  int code;
  std::string out, err;
};

// vorlix-launch --check with `args`, its standard output and error kept apart.
CheckRun RunCheck(const fs::path& dir, const std::string& args) {
  const std::string out = (dir / "check.out").string(), err = (dir / "check.err").string();
  const std::string code = ShellOutput("env -u XDG_RUNTIME_DIR '" + std::string(VORLIX_LAUNCH_BIN) +
                                       "' --check " + args + " >'" + out + "' 2>'" + err +
                                       "'; echo $?");
  return {std::stoi(code), FileText(out), FileText(err)};
}

// The shipped example, its root moved to a scratch directory: --check names every path it is
// missing; with those made, it passes and shows what a caller of level 20 may enter.
TEST(LauncherCheck, TheShippedExample) {
  LaunchBbs scratch;
  std::string example = FileText(fs::path(VORLIX_SOURCE_DIR) / "docs/examples/vorlix-bbs.ini");
  const size_t root = example.find("root = /srv/bbs\n");
  ASSERT_NE(root, std::string::npos);
  example.replace(root, 15, "root = " + scratch.root.string());
  const fs::path ini = scratch.root / "vorlix-bbs.ini";
  WriteText(ini, example);

  CheckRun first = RunCheck(scratch.root, "--bbs '" + ini.string() + "'");
  EXPECT_EQ(first.code, 78);
  std::istringstream problems(first.err);
  int missing = 0;
  for (std::string line; std::getline(problems, line);) {
    ASSERT_NE(line.find(": No such file or directory"), std::string::npos) << line;
    const size_t at = line.find(scratch.root.string(), ini.string().size());
    const fs::path path = line.substr(at, line.rfind(':') - at);
    if (line.find(" list ") != std::string::npos) WriteText(path, BbsFixture::SampleList(3));
    else fs::create_directories(path);
    ++missing;
  }
  EXPECT_EQ(missing, 15) << first.err;  // 6 lists, 6 files directories, the private pair, the spool

  CheckRun clean = RunCheck(scratch.root, "--bbs '" + ini.string() + "'");
  EXPECT_EQ(clean.code, 0) << clean.err;
  EXPECT_EQ(clean.err, "");
  EXPECT_NE(clean.out.find("conference 3 \"Programming\", level 50 and up: areas 1\n"),
            std::string::npos)
      << clean.out;

  CheckRun level = RunCheck(scratch.root, "--level 20 --bbs '" + ini.string() + "'");
  EXPECT_EQ(level.code, 0) << level.err;
  const std::string r = scratch.root.string();
  EXPECT_EQ(level.out,
            "A caller of level 20 sees:\n"
            "  conference 1 \"Main\": areas 1 2 3 (the call starts here, in the last area)\n"
            "    area 1: " +
                r + "/main/utilities.txt, files in " + r +
                "/main/utilities\n"
                "    area 2: " +
                r + "/main/games.txt, files in " + r +
                "/main/games\n"
                "    area 3: " +
                r + "/main/graphics.txt, files in " + r +
                "/main/graphics\n"
                "  conference 2 \"Demoscene\": areas 1 2\n"
                "    area 1: " +
                r + "/demoscene/demos.txt, files in " + r +
                "/demoscene/demos\n"
                "    area 2: " +
                r + "/demoscene/music.txt, files in " + r +
                "/demoscene/music\n"
                "  the private list: no\n");
}

// The launcher's own refusals and a door that refuses to start: each an exit code of the man
// page and a line in the log that says why.
struct RefusalCase {
  const char* name;
  std::function<void(const LaunchBbs&)> prepare;
  const char* options;
  int code;
  const char* logged;
  bool toldCaller = false;
  const char* wrapper = "";  // before the launcher's command
};

constexpr const char* kNotice = "The door cannot start now; the sysop has been told.";

const char* kDoor32 = "2\n0\n38400\nFake Host\n7\nTest Caller\ntester\n10\n60\n1\n1\n";

// The level the description's conference asks for, in place of 0.
void SetConferenceLevel(const LaunchBbs& bbs, const std::string& level) {
  std::string ini = FileText(bbs.ini);
  WriteText(bbs.ini, ini.replace(ini.find("level = 0"), 9, "level = " + level));
}

const RefusalCase kRefusals[] = {
    {"garbage_in_the_drop_file",
     [](const LaunchBbs& bbs) {
       WriteText(bbs.Path("DOOR32.SYS"), "2\n0\n38400\nX\n7\nA\nB\nten\n60\n1\n1\n");
     },
     "", 65,
     "DOOR32.SYS:8: expected the security level, a whole number from 0 to 65535, found \"ten\""},
    {"socket_not_inherited",
     [](const LaunchBbs& bbs) {
       WriteText(bbs.Path("DOOR32.SYS"), "2\n9\n38400\nX\n7\nA\nB\n10\n60\n1\n1\n");
     },
     "", 65,
     "DOOR32.SYS:2: the caller's line telnet:9 names descriptor 9, which this program did not "
     "inherit"},
    {"no_conference_for_the_level",
     [](const LaunchBbs& bbs) {
       WriteText(bbs.Path("DOOR32.SYS"), "2\n0\n38400\nX\n7\nLow Caller\nB\n0\n60\n1\n1\n");
       SetConferenceLevel(bbs, "5");
     },
     "", 77, "node 1: Low Caller (level 0) may enter no conference of ", true},
    {"run_directory_is_a_link",
     [](const LaunchBbs& bbs) {
       WriteText(bbs.Path("DOOR32.SYS"), kDoor32);
       fs::create_directory(bbs.root / "elsewhere");
       fs::create_directory_symlink(bbs.root / "elsewhere", bbs.root / "run/node1");
     },
     "", 73, "/run/node1: refused as run directory: it is a symbolic link", true},
    {"bad_description",
     [](const LaunchBbs& bbs) {
       WriteText(bbs.Path("DOOR32.SYS"), kDoor32);
       WriteText(bbs.ini, "[bbs]\nnmae = x\n");
     },
     "", 78,
     "bbs.ini:2: unknown key nmae in [bbs]; expected name, root, run_dir, door, host, rows, log or "
     "handoff"},
    {"door_refuses_its_line",
     [](const LaunchBbs& bbs) { WriteText(bbs.Path("DOOR32.SYS"), kDoor32); },
     "--line tty:/dev/no-such-line", 1,
     "node 1: door: VORLIX_COM1: cannot open /dev/no-such-line: No such file or directory"},
    // Descriptor 2 is the launcher's own standard error here (a host's log pipe): no caller.
    {"handle_2_is_no_socket",
     [](const LaunchBbs& bbs) {
       WriteText(bbs.Path("DOOR32.SYS"), "2\n2\n38400\nX\n7\nA\nB\n10\n60\n1\n1\n");
     },
     "", 65,
     "DOOR32.SYS:2: the caller's line telnet:2 names descriptor 2, the launcher's standard error, "
     "which is no socket"},
    // Local mode with no controlling terminal draws the sysop's screen nowhere: a warning.
    {"local_without_a_controlling_terminal",
     [](const LaunchBbs& bbs) {
       WriteText(bbs.Path("DOOR32.SYS"), "0\n0\n0\nX\n7\nA\nSysop\n10\n60\n1\n1\n");
       SetConferenceLevel(bbs, "50");
     },
     "", 77,
     "local mode, but this program has no controlling terminal: the sysop's screen is not shown",
     false, "setsid -w "},
};

class LauncherRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(LauncherRefusal, ExitCodeAndLogLine) {
  LaunchBbs bbs;
  GetParam().prepare(bbs);
  std::string command = GetParam().wrapper;
  for (const std::string& word : bbs.Command("DOOR32.SYS")) command += "'" + word + "' ";
  const std::string out = bbs.Path("caller.out");
  const std::string code = ShellOutput(command + GetParam().options + " </dev/null >'" + out +
                                       "' 2>/dev/null; echo $?");
  EXPECT_EQ(std::stoi(code), GetParam().code);
  const std::string log = FileText(bbs.log);
  EXPECT_NE(log.find(GetParam().logged), std::string::npos) << log;
  // The caller on standard output hears of a refusal made once the line is known.
  EXPECT_EQ(FileText(out), GetParam().toldCaller ? std::string(kNotice) + "\r\n" : "")
      << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Refusals, LauncherRefusal, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                           return info.param.name;
                         });

// With no system logger listening (a container), the log goes to standard error with one
// line that says so; with one, the refusal alone reaches standard error.
TEST(LauncherLog, NoSyslogSocketSendsTheLogToStandardError) {
  LaunchBbs bbs;
  std::string ini = FileText(bbs.ini);
  WriteText(bbs.ini, ini.erase(ini.find("log = "),
                               ini.find('\n', ini.find("log = ")) - ini.find("log = ") + 1));
  WriteText(bbs.Path("DOOR32.SYS"), "2\n0\n38400\nX\n7\nA\nB\nten\n60\n1\n1\n");
  const std::string err = bbs.Path("err");
  const std::string code = ShellOutput("'" + std::string(VORLIX_LAUNCH_BIN) + "' --bbs '" +
                                       bbs.ini.string() + "' '" + bbs.Path("DOOR32.SYS") +
                                       "' </dev/null >/dev/null 2>'" + err + "'; echo $?");
  EXPECT_EQ(std::stoi(code), 65);
  const int probe = socket(AF_UNIX, SOCK_DGRAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, "/dev/log");
  const bool logger = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(probe);
  const std::string refusal =
      "vorlix-launch: " + bbs.Path("DOOR32.SYS") +
      ":8: expected the security level, a whole number from 0 to 65535, found \"ten\"\n";
  const std::string warning =
      "vorlix-launch: no system logger listens on /dev/log: the log goes to standard error\n";
  EXPECT_EQ(FileText(err), logger ? refusal : warning + refusal);
}

// A caller on the launcher's standard error (a host's pseudo-terminal) never sees the log,
// whether syslog takes it or, with no system logger, it would have gone to standard error.
TEST(LauncherLog, NeverOnTheCallersScreen) {
  LaunchBbs bbs;
  std::string ini = FileText(bbs.ini);
  WriteText(bbs.ini, ini.erase(ini.find("log = "),
                               ini.find('\n', ini.find("log = ")) - ini.find("log = ") + 1));
  std::unique_ptr<Caller> caller = SynchronetStdio(bbs);
  ASSERT_TRUE(caller->WaitForText("More")) << caller->Text();
  caller->Send("Q");
  ASSERT_TRUE(caller->WaitForText("Press a key")) << caller->Text();
  caller->Send(" ");
  EXPECT_EQ(caller->Wait(milliseconds(10000)), 0);
  EXPECT_EQ(caller->Text().find("vorlix-launch"), std::string::npos) << caller->Text();
}

TEST(LauncherCheck, AMissingListAndAConferenceWithoutAreas) {
  LaunchBbs bbs;
  WriteText(bbs.ini,
            "[bbs]\nrun_dir = /run/vorlix\n[conference 1]\nname = Open\nlist1 = lists/open1.txt\n"
            "list2 = lists/gone.txt\n[conference 2]\nname = Empty\nlevel = 0\n");
  CheckRun run = RunCheck(bbs.root, "--level 10 --bbs '" + bbs.ini.string() + "'");
  EXPECT_EQ(run.code, 78);
  const std::string f = bbs.ini.string();
  EXPECT_EQ(run.err, f + ":8: conference 2 has no areas: give at least list1 (list1 to list9)\n" +
                         f + ":6: conference 1 area 2 list " + bbs.Path("lists/gone.txt") +
                         ": No such file or directory\n");
}

}  // namespace
