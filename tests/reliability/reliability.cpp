// The reliability suite: what a host must be able to count on however a call ends.
//   carrier drops   the caller hangs up at random points of scripted sessions: every time exit
//                   0, TQDOOR exactly 1453 bytes with CarrierLost set, no process left, the flag
//                   file as loaded unless the listing had ended
//   many callers    callers at once on `vorlix-host serve`, each flagging its own name: every
//                   flag file right, no cross-node mix-up; a call that breaks off is reported
//                   with the step that broke, how it ended and every byte its caller received,
//                   and serve's log is kept
//   write failures  saving the flag file or the drop file fails (file size limit): Runtime
//                   error 101, the previous file intact, no temporary file left
//   host file traps the flag file or drop record a link that dangles or leads to another user's
//                   file (refused with Runtime error 5, nothing created or changed there); a BBS
//                   directory that takes no new file (the drop record rewritten in place)
//   noise           1 MB of random caller bytes at a line prompt, then Q ends the run normally
//   hangs           an IRQ other than the usual, a caller who stops reading, a list of NULs, a
//                   FIFO as a host file: SIGTERM, SIGHUP and the hang-up each end the run in order
// Prints a line per case with its time and one summary line; exit status 1 when anything
// failed. --quick bounds the time for CI; --case NAME runs only that case (ctest runs each case
// as an entry of its own, in parallel where it can).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lister/flag_record.h"
#include "session/records.h"
#include "tests/support/bbs_fixture.h"
#include "tests/support/dir_watch.h"
#include "tests/support/door_process.h"
#include "tests/support/leftovers.h"

namespace fs = std::filesystem;
using std::chrono::milliseconds;

namespace {

struct Tally {
  int sessions = 0, faults = 0, files = 0, failures = 0;
  void Fail(const std::string& what) {
    ++failures;
    std::fprintf(stderr, "FAIL: %s\n", what.c_str());
  }
};

// Names in the BBS directory that the host did not put there (temporary files of the door).
int Leftovers(const BbsFixture& bbs) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(bbs.Path("BBS")))
    if (entry.path().filename().string()[0] == '.') ++count;
  return count;
}

bool AtPrompt(const CallerTerminal& t) { return t.Text().find("[-More") != std::string::npos; }

// One scripted session cut short at a random step: the caller types each key once the door has
// read the one before, and hangs up when the door's output has stood still after the last. The
// door reads keys ahead of acting on them, so at a hang-up right after the last key is read the
// keys still waiting may yet end the listing in order (a key answers the closing "Press a key"),
// which is no carrier drop; the door gives no sign of having acted on every key, so the stand-
// still of its output is what tells. A hang-up while the door waits at its closing "Press a key" (the
// listing ended by the keys, the flag file saved as the caller left it) is a carrier drop too;
// only then may the flag file have changed.
void CarrierDrop(Tally& tally, std::mt19937& rng) {
  BbsFixture bbs;
  bbs.Write();
  const std::string flags = flag_record::EncodeAll({"KEEP1.ZIP", "KEEP2.ZIP"});
  bbs.WriteFile("BBS/FILEFLAG.1", flags);
  const std::string drop0 = bbs.ReadFile("BBS/TQDOOR.1");
  DoorProcess door(OptionsFor(bbs));
  static const char* steps[] = {"\r", "FNEW.ZIP\r", "T", " ",      "\x1b[B", "\r",
                                "S",  "M",          "X", "\x1b[A", "*",      "F"};
  const int stepsBeforeDrop = static_cast<int>(rng() % 8);
  door.WaitFor(AtPrompt, milliseconds(20000));
  std::string script;
  for (int i = 0; i < stepsBeforeDrop; ++i) {
    const char* step = steps[rng() % (sizeof steps / sizeof *steps)];
    script += std::string(step) + " ";
    door.Send(step);
    door.WaitUntilTaken();
  }
  ++tally.sessions;
  tally.files += 2;
  const std::string after = " after keys: " + script;
  door.WaitUntilTaken();
  for (int i = 0; i < 40; ++i) {
    const size_t seen = door.CallerBytes().size();
    door.WaitFor([](const CallerTerminal&) { return false; }, milliseconds(150));
    if (door.CallerBytes().size() == seen) break;
  }
  if (!door.Running()) {
    const int code = door.Wait(milliseconds(10000));
    if (code != 0) tally.Fail("normal end: exit code " + std::to_string(code) + after);
    if (bbs.ReadFile("BBS/TQDOOR.1") != drop0)
      tally.Fail("normal end: the drop file changed" + after);
    return;
  }
  door.HangUp();
  ++tally.faults;
  int code = door.Wait(milliseconds(10000));
  std::string drop = bbs.ReadFile("BBS/TQDOOR.1");
  if (code != 0) tally.Fail("carrier drop: exit code " + std::to_string(code) + after);
  if (drop.size() != 1453)
    tally.Fail("carrier drop: TQDOOR is " + std::to_string(drop.size()) + " bytes" + after);
  else if (drop[740] == 0) tally.Fail("carrier drop: CarrierLost not set" + after);
  const bool listingEnded = door.ScreenDump().find("Press a key") != std::string::npos;
  if (!listingEnded && bbs.ReadFile("BBS/FILEFLAG.1") != flags)
    tally.Fail("carrier drop: flag file changed" + after);
}

