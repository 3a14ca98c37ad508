// How many doors one machine carries: N callers on raw TCP sockets over loopback, each with a
// door of its own (VORLIX_COM1=fd:3, headless, the status bar on: its clock is what wakes an
// idle door most, once a second), all started at once. Measured per run:
//   first prompt  from the first start to the moment the last caller has its first page
//   idle          over IDLE seconds at the prompt: the doors' CPU from /proc/PID/schedstat (all
//                 of them, as a share of one core), their wake-ups a second (schedstat's run
//                 periods, and voluntary context switches from /proc/PID/status: each a sleep
//                 that something ended), the most any one door had
//   memory        from /proc/PID/smaps_rollup: the resident set of one, and the PSS each one
//                 beyond it adds on average (shared pages counted once)
//   all scanning  every caller asks for a nonstop scan at the same moment: until the last one
//                 has the end of its list
// The standard tool beside it, on the same kind of sockets in the same run: per caller a shell
// that sends `tail -n 24 LIST`, waits for the caller's key in `head -c 1` (its idle state), then
// sends `tac LIST`. Each figure is the median over RUNS runs, doors and tools interleaved.
//   scale_bench N LIST [IDLE_SECONDS] [RUNS]
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/stats.h"
#include "tests/support/bbs_fixture.h"
#include "tests/support/door_process.h"

namespace fs = std::filesystem;
using bench::Clock;

namespace {

using bench::Median;
using bench::Seconds;

// One caller: its end of the socket, what it has seen (escape sequences taken out, only the
// tail kept), and where it stands.
struct Caller {
  int fd = -1;
  pid_t pid = -1;  // the door or the tool serving it
  std::string tail;
  size_t received = 0;
  bool inEscape = false;
  bool closed = false;
  bool prompted = false;
  bool finished = false;

  void Take(const char* data, size_t n) {
    received += n;
    for (size_t i = 0; i < n; ++i) {
      const char c = data[i];
      if (inEscape) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) inEscape = false;
        continue;
      }
      if (c == '\x1b') {
        inEscape = true;
        continue;
      }
      tail += c;
    }
    if (tail.size() > 4096) tail.erase(0, tail.size() - 256);
  }
  bool Saw(const char* text) const { return tail.find(text) != std::string::npos; }
};

// Reads what has arrived on every open caller's socket, waiting at most `ms` for the first.
void PumpCallers(std::vector<Caller>& callers, int ms) {
  std::vector<pollfd> fds;
  std::vector<Caller*> owners;
  for (Caller& c : callers) {
    if (c.closed) continue;
    fds.push_back(pollfd{c.fd, POLLIN, 0});
    owners.push_back(&c);
  }
  if (poll(fds.data(), fds.size(), ms) <= 0) return;
  char buffer[65536];
  for (size_t i = 0; i < fds.size(); ++i) {
    if (fds[i].revents == 0) continue;
    for (;;) {
      const ssize_t n = recv(fds[i].fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) {
        owners[i]->Take(buffer, static_cast<size_t>(n));
        continue;
      }
      if (n == 0) owners[i]->closed = true;
      break;
    }
  }
}

// Pumps until every caller meets `done`, or `limitSeconds` passed; the moment it happened.
template <typename Done>
bool PumpUntil(std::vector<Caller>& callers, Done done, double limitSeconds) {
  const auto limit = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(limitSeconds));
  for (;;) {
    if (std::all_of(callers.begin(), callers.end(), done)) return true;
    if (Clock::now() >= limit) return false;
    PumpCallers(callers, 100);
  }
}

struct Loopback {
  int listener = -1;
  sockaddr_in address{};
  Loopback() {
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 4096) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      std::perror("loopback listener");
      std::exit(1);
    }
  }
  ~Loopback() { close(listener); }
  // A connected pair: the caller's end, and the served end for the child.
  std::pair<int, int> Connect() const {
    const int caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(caller, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
      std::perror("connect");
    const int served = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (served < 0) std::perror("accept");
    return {caller, served};
  }
};

// Starts `argv` with `served` as fd 3, the standard descriptors on /dev/null.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& dir, int served) {
  std::vector<char*> cargv, cenv;
  std::vector<std::string> a = argv, e = env;
  for (auto& s : a) cargv.push_back(s.data());
  cargv.push_back(nullptr);
  for (auto& s : e) cenv.push_back(s.data());
  cenv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    dup2(served, 3);
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    execve(cargv[0], cargv.data(), cenv.data());
    _exit(127);
  }
  return pid;
}

struct ProcSample {
  double cpuSeconds = 0;
  double runPeriods = 0;
  double voluntary = 0;
};

// A process and all below it (the tool's shell waits for its head, then its tac).
std::vector<pid_t> Tree(pid_t pid) {
  std::vector<pid_t> all = {pid};
  for (size_t i = 0; i < all.size(); ++i) {
    std::ifstream children("/proc/" + std::to_string(all[i]) + "/task/" + std::to_string(all[i]) +
                           "/children");
    for (pid_t child; children >> child;) all.push_back(child);
  }
  return all;
}

