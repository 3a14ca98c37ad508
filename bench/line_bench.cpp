// The caller's line path: bytes queued one by one through WriteChar (the UART driver, the
// 16550A model, a descriptor line) to a peer on a socket pair that reads as fast as it can,
// against plain 4 KB write() calls on the same kind of socket; and the write() calls the line
// makes per 100 KB sent.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "device/port.h"
#include "device/uart.h"
#include "platform/bios.h"
#include "platform/hardware.h"
#include "platform/idle.h"
#include "platform/line.h"
#include "platform/linux/fd_line.h"
#include "platform/pc/uart16550.h"

namespace {

using Clock = std::chrono::steady_clock;

// The peer: reads until `expected` bytes have come.
std::thread Reader(int fd, size_t expected) {
  return std::thread([fd, expected] {
    std::vector<char> buffer(1 << 16);
    size_t got = 0;
    while (got < expected) {
      ssize_t n = read(fd, buffer.data(), buffer.size());
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
  });
}

double ThroughWriteChar(size_t total, size_t& writes) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::exit(1);
  linux_lines::FdLine line(fds[0], fds[0], charset::Charset::kCp437);
  line::Bind(1, &line);
  idle::Register(&line);
  pc::AttachComPorts();
  bios::SetTickHook(idle::PumpAndDeliver);
  InstallDefaultDriver();
  InstallUartDriver();
  InitTickTimer();
  PortRecord* port = nullptr;
  Driver.OpenPort(port, 0, 1000, 1000);
  if (PortStatus != 0) std::exit(2);
  SetLine(port, 115200, 0, 8, 1);
  std::thread peer = Reader(fds[1], total);
  const auto start = Clock::now();
  for (size_t i = 0; i < total; ++i) {
    if (OutputFree(port) == 0) DrainOutput(port, 100);
    WriteChar(port, static_cast<uint8_t>('A' + i % 26));
  }
  while (port->outCount != 0) DrainOutput(port, 100);
  line.Drain(5000);
  peer.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  writes = line.Writes();
  ClosePort(port);
  close(fds[1]);
  return static_cast<double>(total) / seconds;
}

double ThroughWrite(size_t total) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::exit(1);
  std::vector<char> chunk(4096, 'A');
  std::thread peer = Reader(fds[1], total);
  const auto start = Clock::now();
  for (size_t sent = 0; sent < total;) {
    ssize_t n = write(fds[0], chunk.data(), std::min(chunk.size(), total - sent));
    if (n <= 0) std::exit(3);
    sent += static_cast<size_t>(n);
  }
  peer.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  close(fds[0]);
  close(fds[1]);
  return static_cast<double>(total) / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20;
  const size_t total = megabytes << 20;
  size_t writes = 0;
  const double door = ThroughWriteChar(total, writes);
  const double plain = ThroughWrite(total);
  std::printf("%-34s %12.1f %12.1f %-6s %9.3f\n", "line WriteChar throughput", door / 1e6,
              plain / 1e6, "MB/s", door / plain);
  std::printf("%-34s %12.2f %12s %-6s %9s\n", "line write() calls per 100 KB",
              static_cast<double>(writes) * 102400.0 / static_cast<double>(total), "-", "calls",
              "-");
  return 0;
}
