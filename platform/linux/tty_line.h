// A caller's line on a serial device through termios: raw 8N1 at the speed the driver sets,
// DTR and RTS driven by the driver, DCD, CTS, DSR and RI read from the device. A terminal
// without modem lines (a pseudo-terminal) falls back to the descriptor line's carrier.
#pragma once

#include <cstdint>

#include "platform/linux/fd_line.h"

namespace linux_lines {

class TtyLine : public FdLine {
 public:
  // `fd` is open, non-blocking and set up by fd_modes::MakeSerialLine.
  TtyLine(int fd, charset::Charset charset);

  bool Carrier() override;
  bool ClearToSend() override;
  bool DataSetReady() override;
  bool Ring() override;
  void SetModemControl(bool dtr, bool rts) override;
  void SetSpeed(int32_t baud) override;
  // The kernel tells no change of DCD, CTS or DSR on a line in local mode: a device with modem
  // lines is looked at every tick, as a machine without the event would sample them.
  idle::Deadline NextDeadline() override;

 private:
  // The modem status bits; all set when the device has no modem lines.
  int ModemStatus();
  bool hasModemLines_;
};

// The termios speed for a baud rate: the fastest standard speed not above it; 0 for none
// (never B0, which would hang the line up).
unsigned TermiosSpeed(int32_t baud);

}  // namespace linux_lines