ProcSample SampleOne(pid_t pid) {
  ProcSample s;
  std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
  long long cpu = 0, wait = 0, periods = 0;
  sched >> cpu >> wait >> periods;
  s.cpuSeconds = static_cast<double>(cpu) / 1e9;
  s.runPeriods = static_cast<double>(periods);
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) s.voluntary = std::stod(line.substr(24));
  return s;
}

// What a caller's processes together did.
ProcSample Sample(pid_t pid) {
  ProcSample sum;
  for (pid_t p : Tree(pid)) {
    const ProcSample one = SampleOne(p);
    sum.cpuSeconds += one.cpuSeconds;
    sum.runPeriods += one.runPeriods;
    sum.voluntary += one.voluntary;
  }
  return sum;
}

// A field of smaps_rollup ("Pss:", "Rss:") over a caller's processes, in KB.
double MemoryKb(pid_t pid, const std::string& field) {
  double kb = 0;
  for (pid_t p : Tree(pid)) {
    std::ifstream rollup("/proc/" + std::to_string(p) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);)
      if (line.rfind(field, 0) == 0) kb += std::stod(line.substr(field.size()));
  }
  return kb;
}

struct Figures {
  bool ok = false;
  double firstPrompt = 0;      // s
  double idleCorePercent = 0;  // all processes together
  double wakeupsMax = 0;       // per process, per second: the most of any (run periods)
  double voluntaryMax = 0;     // per process, per second: the most of any
  double wakeupsMean = 0;
  double pssFirstKb = 0, pssEachKb = 0;  // the first's resident set; PSS each beyond it adds
  double allScanning = 0;                // s
};

// The side measured: how its processes start and how a caller knows each stage was reached.
struct Side {
  bool door;
  std::string list;
  std::vector<std::unique_ptr<BbsFixture>> bbses;
};

pid_t StartOne(Side& side, int served) {
  if (!side.door) {
    const std::string script =
        "tail -n 24 \"$0\" >&3; head -c 1 <&3 >/dev/null; exec tac \"$0\" >&3";
    return Spawn({"/bin/sh", "-c", script, side.list}, {"PATH=/usr/bin:/bin"}, "", served);
  }
  auto bbs = std::make_unique<BbsFixture>();
  bbs->drop.SetStatusBarOn(true);  // its clock: the most an idle door is woken
  bbs->Write();
  fs::remove(bbs->Path("BBS/CONF1/DIR1.TXT"));
  fs::create_symlink(fs::absolute(side.list), bbs->Path("BBS/CONF1/DIR1.TXT"));
  DoorOptions options = OptionsFor(*bbs);
  std::vector<std::string> env = options.env;
  env.push_back("PATH=/usr/bin:/bin");
  env.push_back("VORLIX_COM1=fd:3");
  env.push_back("VORLIX_CONSOLE=none");
  const char* program = std::getenv("VORLIX_BENCH_DOOR");
  std::vector<std::string> argv = {program != nullptr ? program : VORLIX_BIN};
  argv.insert(argv.end(), options.args.begin(), options.args.end());
  const pid_t pid = Spawn(argv, env, options.workDir, served);
  side.bbses.push_back(std::move(bbs));
  return pid;
}

void Idle(std::vector<Caller>& callers, double seconds, Figures& f) {
  std::vector<ProcSample> before;
  for (const Caller& c : callers) before.push_back(Sample(c.pid));
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(seconds));
  while (Clock::now() < end) PumpCallers(callers, 200);
  const double elapsed = Seconds(start, Clock::now());
  double cpu = 0, periods = 0;
  for (size_t i = 0; i < callers.size(); ++i) {
    const ProcSample after = Sample(callers[i].pid);
    cpu += after.cpuSeconds - before[i].cpuSeconds;
    periods += after.runPeriods - before[i].runPeriods;
    f.wakeupsMax = std::max(f.wakeupsMax, (after.runPeriods - before[i].runPeriods) / elapsed);
    f.voluntaryMax = std::max(f.voluntaryMax, (after.voluntary - before[i].voluntary) / elapsed);
  }
  f.idleCorePercent = cpu / elapsed * 100;
  f.wakeupsMean = periods / elapsed / static_cast<double>(callers.size());
  // What N cost together beyond what one alone would (its whole resident set), shared pages
  // counted once through PSS.
  double total = 0;
  for (const Caller& c : callers) total += MemoryKb(c.pid, "Pss:");
  f.pssFirstKb = MemoryKb(callers.front().pid, "Rss:");
  f.pssEachKb = callers.size() > 1
                    ? (total - f.pssFirstKb) / static_cast<double>(callers.size() - 1)
                    : 0;
}

