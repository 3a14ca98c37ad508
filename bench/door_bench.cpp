// Whole-door benchmarks against standard tools, measured in the same run:
//   first-page LIST     time until the first prompt reaches a caller, against `tail -n 24 LIST`
//   nonstop LIST        a nonstop scan of the whole list to a caller reading as fast as it can,
//                       against `tac LIST > /dev/null`
//   nonstop-cpu LIST    the door's own user+system CPU seconds for that scan (the caller's
//                       terminal emulator left out), against `tac LIST > /dev/null`
//   memory LIST...      peak resident memory of a first-page run for each list, against
//                       `tail -n 24` on the same list
//   callgrind LIST OUT  a first-page run and a nonstop scan under callgrind, into OUT.first and
//                       OUT.scan (bench/callgrind-layers.sh turns them into instructions per
//                       list byte by layer)
//   scan LIST           one nonstop scan to a caller that only reads (no terminal emulator);
//                       exits 0 when it reached the end: bench/nonstop-scan.sh times it with
//                       hyperfine beside `tac LIST`
//   scan-cpu LIST [RUNS] [N]  the door's own CPU for that scan, per MB that reached the caller;
//                       the scan watched by a spy viewer against headless, and to a caller
//                       whose line speaks telnet against a raw socket; with N, also the scan
//                       with N names flagged against none
//   slow-caller LIST [S] a nonstop scan to a caller that reads 100 KB/s for S seconds: the
//                       door's sendto calls a second and how many of them failed (strace)
//   echo N              key-to-echo latency at a line prompt over a socket (median, p99),
//                       against `cat` echoing on the same kind of socket
// Each figure is the median of several runs; the ratio is door / standard tool.
// VORLIX_BENCH_DOOR names another door binary to measure (a build to compare against).
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/stats.h"
#include "tests/support/bbs_fixture.h"
#include "tests/support/door_process.h"

namespace fs = std::filesystem;
using bench::Clock;
using std::chrono::milliseconds;

namespace {

using bench::Median;
using bench::Seconds;

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return 0;
  size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1));
  return v[i];
}

// Runs a shell command, returns wall seconds.
double TimeCommand(const std::string& command) {
  auto start = Clock::now();
  int status = std::system(command.c_str());
  (void)status;
  return Seconds(start, Clock::now());
}

// A fixture BBS whose area 1 list is the given file (linked, not copied).
struct ListBbs {
  BbsFixture bbs;
  explicit ListBbs(const std::string& list) {
    bbs.Write();
    fs::remove(bbs.Path("BBS/CONF1/DIR1.TXT"));
    fs::create_symlink(fs::absolute(list), bbs.Path("BBS/CONF1/DIR1.TXT"));
  }
  DoorOptions Options();
};

// The door as a host starts it for `bbs`: this build's, or VORLIX_BENCH_DOOR's.
DoorOptions BenchOptions(const BbsFixture& bbs) {
  DoorOptions options = OptionsFor(bbs);
  if (const char* door = std::getenv("VORLIX_BENCH_DOOR")) options.program = door;
  return options;
}
DoorOptions ListBbs::Options() { return BenchOptions(bbs); }

bool AtPrompt(const CallerTerminal& t) { return t.Text().find("[-More") != std::string::npos; }

double FirstPage(const std::string& list, std::vector<std::string> wrapper = {}) {
  ListBbs setup(list);
  DoorOptions options = setup.Options();
  options.wrapper = std::move(wrapper);
  auto start = Clock::now();
  DoorProcess door(options);
  bool ok = door.WaitFor(AtPrompt, milliseconds(60000));
  double elapsed = Seconds(start, Clock::now());
  door.Send("Q");
  door.WaitForText("Press a key", milliseconds(60000));
  door.Send(" ");
  door.Wait(milliseconds(60000));
  return ok ? elapsed : -1;
}

double Nonstop(const std::string& list, bool cpuOnly = false,
               std::vector<std::string> wrapper = {}) {
  ListBbs setup(list);
  DoorOptions options = setup.Options();
  std::string report = setup.bbs.Path("time-report");
  options.wrapper = std::move(wrapper);
  if (cpuOnly) options.wrapper = {"/usr/bin/time", "-f", "%U %S", "-o", report};
  auto start = Clock::now();
  DoorProcess door(options);
  if (!door.WaitFor(AtPrompt, milliseconds(60000))) return -1;
  door.Send("S");
  // The end-of-list prompt shows position 100% as "10".
  bool ok = door.WaitFor(
      [](const CallerTerminal& t) { return t.Text().find("Pos[10%]") != std::string::npos; },
      milliseconds(600000));
  double elapsed = Seconds(start, Clock::now());
  door.Send("Q");
  door.WaitForText("Press a key", milliseconds(60000));
  door.Send(" ");
  door.Wait(milliseconds(60000));
  if (!ok) return -1;
  if (!cpuOnly) return elapsed;
  double user = 0, system = 0;
  if (std::sscanf(setup.bbs.ReadFile("time-report").c_str(), "%lf %lf", &user, &system) != 2)
    return -1;
  return user + system;
}