// Bytes a caller received, for a report: control bytes, bytes above 126 and the backslash as \xNN.
std::string Escaped(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 32 && c < 127 && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

// A raw client of the loopback host: reads until a text arrives, telnet commands and ANSI
// sequences skipped.
class Caller {
 public:
  explicit Caller(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Caller() { close(fd_); }
  bool WaitFor(const std::string& text, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + milliseconds(timeoutMs);
    while (ok_ && received_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) {
        ended_ = "no such text within the bound";
        return false;
      }
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buffer[4096];
      ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) {
        ended_ = n == 0 ? "the line closed" : std::string("read: ") + std::strerror(errno);
        closed_ = true;
        return received_.find(text) != std::string::npos;
      }
      raw_.append(buffer, static_cast<size_t>(n));
      for (ssize_t i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(buffer[i]);
        if (skip_ > 0) {
          --skip_;
        } else if (c == 255) {
          skip_ = 2;
        } else if (c == 27) {
          inSequence_ = true;
        } else if (inSequence_) {
          inSequence_ = !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
        } else {
          received_ += static_cast<char>(c);
        }
      }
    }
    if (!ok_ && ended_.empty()) ended_ = "not connected, or a send failed";
    return ok_;
  }
  void Send(const std::string& bytes) {
    ok_ = ok_ && send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) > 0;
  }
  // The host turned the call away: every node was busy, or the machine could not make a process
  // for the door (each of its answers ends so).
  bool Refused() const {
    return received_.find("Please call again in a few minutes.") != std::string::npos;
  }
  bool WaitClosed(int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + milliseconds(timeoutMs);
    while (!closed_ && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buffer[4096];
      ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) return true;
      raw_.append(buffer, static_cast<size_t>(n));
    }
    if (!closed_) ended_ = "the line stayed open";
    return closed_;
  }
  // How the last wait ended, and every byte received (controls escaped), for a broken call.
  std::string Account() const {
    return ended_ + "; " + std::to_string(raw_.size()) + " bytes received: " + Escaped(raw_);
  }

 private:
  int fd_;
  bool ok_ = false;
  int skip_ = 0;
  bool inSequence_ = false;
  bool closed_ = false;
  std::string received_, raw_, ended_;
};

