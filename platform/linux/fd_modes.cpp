// The saved descriptor modes: a fixed table, so restoring needs no allocation.
#include "platform/linux/fd_modes.h"

#include <fcntl.h>
#include <termios.h>

namespace fd_modes {

namespace {

struct Saved {
  int fd;
  bool isTerminal;
  int flags;
  termios terminal;
};

constexpr int kMaxSaved = 32;
Saved saved[kMaxSaved];
volatile int savedCount = 0;

bool Remember(const Saved& entry) {
  if (savedCount >= kMaxSaved) return false;
  saved[savedCount] = entry;
  savedCount = savedCount + 1;
  return true;
}

}  // namespace

bool SetNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  if ((flags & O_NONBLOCK) != 0) return true;
  if (!Remember({fd, false, flags, {}})) return false;
  return fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool MakeRaw(int fd) {
  termios original;
  if (tcgetattr(fd, &original) != 0) return false;
  termios raw = original;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (!Remember({fd, true, 0, original})) return false;
  return tcsetattr(fd, TCSANOW, &raw) == 0;
}

void Restore() {
  while (savedCount > 0) {
    savedCount = savedCount - 1;
    const Saved& entry = saved[savedCount];
    if (entry.isTerminal) {
      tcsetattr(entry.fd, TCSANOW, &entry.terminal);
    } else {
      fcntl(entry.fd, F_SETFL, entry.flags);
    }
  }
}

}  // namespace fd_modes