// True once the caller's bytes from `from` on hold `text` (with `label` at most 48 bytes before
// it, colour codes between, when one is given); `from` (a count of all bytes that reached the
// caller) moves on past what was searched.
bool Arrived(const DoorProcess& door, std::string_view text, size_t& from,
             std::string_view label = {}) {
  const std::string& bytes = door.CallerBytes();
  const size_t dropped = door.CallerBytesDropped();
  for (size_t at = bytes.find(text, from > dropped ? from - dropped : 0); at != std::string::npos;
       at = bytes.find(text, at + 1)) {
    if (label.empty()) return true;
    const size_t start = at > 48 ? at - 48 : 0;
    if (bytes.find(label, start) < at) return true;
  }
  from = dropped + (bytes.size() > 64 ? bytes.size() - 64 : 0);
  return false;
}

struct Scan {
  bool ok;
  double cpuSeconds;  // the door's user + system, when asked for
  size_t bytes;       // what reached the caller
};

// A flag file of `count` names of the list (FILE0001.ZIP, FILE0002.ZIP, ...).
void FlagNames(BbsFixture& bbs, int count) {
  std::string records;
  for (int n = 1; n <= count; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "FILE%04d.ZIP", n * 7);
    records += static_cast<char>(12);
    records += name;
  }
  bbs.WriteFile("BBS/FILEFLAG.1", records);
}

// A spy viewer that takes everything the door sends it as fast as it comes, on a thread of its
// own, until destroyed.
class SpyReader {
 public:
  explicit SpyReader(const std::string& path) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
    connected_ = true;
    reader_ = std::thread([this] {
      char buffer[65536];
      while (read(fd_, buffer, sizeof buffer) > 0) {}
    });
  }
  ~SpyReader() {
    shutdown(fd_, SHUT_RDWR);
    if (reader_.joinable()) reader_.join();
    close(fd_);
  }
  bool Connected() const { return connected_; }

 private:
  int fd_ = -1;
  bool connected_ = false;
  std::thread reader_;
};

// What a scan runs beside: names flagged before it, a spy viewer that reads as fast as it can
// watching the whole scan, a caller's line that speaks telnet.
struct ScanSetting {
  int flagged = 0;
  bool spy = false;
  bool telnet = false;
};

// One nonstop scan to a caller that reads as fast as it can and emulates no terminal.
Scan RawScan(const std::string& list, bool cpu, ScanSetting setting = {}) {
  ListBbs setup(list);
  FlagNames(setup.bbs, setting.flagged);
  DoorOptions options = setup.Options();
  const std::string spyPath = setup.bbs.Path("spy.sock");
  const bool spy = setting.spy;
  if (spy) options.env.push_back("VORLIX_SPY=" + spyPath);
  options.emulate = false;
  options.telnet = setting.telnet;
  // A store of every byte would stall the caller as it grows (a telnet caller keeps them all).
  options.keepTail = setting.telnet ? 0 : 1 << 16;
  std::string report = setup.bbs.Path("time-report");
  if (cpu) options.wrapper = {"/usr/bin/time", "-f", "%U %S", "-o", report};
  DoorProcess door(options);
  size_t from = 0;
  auto until = [&](std::string_view text, int ms, std::string_view label = {}) {
    const bool ok = door.WaitFor(
        [&](const CallerTerminal&) { return Arrived(door, text, from, label); }, milliseconds(ms));
    from = door.CallerByteCount();
    return ok;
  };
  Scan scan{false, 0, 0};
  if (!until("More", 60000)) return scan;
  std::unique_ptr<SpyReader> viewer;
  if (spy) {
    viewer = std::make_unique<SpyReader>(spyPath);
    if (!viewer->Connected()) return scan;
  }
  door.Send("S");
  scan.ok = until("10%", 600000, "Pos");  // the end-of-list prompt shows 100% as "10"
  scan.bytes = door.CallerByteCount();
  door.Send("Q");
  until("Press a key", 60000);
  door.Send(" ");
  door.Wait(milliseconds(60000));
  double user = 0, system = 0;
  if (cpu && std::sscanf(setup.bbs.ReadFile("time-report").c_str(), "%lf %lf", &user, &system) != 2)
    scan.ok = false;
  scan.cpuSeconds = user + system;
  return scan;
}

