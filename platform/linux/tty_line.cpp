// The serial device line: speed through termios, modem lines through the TIOCM calls.
#include "platform/linux/tty_line.h"

#include <sys/ioctl.h>
#include <termios.h>

namespace linux_lines {

namespace {

// Maps the driver's baud rates to termios speeds and its modem signals to ioctl calls on the
// descriptor. The constructor probes once for modem lines, and that answer decides whether signals
// are read and driven and whether the line asks to be looked at every tick.
struct Speed {
  int32_t baud;
  speed_t code;
};

constexpr Speed kSpeeds[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

// RI is left out, so a device without modem lines, or one whose status read fails, does not seem
// to ring.
constexpr int kAllModemLines = TIOCM_CAR | TIOCM_CTS | TIOCM_DSR;

}  // namespace

// Relies on the table being in ascending order, as the last entry not above the rate wins: 14400
// gives B9600, and 49 gives 0.
unsigned TermiosSpeed(int32_t baud) {
  speed_t code = 0;
  for (const Speed& s : kSpeeds) {
    if (s.baud <= baud) code = s.code;
  }
  return code;
}

TtyLine::TtyLine(int fd, charset::Charset charset) : FdLine(fd, fd, charset) {
  int status = 0;
  hasModemLines_ = ioctl(fd, TIOCMGET, &status) == 0;
}

int TtyLine::ModemStatus() {
  int status = 0;
  if (!hasModemLines_ || ioctl(ReadFd(), TIOCMGET, &status) != 0) return kAllModemLines;
  return status;
}

idle::Deadline TtyLine::NextDeadline() {
  return hasModemLines_ ? idle::AfterTicks(1) : idle::kNoDeadline;
}

bool TtyLine::Carrier() { return FdLine::Carrier() && (ModemStatus() & TIOCM_CAR) != 0; }
bool TtyLine::ClearToSend() { return (ModemStatus() & TIOCM_CTS) != 0; }
bool TtyLine::DataSetReady() { return (ModemStatus() & TIOCM_DSR) != 0; }
bool TtyLine::Ring() { return (ModemStatus() & TIOCM_RI) != 0; }

// Each signal lands in exactly one mask, and other modem bits stay untouched. With dtr true and
// rts false, DTR is raised and RTS lowered.
void TtyLine::SetModemControl(bool dtr, bool rts) {
  if (!hasModemLines_) return;
  int raise = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
  int lower = (dtr ? 0 : TIOCM_DTR) | (rts ? 0 : TIOCM_RTS);
  if (raise != 0) ioctl(ReadFd(), TIOCMBIS, &raise);
  if (lower != 0) ioctl(ReadFd(), TIOCMBIC, &lower);
}

void TtyLine::SetSpeed(int32_t baud) {
  speed_t code = TermiosSpeed(baud);
  termios settings;
  if (code == 0 || tcgetattr(ReadFd(), &settings) != 0) return;
  cfsetispeed(&settings, code);
  cfsetospeed(&settings, code);
  tcsetattr(ReadFd(), TCSANOW, &settings);
}

}  // namespace linux_lines
