// The saved descriptor modes: a fixed table, so restoring needs no allocation.
#include "platform/linux/fd_modes.h"

#include <fcntl.h>
#include <termios.h>

#include <atomic>

namespace fd_modes {

namespace {

struct Saved {
  int fd;
  bool isTerminal;
  int flags;
  termios terminal;
  bool keepSpeed;  // put back with the speed of the run (the saved one is B0)
};

constexpr int kMaxSaved = 32;

// The saved modes, shared with Restore in a fatal signal's handler: an entry is written whole
// before the count that makes it visible, and Restore takes an entry off the count before it
// puts it back. Restore() empties the table, so it is the module's reset as well.
struct State {
  Saved saved[kMaxSaved];
  std::atomic<int> savedCount{0};
};
static_assert(std::atomic<int>::is_always_lock_free, "a handler reads the count");
State state;

bool Remember(const Saved& entry) {
  const int count = state.savedCount.load();
  if (count >= kMaxSaved) return false;
  state.saved[count] = entry;
  state.savedCount.store(count + 1);
  return true;
}

termios Raw(const termios& original) {
  termios raw = original;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

}  // namespace

bool SetNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  if ((flags & O_NONBLOCK) != 0) return true;
  if (!Remember({fd, false, flags, {}, false})) return false;
  return fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool MakeRaw(int fd) {
  termios original;
  if (tcgetattr(fd, &original) != 0) return false;
  if (!Remember({fd, true, 0, original, false})) return false;
  termios raw = Raw(original);
  return tcsetattr(fd, TCSANOW, &raw) == 0;
}

bool MakeSerialLine(int fd) {
  termios original;
  if (tcgetattr(fd, &original) != 0) return false;
  termios restored = original;
  restored.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
  if (!Remember({fd, true, 0, restored, cfgetospeed(&original) == B0})) return false;
  termios line = Raw(original);
  line.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
  line.c_cflag |= CS8 | CREAD | CLOCAL;
  line.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  return tcsetattr(fd, TCSANOW, &line) == 0;
}

void Restore() {
  for (int count = state.savedCount.load(); count > 0; count = state.savedCount.load()) {
    state.savedCount.store(count - 1);
    const Saved& entry = state.saved[count - 1];
    if (entry.isTerminal) {
      termios settings = entry.terminal;
      termios now;
      if (entry.keepSpeed && tcgetattr(entry.fd, &now) == 0) {
        cfsetispeed(&settings, cfgetispeed(&now));
        cfsetospeed(&settings, cfgetospeed(&now));
      }
      tcsetattr(entry.fd, TCSANOW, &settings);
    } else {
      fcntl(entry.fd, F_SETFL, entry.flags);
    }
  }
}

}  // namespace fd_modes