// A nonstop scan to a caller that takes 1000 bytes every 10 ms (100 KB/s) for `seconds`, then
// hangs up; the door under strace. Returns its sendto calls and how many failed, per second.
struct SendCalls {
  double calls, failed;
};
SendCalls SlowCaller(const std::string& list, int seconds) {
  ListBbs setup(list);
  DoorOptions options = setup.Options();
  options.emulate = false;
  const std::string report = setup.bbs.Path("strace-report");
  options.wrapper = {"strace", "-f", "-c", "-e", "trace=sendto", "-o", report};
  DoorProcess door(options);
  size_t from = 0;
  if (!door.WaitFor([&](const CallerTerminal&) { return Arrived(door, "More", from); },
                    milliseconds(60000)))
    return {-1, -1};
  door.Send("S");
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  char buffer[1000];
  while (Clock::now() < end) {
    ssize_t got = read(door.CallerFd(), buffer, sizeof buffer);
    (void)got;
    usleep(10000);  // the caller's pace
  }
  door.HangUp();
  door.Wait(milliseconds(60000));
  std::ifstream in(report);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find("sendto") == std::string::npos) continue;
    double percent = 0, total = 0, perCall = 0, calls = 0, errors = 0;
    const int n = std::sscanf(line.c_str(), "%lf %lf %lf %lf %lf", &percent, &total, &perCall,
                              &calls, &errors);
    if (n < 4) break;
    return {calls / seconds, n == 5 ? errors / seconds : 0};
  }
  return {0, 0};
}

// Peak resident memory of one first-page run, from /usr/bin/time around the door.
long PeakMemoryKb(const std::string& list) {
  ListBbs setup(list);
  DoorOptions options = setup.Options();
  std::string report = setup.bbs.Path("time-report");
  options.wrapper = {"/usr/bin/time", "-f", "%M", "-o", report};
  DoorProcess door(options);
  door.WaitFor(AtPrompt, milliseconds(60000));
  door.Send("Q");
  door.WaitForText("Press a key", milliseconds(5000));
  door.Send(" ");
  door.Wait(milliseconds(5000));
  return std::atol(setup.bbs.ReadFile("time-report").c_str());
}

// Latency from a key sent by the caller to its echo, at the F prompt's line input.
std::vector<double> EchoLatencies(int keys) {
  BbsFixture bbs;
  bbs.Write();
  DoorProcess door(BenchOptions(bbs));
  std::vector<double> samples;
  if (!door.WaitFor(AtPrompt, milliseconds(10000))) return samples;
  door.Send("F");
  if (!door.WaitForText("Enter=none:", milliseconds(5000))) return samples;
  for (int i = 0; i < keys; ++i) {
    size_t before = door.CallerBytes().size();
    auto start = Clock::now();
    door.Send(i % 20 == 19 ? "\x18" : "A");
    door.WaitFor([&](const CallerTerminal&) { return door.CallerBytes().size() > before; },
                 milliseconds(2000));
    samples.push_back(Seconds(start, Clock::now()) * 1e6);
  }
  door.Send("\r");
  door.Send("Q");
  door.Wait(milliseconds(3000));
  return samples;
}

std::vector<double> CatLatencies(int keys) {
  DoorOptions options;
  options.program = "/bin/sh";
  options.args = {"-c", "exec cat <&3 >&3"};
  DoorProcess cat(options);
  std::vector<double> samples;
  for (int i = 0; i < keys; ++i) {
    size_t before = cat.CallerBytes().size();
    auto start = Clock::now();
    cat.Send("A");
    cat.WaitFor([&](const CallerTerminal&) { return cat.CallerBytes().size() > before; },
                milliseconds(2000));
    samples.push_back(Seconds(start, Clock::now()) * 1e6);
  }
  cat.HangUp();
  cat.Wait(milliseconds(2000));
  return samples;
}

void Row(const char* what, double door, double tool, const char* unit, const char* toolName) {
  std::printf("%-34s %12.4f %12.4f %-6s %8.2fx  (vs %s)\n", what, door, tool, unit,
              tool > 0 ? door / tool : 0, toolName);
}

