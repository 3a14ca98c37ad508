// A small program on the simulated PC for end-to-end tests of the sysop's terminal view: it
// draws known cells, then shows the keys it reads on row 5 as "KEYS nn 00nn ..." (00nn: an
// extended key); a space starts the list again.
// 'q' ends it through Halt, 'e' with a run-time error, 'a' with SIGABRT; 'b' keeps the screen
// busy for two seconds (every cell from row 10 to the last but one changes, again and again,
// as in a nonstop scan), showing "BUSY RUNNING" on row 7, and then how many screens it made:
// "BUSY <n> FRAMES". Once the first screen is out, it creates the file
// PROBE_READY names.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/bios.h"
#include "platform/console.h"
#include "platform/idle.h"
#include "platform/platform.h"
#include "platform/runtime.h"
#include "platform/screen.h"

namespace {
void PutText(int row, int col, const std::string& text, uint8_t attr) {
  for (size_t i = 0; i < text.size(); ++i)
    screen::Put(row, col + static_cast<int>(i), screen::Cell{static_cast<uint8_t>(text[i]), attr});
}

constexpr auto kBusyTime = std::chrono::seconds(2);

void KeepBusy() {
  PutText(7, 1, "BUSY RUNNING          ", 0x07);
  auto end = std::chrono::steady_clock::now() + kBusyTime;
  long frames = 0;
  for (; std::chrono::steady_clock::now() < end; ++frames) {
    for (int row = 10; row < screen::Rows(); ++row)
      PutText(row, 1, std::string(screen::kColumns, static_cast<char>('A' + (frames + row) % 26)), 0x07);
    bios::TickCount();  // a new tick serves the lines, the views and the spy, as in a scan
  }
  PutText(7, 1, "BUSY " + std::to_string(frames) + " FRAMES   ", 0x07);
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
  std::string keys = "KEYS";
  for (;;) {
    uint8_t key = console::ReadKey();
    switch (key) {
      case 'q': runtime::Halt(0);
      case 'e': runtime::RunError(5, "probe.Key");
      case 'a': std::raise(SIGABRT); break;
      case 'b': KeepBusy(); break;
      case ' ': keys = "KEYS"; break;
      case 0: keys += " 00" + Hex(console::ReadKey()); break;
      default: keys += " " + Hex(key); break;
    }
    PutText(5, 1, keys + std::string(screen::kColumns, ' '), 0x07);
  }
}