// `vorlix-host serve` on any free port, its output to `log`.
pid_t StartServe(int nodes, const std::string& bbs, const std::string& log) {
  std::string host = VORLIX_HOST_BIN, nodesText = std::to_string(nodes);
  pid_t pid = fork();
  if (pid == 0) {
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(out, 2);
    execl(host.c_str(), host.c_str(), "serve", "--port", "0", "--nodes", nodesText.c_str(), "--bbs",
          bbs.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

void ManyCallers(Tally& tally, int callers, int seconds) {
  const int failuresBefore = tally.failures;
  const fs::path dir = fs::temp_directory_path() / ("vorlix-serve-" + std::to_string(getpid()));
  fs::remove_all(dir);
  const std::string log = (dir.string() + ".log");
  // serve's first log line names its port.
  DirWatch logWrites(fs::path(log).parent_path().string(), IN_MODIFY);
  // Spare nodes: a caller may call again before the door of its last call has quite ended.
  const pid_t pid = StartServe(2 * callers, dir.string(), log);
  int port = 0;
  do {
    std::ifstream in(log);
    std::string line;
    std::getline(in, line);
    auto at = line.find("127.0.0.1:");
    if (at != std::string::npos) port = std::atoi(line.c_str() + at + 10);
  } while (port == 0 && logWrites.WaitFor(fs::path(log).filename().string(), milliseconds(30000)));
  if (port == 0) {
    tally.Fail("serve did not start");
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return;
  }
  std::mutex mutex;
  std::multiset<std::string> typed;
  std::vector<std::string> brokenCalls;
  std::atomic<int> calls{0}, refused{0};
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::vector<std::thread> threads;
  for (int c = 0; c < callers; ++c)
    threads.emplace_back([&, c] {
      // A round is a call served: its name is the caller's and the round's (at most 12 characters).
      for (int round = 0; std::chrono::steady_clock::now() < until;) {
        Caller caller(port);
        std::string name = "C" + std::to_string(c) + "R" + std::to_string(round) + ".ZIP";
        // Each step is waited for as long as only a hung call would take: twenty doors at once
        // on a loaded machine are slow, not broken.
        constexpr int kStepBoundMs = 60000;
        // The first step that failed names the broken call.
        const char* broke = nullptr;
        auto step = [&](const char* what, bool done) {
          if (!done && broke == nullptr) broke = what;
          return done;
        };
        bool ok = caller.WaitFor("[-More", kStepBoundMs);
        // A door ends a moment after its caller sees the line close (it still writes the host's
        // files), so a caller that calls straight back can find every node still taken by its
        // earlier calls on a loaded machine: the host's answer for that, and the caller calls
        // again.
        if (!ok && caller.Refused()) {
          ++refused;
          continue;
        }
        step("the prompt", ok);
        caller.Send("F");
        ok = ok && step("F's line", caller.WaitFor("Enter=none:", kStepBoundMs));
        caller.Send(name + "\r");
        caller.Send("Q");
        ok = ok && step("Q's \"Press a key\"", caller.WaitFor("Press a key", kStepBoundMs));
        caller.Send(" ");
        ok = ok && step("the line's close", caller.WaitClosed(kStepBoundMs));
        ++calls;
        ++round;
        std::lock_guard<std::mutex> lock(mutex);
        if (!ok) brokenCalls.push_back(name + " broke off at " + broke + ": " + caller.Account());
        typed.insert(name);
      }
    });
  for (auto& t : threads) t.join();
  kill(pid, SIGTERM);  // serve ends its doors and logs each call before it exits
  waitpid(pid, nullptr, 0);
  tally.sessions += calls;
  if (!brokenCalls.empty()) {
    tally.Fail(std::to_string(brokenCalls.size()) + " of " + std::to_string(calls.load()) +
               " calls broke off; serve's log kept in " + log);
    // The first few in full: one tells what broke, the rest how often.
    for (size_t i = 0; i < brokenCalls.size() && i < 5; ++i)
      std::fprintf(stderr, "  %s\n", brokenCalls[i].c_str());
  }
  // Each caller's first call finds a free node, whatever came after.
  if (calls < callers)
    tally.Fail("only " + std::to_string(calls.load()) + " calls served, " +
               std::to_string(refused.load()) + " turned away");
  // Every call's log line must name exactly the name its caller typed, each once.
  std::multiset<std::string> logged;
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    line.erase(0, line.find(' ') + 1);  // the time stamp
    auto at = line.find(" flagged ");
    if (line.rfind("node ", 0) != 0 || at == std::string::npos) continue;
    std::string names = line.substr(at + 9, line.find(' ', at + 9) - (at + 9));
    logged.insert(names);
    ++tally.files;
  }
  if (logged != typed) tally.Fail("flag files of the callers do not match what they typed");
  fs::remove_all(dir);
  if (tally.failures == failuresBefore) fs::remove(log);
}

// A door with a fault in its files reaches the prompt and its caller hangs up: one session of
// the tally's. Returns the door's exit code.
int HangUpAtPrompt(Tally& tally, const DoorOptions& options) {
  DoorProcess door(options);
  door.WaitFor(AtPrompt, milliseconds(20000));
  door.HangUp();
  const int code = door.Wait(milliseconds(20000));
  ++tally.sessions;
  ++tally.faults;
  ++tally.files;
  return code;
}

void WriteFailures(Tally& tally) {
  const std::vector<std::string> wrappers = {"prlimit", "--fsize=1000:1000", "--"};
  {  // The flag file: a full list cannot be written; the old one stays.
    BbsFixture bbs;
    bbs.Write();
    const std::string flags = flag_record::EncodeAll({"OLD1.ZIP", "OLD2.ZIP", "OLD3.ZIP"});
    bbs.WriteFile("BBS/FILEFLAG.1", flags);
    DoorOptions options = OptionsFor(bbs);
    options.wrapper = wrappers;
    DoorProcess door(options);
    std::string many;
    for (int i = 0; i < 120; ++i) many += std::string(1, static_cast<char>('A' + i % 26)) + " ";
    door.WaitFor(AtPrompt, milliseconds(20000));
    door.Send("F");
    door.WaitForText("Enter=none:", milliseconds(20000));
    door.Send(many + "\r");
    door.Send("Q");
    door.WaitForText("Press a key", milliseconds(20000));
    door.Send(" ");
    const int code = door.Wait(milliseconds(20000));
    ++tally.sessions;
    ++tally.faults;
    ++tally.files;
    if (code != 101) tally.Fail("a failed flag file save: exit code " + std::to_string(code));
    if (bbs.ReadFile("BBS/FILEFLAG.1") != flags)
      tally.Fail("a failed flag file save changed the old file");
    if (Leftovers(bbs) != 0) tally.Fail("a failed flag file save left a temporary file");
  }
  {  // The drop file: written back at carrier loss beyond the limit; the old one stays.
    BbsFixture bbs;
    bbs.Write();
    const std::string drop = bbs.ReadFile("BBS/TQDOOR.1");
    DoorOptions options = OptionsFor(bbs);
    options.wrapper = wrappers;
    const int code = HangUpAtPrompt(tally, options);
    if (code != 101) tally.Fail("a failed drop file write: exit code " + std::to_string(code));
    if (bbs.ReadFile("BBS/TQDOOR.1") != drop)
      tally.Fail("a failed drop file write changed the old file");
    if (Leftovers(bbs) != 0) tally.Fail("a failed drop file write left a temporary file");
  }
}

// Host files laid as traps: links the door must not write through, and a BBS directory that
// takes no new file. Another user's files need root; without it those rows are left out.
void HostFileTraps(Tally& tally) {
  const bool root = geteuid() == 0;
  struct Link {
    const char* file;  // in BBS/, made a link to ELSEWHERE/TARGET
    bool targetExists;
    uid_t targetOwner;
  };
  const Link links[] = {{"FILEFLAG.1", false, geteuid()},
                        {"TQDOOR.1", false, geteuid()},
                        {"FILEFLAG.1", true, 65534},
                        {"TQDOOR.1", true, 65534}};
  for (const Link& link : links) {
    if (!root && link.targetOwner != geteuid()) continue;
    const std::string what = std::string(link.file) + (link.targetExists
                                                           ? " linked to another user's file"
                                                           : " a dangling link");
    BbsFixture bbs;
    bbs.Write();
    const std::string target = bbs.Path("ELSEWHERE/TARGET");
    fs::create_directories(bbs.Path("ELSEWHERE"));
    const std::string content = bbs.ReadFile("BBS/TQDOOR.1");
    if (link.targetExists) {
      bbs.WriteFile("ELSEWHERE/TARGET", content);
      if (chown(target.c_str(), link.targetOwner, link.targetOwner) != 0)
        tally.Fail(what + ": chown");
    }
    fs::remove(bbs.Path(std::string("BBS/") + link.file));
    fs::create_symlink(target, bbs.Path(std::string("BBS/") + link.file));
    DoorProcess door(OptionsFor(bbs));
    const int code = door.Wait(milliseconds(20000));
    ++tally.sessions;
    ++tally.faults;
    ++tally.files;
    // Refused at start with access denied; a dangling drop record is a missing one, which the
    // door reports and ends on in order.
    const int expected = std::string(link.file) == "TQDOOR.1" && !link.targetExists ? 0 : 5;
    if (code != expected) tally.Fail(what + ": exit code " + std::to_string(code));
    if (fs::exists(target) != link.targetExists) tally.Fail(what + ": the target was created");
    if (link.targetExists && bbs.ReadFile("ELSEWHERE/TARGET") != content)
      tally.Fail(what + ": the target changed");
  }
  if (!root) return;
  {  // The door as a user who may write TQDOOR.1 but not the BBS directory; the caller hangs up.
    BbsFixture bbs;
    bbs.Write();
    bbs.WriteFile("BBS/FILEFLAG.1", flag_record::EncodeAll({"KEEP1.ZIP"}));
    for (const auto& entry : fs::recursive_directory_iterator(bbs.Root()))
      if (lchown(entry.path().c_str(), 65534, 65534) != 0) tally.Fail("read-only directory: chown");
    if (chown(bbs.Root().c_str(), 65534, 65534) != 0 || chmod(bbs.Path("BBS").c_str(), 0555) != 0)
      tally.Fail("read-only directory: chmod");
    DoorOptions options = OptionsFor(bbs);
    options.wrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    const int code = HangUpAtPrompt(tally, options);
    const std::string drop = bbs.ReadFile("BBS/TQDOOR.1");
    if (code != 0) tally.Fail("read-only directory: exit code " + std::to_string(code));
    if (drop.size() != 1453 || drop[740] == 0)
      tally.Fail("read-only directory: the drop record lacks CarrierLost");
    if (Leftovers(bbs) != 0) tally.Fail("read-only directory: a temporary file left");
    chmod(bbs.Path("BBS").c_str(), 0755);
  }
}

// A wait of a case that only a hang outlasts ran out: the report names the step and shows what
// the caller had received; the door is then asked to end (SIGTERM, a carrier loss) so that it
// leaves its local screen, which the report shows too.
void FailStep(Tally& tally, const std::string& what, const std::string& step, DoorProcess& door) {
  const std::string& received = door.CallerBytes();
  const size_t shown = std::min<size_t>(received.size(), 300);
  std::string report = what + ": " + step + " never came; the caller received " +
                       std::to_string(door.CallerByteCount()) + " bytes, the last of them:\n  " +
                       Escaped(std::string_view(received).substr(received.size() - shown)) +
                       "\nthe caller's screen:\n" + door.Screen().Text();
  if (door.Running()) {
    door.Signal(SIGTERM);
    report += "\nafter SIGTERM: exit code " + std::to_string(door.Wait(milliseconds(20000)));
  }
  report += "\nthe door's local screen:\n" + door.ScreenDump() + "the door's standard error:\n" +
            door.Stderr();
  tally.Fail(report);
}

// The door takes the megabyte at its own input pace (about 20 s in a sanitizer build): the
// waits are bounds against a door that hangs, not timings; one that runs out names its step.
void Noise(Tally& tally, size_t bytes) {
  BbsFixture bbs;
  bbs.Write();
  DoorProcess door(OptionsFor(bbs));
  ++tally.sessions;
  ++tally.faults;
  std::mt19937 rng(42);
  if (!door.WaitFor(AtPrompt, milliseconds(20000)))
    return FailStep(tally, "noise", "the first prompt", door);
  door.Send("F");
  if (!door.WaitForText("Enter=none:", milliseconds(20000)))
    return FailStep(tally, "noise", "the F command's line input", door);
  std::string noise;
  for (size_t i = 0; i < bytes; ++i) {
    auto c = static_cast<char>(rng() & 0xFF);
    noise += c == '\r' ? ' ' : c;
  }
  for (size_t at = 0; at < noise.size(); at += 65536)
    door.Send(std::string_view(noise).substr(at, 65536));
  door.Send("\rQ");
  if (!door.WaitForText("Press a key", milliseconds(120000)))
    return FailStep(tally, "noise", "\"Press a key\" after the megabyte, Enter and Q", door);
  door.Send(" ");
  int code = door.Wait(milliseconds(120000));
  if (code == -1) tally.Fail("noise: the door did not end after the key at \"Press a key\"");
  else if (code != 0) tally.Fail("noise: exit code " + std::to_string(code));
}

// A node the door could once not let go of, each ended by SIGTERM, SIGHUP and the caller's
// hang-up: exit 0, TQDOOR written back with CarrierLost. The bound only catches a hang.
void Hangs(Tally& tally) {
  struct Case {
    const char* name;
    void (*prepare)(BbsFixture& bbs, DoorOptions& options);
    void (*drive)(DoorProcess& door);
  };
  static const Case cases[] = {
      {"COM1 on IRQ 5, vector 13",
       [](BbsFixture& bbs, DoorOptions&) {
         bbs.config.SetPortIrq(5);
         bbs.config.SetPortVectorText("13");
       },
       [](DoorProcess& door) { door.WaitFor(AtPrompt, milliseconds(20000)); }},
      {"a caller who stops reading a nonstop scan",
       [](BbsFixture& bbs, DoorOptions& options) {
         bbs.WriteFile("BBS/CONF1/DIR1.TXT", BbsFixture::SampleList(3000));
         options.callerBuffer = 4096;
       },
       [](DoorProcess& door) {
         door.WaitFor(AtPrompt, milliseconds(20000));
         door.StopReading();
         door.Send("S");
         door.WaitForUnread(2048, milliseconds(20000));
       }},
      {"a list of 64 GB of NULs",
       [](BbsFixture& bbs, DoorOptions&) {
         if (truncate(bbs.Path("BBS/CONF1/DIR1.TXT").c_str(), 64LL << 30) != 0)
           std::perror("truncate");
       },
       [](DoorProcess& door) { door.WaitForText("Test Files", milliseconds(20000)); }},
      {"a FIFO as CONFCFG.1, reached by *",
       [](BbsFixture& bbs, DoorOptions&) {
         bbs.Remove("BBS/CONFCFG.1");
         if (mkfifo(bbs.Path("BBS/CONFCFG.1").c_str(), 0644) != 0) std::perror("mkfifo");
       },
       [](DoorProcess& door) {
         door.WaitFor(AtPrompt, milliseconds(20000));
         door.Send("*");
       }},
  };
  const char* ends[] = {"SIGTERM", "SIGHUP", "hang-up"};
  for (const Case& c : cases) {
    for (const char* end : ends) {
      BbsFixture bbs;
      bbs.Write();
      DoorOptions options = OptionsFor(bbs);
      c.prepare(bbs, options);
      bbs.WriteConfig();
      DoorProcess door(options);
      c.drive(door);
      const std::string what = std::string(c.name) + ", ended by " + end;
      if (std::strcmp(end, "SIGTERM") == 0) door.Signal(SIGTERM);
      if (std::strcmp(end, "SIGHUP") == 0) door.Signal(SIGHUP);
      if (std::strcmp(end, "hang-up") == 0) door.HangUp();
      ++tally.sessions;
      ++tally.faults;
      ++tally.files;
      const int code = door.Wait(milliseconds(30000));
      const std::string bytes = bbs.ReadFile("BBS/TQDOOR.1");
      DoorDropRecord drop;
      std::memcpy(drop.bytes.data(), bytes.data(), std::min(bytes.size(), drop.bytes.size()));
      if (code != 0) tally.Fail(what + ": exit code " + std::to_string(code));
      else if (bytes.size() != drop.bytes.size() || !drop.CarrierLost())
        tally.Fail(what + ": CarrierLost not written back");
    }
    std::printf("reliability: hang case: %s (SIGTERM, SIGHUP, hang-up)\n", c.name);
  }
}

// The cases by name, in the order a whole run takes them.
struct NamedCase {
  const char* name;
  void (*run)(Tally& tally, bool quick);
};
std::mt19937 rng(2026);
const NamedCase kCases[] = {
    {"carrier drops",
     [](Tally& t, bool quick) {
       for (int i = 0; i < (quick ? 50 : 100); ++i) CarrierDrop(t, rng);
     }},
    {"many callers", [](Tally& t, bool quick) { ManyCallers(t, 20, quick ? 10 : 60); }},
    {"write failures", [](Tally& t, bool) { WriteFailures(t); }},
    {"host file traps", [](Tally& t, bool) { HostFileTraps(t); }},
    {"noise", [](Tally& t, bool) { Noise(t, 1 << 20); }},
    {"hangs", [](Tally& t, bool) { Hangs(t); }},
};

}  // namespace

// reliability [--quick] [--case NAME]...: the named cases (each a ctest entry of its own), or all.
int main(int argc, char** argv) {
  bool quick = false;
  std::vector<std::string> chosen;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) quick = true;
    else if (std::strcmp(argv[i], "--case") == 0 && i + 1 < argc) chosen.push_back(argv[++i]);
    else {
      std::fprintf(stderr, "usage: reliability [--quick] [--case NAME]...\n");
      return 2;
    }
  }
  for (const std::string& name : chosen)
    if (std::none_of(std::begin(kCases), std::end(kCases),
                     [&](const NamedCase& c) { return name == c.name; })) {
      std::fprintf(stderr, "reliability: no case named '%s'\n", name.c_str());
      return 2;
    }
  leftovers::BecomeSubreaper();
  signal(SIGPIPE, SIG_IGN);
  Tally tally;
  for (const NamedCase& c : kCases) {
    if (!chosen.empty() && std::find(chosen.begin(), chosen.end(), c.name) == chosen.end())
      continue;
    const Tally before = tally;
    const auto start = std::chrono::steady_clock::now();
    c.run(tally, quick);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("  %-16s %d sessions, %d faults injected, %d files checked, %d failures (%.1f s)\n",
                c.name, tally.sessions - before.sessions, tally.faults - before.faults,
                tally.files - before.files, tally.failures - before.failures, seconds);
    std::fflush(stdout);
  }
  const std::vector<pid_t> left = leftovers::LivingDescendants();
  if (!left.empty()) tally.Fail("processes left running:\n" + leftovers::Describe(left));
  leftovers::EndAll(left);
  std::printf("reliability: %d sessions run, %d faults injected, %d files checked, %d failures\n",
              tally.sessions, tally.faults, tally.files, tally.failures);
  return tally.failures == 0 ? 0 : 1;
}
