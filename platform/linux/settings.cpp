// Reading and range-checking a whole-number setting.
#include "platform/linux/settings.h"

#include <unistd.h>

#include <string>

#include "platform/runtime.h"

namespace settings {

// Takes plain digits only and checks them against the inclusive range; a variable that is set but
// fails halts the program instead of falling back.
int NumberFromEnvironment(const char* name, int fallback, int min, int max) {
  const std::string text = runtime::GetEnv(name);
  if (text.empty()) return fallback;
  long value = 0;
  // At most nine digits, so the sum below cannot overflow: 999999999 fits in 32 bits.
  bool ok = text.size() <= 9;
  for (char c : text) ok = ok && c >= '0' && c <= '9';
  if (ok) {
    for (char c : text) value = value * 10 + (c - '0');
    ok = value >= min && value <= max;
  }
  if (ok) return static_cast<int>(value);
  const std::string message = std::string(name) + ": '" + text + "' is not a number from " +
                              std::to_string(min) + " to " + std::to_string(max) + "\n";
  ssize_t ignored = write(STDERR_FILENO, message.data(), message.size());
  (void)ignored;
  runtime::Halt(1);
}

}  // namespace settings
