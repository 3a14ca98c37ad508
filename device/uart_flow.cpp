// XON/XOFF and DTR/RTS/CTS/DSR flow control of the UART driver.
#include "device/uart.h"
#include "device/uart_internal.h"

using namespace uart;

namespace {
// What each bit of SetHardwareFlow's options sets, in order; the "low means go" bits clear.
struct HardwareFlowOption {
  uint16_t option;
  uint8_t rxMask;
  uint8_t rxOnLevels;
  uint8_t txMask;
  uint8_t txExpect;
  bool clears;
};
constexpr HardwareFlowOption kHardwareFlowOptions[] = {
    {0x01, kMcrDtr, kMcrDtr, 0, 0, false},  // DTR carries receive flow
    {0x02, kMcrRts, kMcrRts, 0, 0, false},  // RTS carries receive flow
    {0x04, 0, 0, kMsrDsr, kMsrDsr, false},  // send only with DSR
    {0x08, 0, 0, kMsrCts, kMsrCts, false},  // send only with CTS
    {0x10, 0, kMcrDtr, 0, 0, true},         // DTR low means go
    {0x20, 0, kMcrRts, 0, 0, true},         // RTS low means go
    {0x40, 0, 0, 0, kMsrDsr, true},         // send while DSR is low
    {0x80, 0, 0, 0, kMsrCts, true},         // send while CTS is low
};

// Sending held for a reason that no longer applies starts again.
void ReleaseHeldTransmit(PortRecord* port, uint8_t reason) {
  if (port->txBlocked != reason) return;
  port->txBlocked = 0;
  if (port->outCount > 0) StartTransmit(port);
}
}  // namespace

namespace uart {
void RaiseReceiveFlowLines(PortRecord* port) {
  port->hwRxStopped = false;
  if (port->hwRxMask & kMcrDtr)
    SetModemControl(port, port->hwRxOnLevels & kMcrDtr, port->mcrShadow & kMcrRts);
  if (port->hwRxMask & kMcrRts)
    SetModemControl(port, port->mcrShadow & kMcrDtr, port->hwRxOnLevels & kMcrRts);
}
}  // namespace uart

void SetHardwareFlow(PortRecord* port, bool enable, uint16_t stopLevel, uint16_t resumeLevel,
                     uint16_t options) {
  PortStatus = kPortOk;
  if (!enable) {  // the other side is let go and our own sending resumes
    if (port->hwRxStopped) RaiseReceiveFlowLines(port);
    port->hwRxMask = 0;
    port->hwTxMask = 0;
    ReleaseHeldTransmit(port, 1);
    return;
  }
  if (options == 0) {
    ReportPortError(port, kPortBadArgument + kReportedError);
    return;
  }
  if (!InRange(stopLevel, 10, port->inSize) || !InRange(resumeLevel, 10, stopLevel)) {
    ReportPortError(port, kPortOutOfRange + kReportedError);
    return;
  }
  port->hwTxMask = port->hwTxExpect = port->hwRxMask = port->hwRxOnLevels = 0;
  for (const HardwareFlowOption& o : kHardwareFlowOptions) {
    if (!(options & o.option)) continue;
    if (o.clears) {
      port->hwRxOnLevels &= static_cast<uint8_t>(~o.rxOnLevels);
      port->hwTxExpect &= static_cast<uint8_t>(~o.txExpect);
    } else {
      port->hwRxMask |= o.rxMask;
      port->hwRxOnLevels |= o.rxOnLevels;
      port->hwTxMask |= o.txMask;
      port->hwTxExpect |= o.txExpect;
    }
  }
  port->hwStopLevel = stopLevel;
  port->hwResumeLevel = resumeLevel;
}

uint8_t HardwareFlowState(PortRecord* port) {
  if (port->hwRxMask == 0 && port->hwTxMask == 0) return 0;
  if (port->hwRxStopped && port->txBlocked == 1) return 4;
  if (port->txBlocked == 1) return 2;
  if (port->hwRxStopped) return 3;
  return 1;
}

void SetSoftwareFlow(PortRecord* port, bool enable, uint16_t xoffLevel, uint16_t xonLevel,
                     uint8_t options) {
  PortStatus = kPortOk;
  if (enable && (options & 0x01) &&
      (!InRange(xoffLevel, 10, port->inSize) || !InRange(xonLevel, 10, xoffLevel))) {
    ReportPortError(port, kPortOutOfRange + kReportedError);
    return;
  }
  if (port->xoffSent) {  // the other side waits for the XON we owe it
    port->xoffSent = false;
    SendDirect(port, port->xonChar);
  }
  port->xoffReceived = false;
  if (!enable) {
    port->swFlowOptions = 0;
    ReleaseHeldTransmit(port, 2);
    return;
  }
  port->swFlowOptions = options;
  port->xoffLevel = xoffLevel;
  port->xonLevel = xonLevel;
  ReleaseHeldTransmit(port, 2);
}

uint8_t SoftwareFlowState(PortRecord* port) {
  if (port->swFlowOptions == 0) return 0;
  if (port->xoffSent && port->xoffReceived) return 4;
  if (port->xoffSent) return 3;
  if (port->xoffReceived) return 2;
  return 1;
}

void SetFlowChars(PortRecord* port, uint8_t xonChar, uint8_t xoffChar, bool releaseXoff) {
  if (releaseXoff && port->xoffReceived) {
    port->xoffReceived = false;
    if (port->outCount > 0) StartTransmit(port);
  }
  if (xonChar != xoffChar) {
    port->xonChar = xonChar;
    port->xoffChar = xoffChar;
  }
}
