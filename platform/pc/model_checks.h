// The device models' self-checks. In debug, sanitizer and fuzz builds (the build sets
// VORLIX_CHECK_MODELS to 1) a model checks its invariants after every access and stops the
// program, naming the one broken; in a release build kCheckModels is false and none of it is in
// the models' paths. A checked build also lets one watcher see every access of a 16550A model:
// the fuzz target's plain reference model follows the model by it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

inline constexpr bool kCheckModels = VORLIX_CHECK_MODELS != 0;

// A model's invariant broken, or a write it does not model: says so on stderr and aborts.
[[noreturn]] void ModelFault(const char* model, const char* what);

class Uart16550;

// What was done to a 16550A model, as its watcher sees it, after the model has done it.
struct UartAccess {
  enum Kind : uint8_t {
    kRead,       // register `offset` read; `value` is what it gave
    kWrite,      // `value` written to register `offset`
    kRun,        // TakeRun offered `count` bytes from `bytes` and took `taken`
    kPump,       // the machine pumped it
    kFlush,      // the idle point flushed it
    kLineError,  // InjectLineError(`value`)
  };
  Kind kind;
  uint16_t offset = 0;
  uint8_t value = 0;
  const uint8_t* bytes = nullptr;
  size_t count = 0;
  size_t taken = 0;
};
using UartWatcher = void (*)(const Uart16550& uart, const UartAccess& access);
// The watcher of checked builds (none: nullptr); Machine.Reset() leaves it as it is.
void WatchUarts(UartWatcher watcher);
UartWatcher UartWatcherNow();

}  // namespace pc
