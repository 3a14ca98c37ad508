// A small program on the simulated PC for end-to-end tests of the sysop's terminal view: it
// draws known cells, then shows the keys it reads on row 5 as "KEYS nn 00nn ..." (00nn: an
// extended key); a space starts the list again.
// 'q' ends it through Halt, 'e' with a run-time error, 'a' with SIGABRT. Once the first screen
// is out, it creates the file PROBE_READY names.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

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
  PutText(25, 75, "END", 0x07);
  screen::SetCursor(screen::Cursor{3, 10, true});
  idle::Pump();
  if (const char* ready = std::getenv("PROBE_READY")) std::ofstream{ready} << "ready\n";
  std::string keys = "KEYS";
  for (;;) {
    uint8_t key = console::ReadKey();
    if (key == 'q') runtime::Halt(0);
    if (key == 'e') runtime::RunError(5, "probe.Key");
    if (key == 'a') std::raise(SIGABRT);
    if (key == ' ') keys = "KEYS";
    if (key == ' ') continue;
    keys += key == 0 ? " 00" + Hex(console::ReadKey()) : " " + Hex(key);
    PutText(5, 1, keys + std::string(screen::kColumns, ' '), 0x07);
  }
}