int Usage() {
  std::fputs(
      "usage: door_bench first-page LIST [RUNS] | nonstop LIST [RUNS] | nonstop-cpu LIST [RUNS] | "
      "memory LIST... | echo KEYS | callgrind LIST OUT | scan LIST | scan-cpu LIST [RUNS] [N] | "
      "slow-caller LIST [S]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  std::string what = argv[1];
  if (what == "first-page" || what == "nonstop" || what == "nonstop-cpu") {
    std::string list = argv[2];
    int runs = argc > 3 ? std::atoi(argv[3]) : 5;
    std::vector<double> door, tool;
    for (int i = 0; i < runs; ++i) {
      if (what == "first-page") {
        door.push_back(FirstPage(list));
        tool.push_back(TimeCommand("tail -n 24 '" + list + "' > /dev/null"));
      } else {
        door.push_back(Nonstop(list, what == "nonstop-cpu"));
        tool.push_back(TimeCommand("tac '" + list + "' > /dev/null"));
      }
    }
    std::string label = what + " " + fs::path(list).filename().string();
    Row(label.c_str(), Median(door), Median(tool), "s",
        what == "first-page" ? "tail -n 24" : "tac");
    for (double d : door) std::printf(" %.3f", d);
    std::printf("\n");
    return 0;
  }
  if (what == "scan") return RawScan(argv[2], false).ok ? 0 : 1;
  if (what == "slow-caller") {
    const SendCalls calls = SlowCaller(argv[2], argc > 3 ? std::atoi(argv[3]) : 5);
    if (calls.calls < 0) return 1;
    std::printf("%-34s %12.1f %12.1f %-6s\n", "slow caller: sendto, failed", calls.calls,
                calls.failed, "per s");
    return 0;
  }
  if (what == "scan-cpu") {
    const int runs = argc > 3 ? std::atoi(argv[3]) : 5;
    const int flagged = argc > 4 ? std::atoi(argv[4]) : 0;
    std::vector<double> perMb, plain, withFlags, watched, telnet;
    for (int i = 0; i < runs; ++i) {  // interleaved, so a change in the machine's load hits all
      const Scan scan = RawScan(argv[2], true);
      const Scan spied = RawScan(argv[2], true, {.spy = true});
      const Scan overTelnet = RawScan(argv[2], true, {.telnet = true});
      if (!scan.ok || !spied.ok || !overTelnet.ok) return 1;
      perMb.push_back(scan.cpuSeconds * 1e3 / (static_cast<double>(scan.bytes) / (1 << 20)));
      plain.push_back(scan.cpuSeconds);
      watched.push_back(spied.cpuSeconds);
      telnet.push_back(overTelnet.cpuSeconds);
      if (flagged == 0) continue;
      const Scan marked = RawScan(argv[2], true, {.flagged = flagged});
      if (!marked.ok) return 1;
      withFlags.push_back(marked.cpuSeconds);
    }
    const std::string name = fs::path(argv[2]).filename().string();
    std::printf("%-34s %12.4f %12s %-6s\n", ("door CPU per MB sent " + name).c_str(), Median(perMb),
                "", "ms/MB");
    Row(("spy viewer attached " + name).c_str(), Median(watched), Median(plain), "s CPU",
        "headless");
    Row(("telnet caller " + name).c_str(), Median(telnet), Median(plain), "s CPU", "raw socket");
    if (flagged > 0) {
      const std::string label = std::to_string(flagged) + " names flagged " + name;
      Row(label.c_str(), Median(withFlags), Median(plain), "s CPU", "none flagged");
    }
    return 0;
  }
  if (what == "callgrind" && argc == 4) {
    const std::string out = argv[3];
    auto callgrind = [&](const std::string& file) {
      return std::vector<std::string>{"valgrind", "--tool=callgrind",
                                      "--callgrind-out-file=" + file};
    };
    const bool ok = FirstPage(argv[2], callgrind(out + ".first")) >= 0 &&
                    Nonstop(argv[2], false, callgrind(out + ".scan")) >= 0;
    return ok ? 0 : 1;
  }
  if (what == "memory") {
    for (int i = 2; i < argc; ++i) {
      long kb = PeakMemoryKb(argv[i]);
      std::string report = "/tmp/vorlix-bench-tail-" + std::to_string(getpid());
      TimeCommand("/usr/bin/time -f %M -o " + report + " tail -n 24 '" + std::string(argv[i]) +
                  "' > /dev/null");
      std::ifstream in(report);
      long tailKb = 0;
      in >> tailKb;
      fs::remove(report);
      std::string label = "peak memory " + fs::path(argv[i]).filename().string();
      Row(label.c_str(), static_cast<double>(kb), static_cast<double>(tailKb), "KB", "tail -n 24");
    }
    return 0;
  }
  if (what == "echo") {
    int keys = std::atoi(argv[2]);
    std::vector<double> door = EchoLatencies(keys), cat = CatLatencies(keys);
    Row("key-to-echo median", Median(door), Median(cat), "us", "cat on a socket");
    Row("key-to-echo p99", Percentile(door, 0.99), Percentile(cat, 0.99), "us", "cat on a socket");
    return 0;
  }
  return Usage();
}
