// The reverse reader on its own, against the standard tool in the same run:
//   first-page SMALL LARGE   time to deliver the first 24 lines of each list (open included)
//   pass LIST                a full backwards pass over LIST against `tac LIST > /dev/null`
//   memory LIST...           peak resident memory of a full pass over each list
// Each figure is the median of several runs; the ratio is the second / the first, or the
// reader / the tool.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/stats.h"
#include "lister/reader.h"
#include "lister/state.h"
#include "platform/dos.h"
#include "platform/runtime.h"

namespace {

using bench::Clock;
using bench::Median;

template <typename F>
double Time(F&& work) {
  auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Opens the list as the lister does and delivers lines from its end: `limit` lines, or all
// of them when limit is 0. Returns the number of lines delivered.
long ReadLines(const char* path, long limit) {
  ListerState& s = Lister;
  s.Reset();
  dos::Check(dos::Reset(s.listFile, path, kBlockSize, true), "bench.Open");
  s.listOpen = true;
  long lines = 0;
  BlockSource& source = ListFileSource();
  while (NextBlock(s, source) == BlockStep::Read) {
    while (s.bufferPos > 0) {
      if (NextLine(s) == LineStep::Complete) {
        ++lines;
        if (StoreLine(s) == StoreStep::EntryComplete) s.entryLineCount = 1;
        if (limit != 0 && lines >= limit) s.quitRequested = true;
      }
      if (s.quitRequested) s.bufferPos = 0;
    }
  }
  dos::Close(s.listFile);
  return lines;
}

double FirstPage(const char* path, int repeat) {
  return Time([&] {
           for (int i = 0; i < repeat; ++i) ReadLines(path, 24);
         }) /
         repeat;
}

long PeakKilobytes(const char* path) {
  pid_t child = fork();
  if (child == 0) {
    ReadLines(path, 0);
    _exit(0);
  }
  int status = 0;
  struct rusage usage {};
  wait4(child, &status, 0, &usage);
  return usage.ru_maxrss;
}

// Peak resident memory of `tac` over the same list, its output thrown away.
long TacKilobytes(const char* path) {
  pid_t child = fork();
  if (child == 0) {
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    execlp("tac", "tac", path, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  wait4(child, &status, 0, &usage);
  return usage.ru_maxrss;
}

void Row(const std::string& name, double a, double b, const char* unit, double ratio) {
  std::printf("%-34s %12.3f %12.3f %-6s %9.2f\n", name.c_str(), a, b, unit, ratio);
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  int runs = 7;
  if (mode == "first-page" && argc == 4) {
    std::vector<double> small, large;
    for (int run = 0; run < runs; ++run) {
      small.push_back(FirstPage(argv[2], 2000) * 1e6);
      large.push_back(FirstPage(argv[3], 2000) * 1e6);
    }
    double a = Median(small), b = Median(large);
    Row("reader first 24 lines: small/large", a, b, "us", b / a);
    return 0;
  }
  if (mode == "pass" && argc == 3) {
    std::vector<double> reader, tac;
    std::string command = std::string("tac '") + argv[2] + "' > /dev/null";
    for (int run = 0; run < runs; ++run) {
      reader.push_back(Time([&] { ReadLines(argv[2], 0); }));
      tac.push_back(Time([&] {
        if (std::system(command.c_str()) != 0) std::exit(1);
      }));
    }
    double a = Median(reader), b = Median(tac);
    Row("reader full pass / tac", a, b, "s", a / b);
    return 0;
  }
  if (mode == "memory" && argc >= 3) {
    for (int i = 2; i < argc; ++i) {
      std::string name = std::string("reader peak RSS ") + argv[i];
      if (name.size() > 34) name = "reader peak RSS ..." + name.substr(name.size() - 15);
      long kb = PeakKilobytes(argv[i]);
      long tac = TacKilobytes(argv[i]);
      Row(name, static_cast<double>(kb), static_cast<double>(tac), "KB",
          tac > 0 ? static_cast<double>(kb) / tac : 0);
    }
    return 0;
  }
  std::fprintf(stderr, "usage: reader_bench first-page SMALL LARGE | pass LIST | memory LIST...\n");
  return 2;
}
