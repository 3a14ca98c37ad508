// The device models' fault stop and the 16550A watcher of checked builds.
#include "platform/pc/model_checks.h"

#include <cstdio>
#include <cstdlib>

namespace pc {

namespace {
UartWatcher uartWatcher = nullptr;
}  // namespace

void ModelFault(const char* model, const char* what) {
  std::fprintf(stderr, "%s model: %s\n", model, what);
  std::abort();
}

void WatchUarts(UartWatcher watcher) { uartWatcher = watcher; }
UartWatcher UartWatcherNow() { return uartWatcher; }

}  // namespace pc
