// The order in which the simulated PC comes up.
#include "platform/platform.h"

#include <cstdlib>
#include <string>

#include "platform/bios.h"
#include "platform/hardware.h"
#include "platform/idle.h"
#include "platform/linux/lines.h"
#include "platform/linux/signals.h"
#include "platform/linux/terminal_view.h"
#include "platform/pc/uart16550.h"
#include "platform/runtime.h"
#include "platform/screen.h"

namespace platform {

namespace {
int ScreenRowsFromEnvironment() {
  std::string rows = runtime::GetEnv("VORLIX_ROWS");
  int value = rows.empty() ? 25 : std::atoi(rows.c_str());
  return value >= 25 && value <= 60 ? value : 25;
}
}  // namespace

void Start(int argc, char** argv) {
  // First of all, so that a SIGTERM or SIGHUP however early ends the run in order.
  signals::Install(true);
  runtime::SetCommandLine(argc, argv);
  screen::Init(ScreenRowsFromEnvironment());
  bios::SetTickHook(idle::PumpAndDeliver);
  linux_lines::BindFromEnvironment();
  pc::AttachComPorts();
  terminal_view::StartFromEnvironment();
}

}  // namespace platform