// Ends every process still running, by its PID, and reaps them all.
void EndAll(std::vector<Caller>& callers) {
  for (Caller& c : callers) {
    if (c.pid > 0) kill(c.pid, SIGTERM);
  }
  for (Caller& c : callers) {
    if (c.pid > 0) waitpid(c.pid, nullptr, 0);
    if (c.fd >= 0) close(c.fd);
  }
}

Figures Run(bool door, int n, const std::string& list, double idleSeconds) {
  Loopback loopback;
  Side side{door, list, {}};
  std::vector<Caller> callers(static_cast<size_t>(n));
  Figures f;
  const auto start = Clock::now();
  for (Caller& c : callers) {
    auto [caller, served] = loopback.Connect();
    c.fd = caller;
    c.pid = StartOne(side, served);
    close(served);
  }
  // The door's first page ends in its prompt; the tool's is the 24 lines of tail.
  const size_t tailBytes = [&] {
    std::ifstream in(list, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      lines.push_back(line);
      if (lines.size() > 24) lines.erase(lines.begin());
    }
    size_t bytes = 0;
    for (const auto& l : lines) bytes += l.size() + 1;
    return bytes;
  }();
  auto prompted = [&](const Caller& c) { return door ? c.Saw("More") : c.received >= tailBytes; };
  bool ok = PumpUntil(callers, prompted, 300);
  f.firstPrompt = Seconds(start, Clock::now());
  if (ok) Idle(callers, idleSeconds, f);
  const auto scanStart = Clock::now();
  for (Caller& c : callers) {
    c.tail.clear();
    if (send(c.fd, "S", 1, MSG_NOSIGNAL) != 1) ok = false;
  }
  auto finished = [&](const Caller& c) { return door ? c.Saw("Pos[10%]") : c.closed; };
  ok = ok && PumpUntil(callers, finished, 1800);
  f.allScanning = Seconds(scanStart, Clock::now());
  f.ok = ok;
  EndAll(callers);
  return f;
}

void Row(const std::string& what, double door, double tool, const char* unit) {
  std::printf("%-34s %12.3f %12.3f %-6s", what.c_str(), door, tool, unit);
  if (tool > 0) std::printf(" %8.2fx", door / tool);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: scale_bench N LIST [IDLE_SECONDS] [RUNS]\n", stderr);
    return 2;
  }
  const int n = std::atoi(argv[1]);
  const std::string list = argv[2];
  const double idleSeconds = argc > 3 ? std::atof(argv[3]) : 10;
  const int runs = argc > 4 ? std::atoi(argv[4]) : 3;
  if (n < 1 || n > 5000 || idleSeconds <= 0 || runs < 1) {
    std::fputs("scale_bench: N must be 1..5000, IDLE_SECONDS and RUNS above 0\n", stderr);
    return 2;
  }
  // Two sockets a caller here, and room to spare.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < static_cast<rlim_t>(2 * n + 64)) {
    std::fprintf(stderr, "scale_bench: %d callers need %d open files, the limit is %lu\n", n,
                 2 * n + 64, static_cast<unsigned long>(files.rlim_cur));
    return 1;
  }
  signal(SIGPIPE, SIG_IGN);
  std::vector<Figures> doors, tools;
  for (int i = 0; i < runs; ++i) {
    doors.push_back(Run(true, n, list, idleSeconds));
    tools.push_back(Run(false, n, list, idleSeconds));
    if (!doors.back().ok || !tools.back().ok) {
      std::fprintf(stderr, "scale_bench: run %d did not finish (door %d, tool %d)\n", i + 1,
                   doors.back().ok, tools.back().ok);
      return 1;
    }
  }
  auto median = [](const std::vector<Figures>& v, double Figures::*field) {
    std::vector<double> values;
    for (const Figures& f : v) values.push_back(f.*field);
    return Median(values);
  };
  const std::string at = " " + std::to_string(n) + " callers";
  Row("last first page" + at, median(doors, &Figures::firstPrompt),
      median(tools, &Figures::firstPrompt), "s");
  Row("idle CPU, all" + at, median(doors, &Figures::idleCorePercent),
      median(tools, &Figures::idleCorePercent), "%core");
  Row("idle wake-ups/s, most of one" + at, median(doors, &Figures::wakeupsMax),
      median(tools, &Figures::wakeupsMax), "/s");
  Row("idle wake-ups/s, mean" + at, median(doors, &Figures::wakeupsMean),
      median(tools, &Figures::wakeupsMean), "/s");
  Row("idle voluntary sw/s, most" + at, median(doors, &Figures::voluntaryMax),
      median(tools, &Figures::voluntaryMax), "/s");
  Row("RSS of one alone" + at, median(doors, &Figures::pssFirstKb),
      median(tools, &Figures::pssFirstKb), "KB");
  Row("PSS each beyond the first" + at, median(doors, &Figures::pssEachKb),
      median(tools, &Figures::pssEachKb), "KB");
  Row("all scanning at once" + at, median(doors, &Figures::allScanning),
      median(tools, &Figures::allScanning), "s");
  return 0;
}
