// A small program on the simulated PC for end-to-end tests of the sysop's terminal view: it
// draws known cells, then shows the keys it reads on row 5 as "KEYS nn 00nn ..." (00nn: an
// extended key); a space starts the list again.
// 'q' ends it through Halt, 'e' with a run-time error, 'a' with SIGABRT; 'b' keeps the screen
// busy for PROBE_BUSY_TICKS ticks (default 36, about two seconds; every cell from row 10 to the
// last but one changes, again and again, as in a nonstop scan), showing "BUSY RUNNING" on row 7,
// then how many screens it made and the processor time they took: "BUSY <n> FRAMES <us> US".
// Once the first screen is out, it creates the file
// PROBE_READY names. With a line bound to COM1 it ends (exit 0) when that line's carrier drops,
// as a door does: the line closed, SIGHUP or SIGTERM.
#include <time.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/bios.h"
#include "platform/console.h"
#include "platform/idle.h"
#include "platform/line.h"
#include "platform/platform.h"
#include "platform/runtime.h"
#include "platform/screen.h"

namespace {
void PutText(int row, int col, const std::string& text, uint8_t attr) {
  for (size_t i = 0; i < text.size(); ++i)
    screen::Put(row, col + static_cast<int>(i), screen::Cell{static_cast<uint8_t>(text[i]), attr});
}

long CpuMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec * 1000000L + now.tv_nsec / 1000;
}

void KeepBusy(long ticks) {
  const std::string blank(screen::kColumns,
                          ' ');  // the whole row, so nothing of an earlier line stays
  PutText(7, 1, "BUSY RUNNING" + blank, 0x07);
  const long start = CpuMicroseconds();
  const uint32_t first = bios::PumpAndReadTicks();
  long frames = 0;
  // A new tick serves the lines, the views and the spy, as in a scan.
  for (; bios::PumpAndReadTicks() - first < static_cast<uint32_t>(ticks); ++frames) {
    for (int row = 10; row < screen::Rows(); ++row)
      PutText(row, 1, std::string(screen::kColumns, static_cast<char>('A' + (frames + row) % 26)),
              0x07);
  }
  PutText(7, 1,
          "BUSY " + std::to_string(frames) + " FRAMES " +
              std::to_string(CpuMicroseconds() - start) + " US" + blank,
          0x07);
}

// The next key; ends the program when the caller's line has lost its carrier.
uint8_t NextKey() {
  while (!console::KeyPressed()) {
    line::Line* caller = line::Bound(1);
    if (caller != nullptr && !caller->Carrier()) runtime::Halt(0);
    idle::Idle();
  }
  return console::ReadKey();
}

std::string Hex(uint8_t value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}
}  // namespace

int main(int argc, char** argv) {
  platform::Start(argc, argv);
  PutText(1, 1, "PROBE \xC9\xCD\xBB \x01", 0x1E);  // yellow on blue, box corners, a face
  PutText(2, 1, "blink", 0x8C);
  PutText(screen::Rows(), 75, "END", 0x07);
  screen::SetCursor(screen::Cursor{3, 10, true});
  idle::Pump();
  if (const char* ready = std::getenv("PROBE_READY")) std::ofstream{ready} << "ready\n";
  const char* busy = std::getenv("PROBE_BUSY_TICKS");
  const long busyTicks = busy != nullptr ? std::atol(busy) : 36;
  std::string keys = "KEYS";
  for (;;) {
    uint8_t key = NextKey();
    switch (key) {
      case 'q': runtime::Halt(0);
      case 'e': runtime::RunError(5, "probe.Key");
      case 'a': std::raise(SIGABRT); break;
      case 'b': KeepBusy(busyTicks); break;
      case ' ': keys = "KEYS"; break;
      case 0: keys += " 00" + Hex(NextKey()); break;
      default: keys += " " + Hex(key); break;
    }
    PutText(5, 1, keys + std::string(screen::kColumns, ' '), 0x07);
  }
}
