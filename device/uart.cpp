// The UART driver's table, open and close, line settings and modem control.
#include "device/uart.h"

#include "device/uart_internal.h"

using namespace uart;

namespace {
// Parity codes 0..4 (none, odd, even, mark, space) as LCR bits.
constexpr uint8_t kParityBits[5] = {0, kLcrParityEnable, kLcrParityEnable | kLcrEvenParity,
                                    kLcrParityEnable | kLcrStickParity,
                                    kLcrParityEnable | kLcrEvenParity | kLcrStickParity};
// Parity code from LCR bits 3..5 (kLcrParityBits after kLcrParityShift).
constexpr uint8_t kParityFromLcr[8] = {0, 1, 0, 2, 0, 3, 0, 4};

// Its address also marks a port without a handler: ReportPortError compares against it and skips
// the call.
void IgnoreError(void*, uint16_t&) {}
bool NeverAbort() { return false; }

// Gives back everything an open took: buffers, entry point, record, table entry.
void ReleasePort(PortRecord*& port) {
  // Both numbers are copied out first, because the table entry is cleared after the record holding
  // them is gone.
  const uint8_t entry = port->tableIndex;
  const uint8_t handler = port->handlerIndex;
  FreeAndClear(port->inBuf, port->inSize);
  FreeAndClear(port->outBuf, port->outSize);
  // Entry points count from 1, so a number outside 1..kEntryPoints owns nothing and is skipped.
  if (handler >= 1 && handler <= kEntryPoints) EntryPointInUse[handler] = false;
  PortRecord* record = port;
  port = nullptr;  // may be the table entry itself
  FreeAndClear(record);
  if (entry >= 1 && entry <= kOpenPortEntries) OpenPorts[entry] = nullptr;
}

// The lowest number that is free both as a table entry and as an entry point, or 0.
uint8_t FreeEntry() {
  // Slot 0 is passed over so that 0 can mean "none free". Both tables must agree, because OpenPort
  // uses the one number as tableIndex and handlerIndex.
  for (int j = 1; j <= kEntryPoints; ++j)
    if (!EntryPointInUse[j] && OpenPorts[j] == nullptr) return static_cast<uint8_t>(j);
  return 0;
}

// Needs both buffers allocated already, since the ring pointers are taken from them. The line
// settings, lcrShadow and the saved state are left alone.
void ResetRecord(PortRecord* port, uint16_t inSize, uint16_t outSize) {
  port->swFlowOptions = 0;
  port->hwRxMask = 0;
  port->hwTxMask = 0;
  port->hwRxStopped = false;
  port->xoffReceived = false;
  port->xoffSent = false;
  port->txBlocked = 0;
  port->xonChar = 0x11;
  port->xoffChar = 0x13;
  port->inSize = inSize;
  port->inCount = 0;
  port->inHead = port->inTail = port->inBuf;
  // One past the last byte: Advance wraps to inBuf on reaching it, so a ring of 10 uses offsets 0
  // to 9.
  port->inEnd = port->inBuf + inSize;
  port->outSize = outSize;
  port->outCount = 0;
  port->outHead = port->outTail = port->outBuf;
  port->outEnd = port->outBuf + outSize;
  port->overflowCount = 0;
  port->options = kOptOpenDefault;
  // With the transmitter marked idle, the first WriteChar sends its character itself; otherwise it
  // would wait in the ring for an interrupt that nothing has started.
  port->txIdle = true;
  port->buffered = true;
  port->thrIntEnabled = false;
  port->closeProc = ClosePort;
  port->errorProc = IgnoreError;
  port->errorData = nullptr;
  port->abortFunc = NeverAbort;
}

// The reads are made for their side effects and the values dropped: LSR gives up its error bits,
// MSR its change bits, RBR a waiting character, and IIR a pending transmitter interrupt.
void ClearPending(PortRecord* port) {
  In(port->base, kLsr);
  In(port->base, kMsr);
  In(port->base, kRbr);
  In(port->base, kIir);
}
}  // namespace

// Must run before the first open, as ResetPortTable fills in the addresses OpenPort reads. Running
// it again discards what SetPortAddress stored.
void InstallUartDriver() {
  Driver.OpenPortWithLine = OpenPortWithLine;
  Driver.OpenPort = OpenPort;
  Driver.ClosePort = ClosePort;
  Driver.SetLine = SetLine;
  Driver.GetLine = GetLine;
  Driver.SetModemControl = SetModemControl;
  Driver.GetModemControl = GetModemControl;
  Driver.ReadChar = ReadChar;
  Driver.PeekChar = PeekChar;
  Driver.WriteChar = WriteChar;
  Driver.StartTransmit = StartTransmit;
  Driver.CharReady = CharReady;
  Driver.TransmitReady = TransmitReady;
  Driver.SendBreak = SendBreak;
  Driver.ActivatePort = ActivatePort;
  Driver.DeactivatePort = DeactivatePort;
  Driver.SaveUartState = SaveUartState;
  Driver.RestoreUartState = RestoreUartState;
  Driver.ReportPortError = ReportPortError;
  Driver.ReadLineStatus = ReadLineStatus;
  Driver.ModemStatusShadow = ModemStatusShadow;
  Driver.SetHardwareFlow = SetHardwareFlow;
  Driver.HardwareFlowState = HardwareFlowState;
  Driver.SetSoftwareFlow = SetSoftwareFlow;
  Driver.SoftwareFlowState = SoftwareFlowState;
  Driver.SetFlowChars = SetFlowChars;
  Driver.BufferStatus = BufferStatus;
  Driver.FlushBuffers = FlushBuffers;
  Driver.SetPortAddress = SetPortAddress;
  for (bool& inUse : EntryPointInUse) inUse = false;
  ResetPortTable();
}

// The caller's pointer stays null until the last line, so after a failure it is null and
// PortStatus holds the reason. Errors go straight to PortStatus because no record with a handler
// exists yet.
void OpenPort(PortRecord*& port, uint8_t comIndex, uint16_t inSize, uint16_t outSize) {
  PortStatus = kPortOk;
  port = nullptr;
  if (!InRange(inSize, kMinBufferSize, kMaxBufferSize) ||
      !InRange(outSize, kMinBufferSize, kMaxBufferSize)) {
    PortStatus = kPortOutOfRange;
    return;
  }
  if (comIndex >= kComPorts) {
    PortStatus = kPortBadArgument;
    return;
  }
  PortRecord* record = nullptr;
  if (!AllocChecked(record)) {
    PortStatus = kPortOutOfMemory;
    return;
  }
  if (!AllocChecked(record->inBuf, inSize) || !AllocChecked(record->outBuf, outSize)) {
    FreeAndClear(record->inBuf, inSize);
    FreeAndClear(record->outBuf, outSize);
    FreeAndClear(record);
    PortStatus = kPortOutOfMemory;
    return;
  }
  // The sizes go in before the first ReleasePort below, which frees the buffers by them.
  record->inSize = inSize;
  record->outSize = outSize;
  // Comes before the table is read, because it may replace the entry for COM3 or COM4.
  ApplyComAddressMode(comIndex);
  record->base = PortTable[comIndex].base;
  record->vector = PortTable[comIndex].vector;
  record->comIndex = comIndex;
  if (!UartAnswers(record->base)) {
    ReleasePort(record);
    PortStatus = kPortNoUart;
    return;
  }
  // Taken before classification and activation touch the chip, so ClosePort can put back what was
  // there before the open.
  SaveUartState(record, record->savedState);
  const uint8_t entry = FreeEntry();
  if (entry == 0) {
    ReleasePort(record);
    PortStatus = kPortNoEntry;
    return;
  }
  EntryPointInUse[entry] = true;
  record->tableIndex = entry;
  record->handlerIndex = entry;
  OpenPorts[entry] = record;
  ResetRecord(record, inSize, outSize);
  record->isType1Uart = ClassifyUart(record->base, false) == kUart8250B;
  // The record's own fields are passed as the outputs, so this simply loads the chip's present
  // settings into the record.
  GetLine(record, record->baud, record->parity, record->dataBits, record->stopBits, true);
  record->lcrShadow = 0;
  // The two results are not used; the call is made to load mcrShadow from the chip.
  bool dtr = false, rts = false;
  GetModemControl(record, dtr, rts);
  record->irq = PortTable[comIndex].irq;
  DeactivatePort(record, false);
  ActivatePort(record, true);
  port = record;
}

void OpenPortWithLine(PortRecord*& port, uint8_t comIndex, int32_t baud, uint8_t parity,
                      uint8_t dataBits, uint8_t stopBits, uint16_t inSize, uint16_t outSize,
                      uint16_t options) {
  OpenPort(port, comIndex, inSize, outSize);
  if (PortStatus != kPortOk) return;
  SetLine(port, baud, parity, dataBits, stopBits);
  if (PortStatus != kPortOk) {
    // This path bypasses ClosePort, which sets the old vector back itself and therefore passes
    // false.
    DeactivatePort(port, true);
    ReleasePort(port);
    return;
  }
  // The caller's options replace all bits but kOptSecondPic, which keeps the value already in the
  // record whatever the caller passes.
  port->options = static_cast<uint16_t>((options & ~kOptSecondPic) |
                                        (port->options & kOptSecondPic));
  const bool raise = (options & kOptRaiseLinesOnOpen) != 0;
  Driver.SetModemControl(port, raise, raise);
}

// Closing a null port is no error. Otherwise the caller's pointer is null afterwards, through
// ReleasePort.
void ClosePort(PortRecord*& port) {
  PortStatus = kPortOk;
  if (port == nullptr) return;
  DeactivatePort(port, false);
  if (port->options & kOptRestoreOnClose) {
    WriteBackState(port, port->savedState);
  } else {
    hw::SetVector(port->vector, port->savedState.oldVector);
    // On a PC, OUT2 gates the UART's interrupt line, so clearing it disconnects the card while DTR
    // and RTS keep their levels.
    port->mcrShadow &= static_cast<uint8_t>(~kMcrOut2);
    Out(port->base, kMcr, port->mcrShadow);
  }
  // Has to follow the branch above, since both ways write MCR and would raise the lines again.
  if (port->options & kOptDropLinesOnClose) Out(port->base, kMcr, 0);
  ClearPending(port);
  ReleasePort(port);
}

// A baud of 0 changes the format and keeps the speed. Bad arguments are reported before any
// register is written.
void SetLine(PortRecord* port, int32_t baud, uint8_t parity, uint8_t dataBits, uint8_t stopBits) {
  PortStatus = kPortOk;
  // A rate above kClockDivisorBase would make the divisor 0.
  if (baud != 0 && (baud < 110 || baud > kClockDivisorBase)) {
    ReportPortError(port, kPortBadBaud + kReportedError);
    return;
  }
  if (parity > 4 || !InRange(dataBits, 5, 8) || !InRange(stopBits, 1, 2)) {
    ReportPortError(port, kPortBadArgument + kReportedError);
    return;
  }
  const uint16_t base = port->base;
  if (baud != 0) {
    const uint16_t divisor = static_cast<uint16_t>(kClockDivisorBase / baud);
    // While DLAB is set, the data and interrupt-enable addresses reach the divisor latch, so an
    // interrupt handler must not touch the chip here.
    hw::InterruptGuard guard;
    Out(base, kLcr, kLcrDlab);
    Out(base, kDll, static_cast<uint8_t>(divisor & 0xFF));
    Out(base, kDlm, static_cast<uint8_t>(divisor >> 8));
    // This still writes the old format, just to leave divisor access; the new one follows below.
    Out(base, kLcr, port->lcrShadow);
    port->baud = baud;
  }
  // Word length is coded as data bits minus 5: 8 bits, no parity and 1 stop bit give 0 | 3 | 0 =
  // 3.
  port->lcrShadow = static_cast<uint8_t>(kParityBits[parity] | (dataBits - 5) |
                                         (stopBits == 2 ? kLcrTwoStopBits : 0));
  Out(base, kLcr, port->lcrShadow);
  port->parity = parity;
  port->dataBits = dataBits;
  port->stopBits = stopBits;
  // After a speed change, old status and any received character are read away, and the shadows
  // take the fresh values.
  if (baud != 0) {
    port->lsrShadow = In(base, kLsr);
    port->msrShadow = In(base, kMsr);
    In(base, kRbr);
    In(base, kIir);
  }
}

// Without fromHardware this returns the record's last known settings and leaves the chip alone.
void GetLine(PortRecord* port, int32_t& baud, uint8_t& parity, uint8_t& dataBits, uint8_t& stopBits,
             bool fromHardware) {
  PortStatus = kPortOk;
  if (fromHardware) {
    const uint16_t base = port->base;
    hw::InterruptGuard guard;
    // Writing DLAB alone also alters the word format for a moment, so a character still going out
    // is allowed to finish first. The wait is bounded, so a stuck transmitter cannot hang the
    // call.
    WaitForLineStatus(base, kLsrTxEmpty);
    const uint8_t lcr = In(base, kLcr);
    Out(base, kLcr, kLcrDlab);
    const uint8_t low = In(base, kDll);
    const uint8_t high = In(base, kDlm);
    Out(base, kLcr, lcr);
    const uint16_t divisor = static_cast<uint16_t>(high << 8 | low);
    // A divisor of 0 is reported as the top rate, which also avoids dividing by zero.
    port->baud = divisor == 0 ? kClockDivisorBase : kClockDivisorBase / divisor;
    port->dataBits = static_cast<uint8_t>((lcr & kLcrWordLength) + 5);
    port->stopBits = (lcr & kLcrTwoStopBits) ? 2 : 1;
    // Even parity sets the enable and even bits, index 3, which the table maps to code 2. Even
    // indexes lack the enable bit and give 0.
    port->parity = kParityFromLcr[(lcr >> kLcrParityShift) & kLcrParityBits];
  }
  baud = port->baud;
  parity = port->parity;
  dataBits = port->dataBits;
  stopBits = port->stopBits;
}

// Writes the whole register: OUT2 is set on every call so interrupts keep reaching the controller,
// and bits other than DTR and RTS are cleared.
void SetModemControl(PortRecord* port, bool dtr, bool rts) {
  PortStatus = kPortOk;
  port->mcrShadow = static_cast<uint8_t>(kMcrOut2 | (dtr ? kMcrDtr : 0) | (rts ? kMcrRts : 0));
  Out(port->base, kMcr, port->mcrShadow);
}

// Reads the chip rather than the shadow, and refreshes the shadow that the flow control code
// builds on.
void GetModemControl(PortRecord* port, bool& dtr, bool& rts) {
  PortStatus = kPortOk;
  port->mcrShadow = In(port->base, kMcr);
  dtr = (port->mcrShadow & kMcrDtr) != 0;
  rts = (port->mcrShadow & kMcrRts) != 0;
}

// A zero character times the break. Once THR is empty again the zero is in the shift register; the
// break bit then holds the line until that register runs empty.
void SendBreak(PortRecord* port) {
  PortStatus = kPortOk;
  const uint16_t base = port->base;
  const uint8_t lcr = In(base, kLcr);
  hw::InterruptGuard guard;
  WaitForLineStatus(base, kLsrThrEmpty);
  Out(base, kThr, 0);
  WaitForLineStatus(base, kLsrThrEmpty);
  Out(base, kLcr, lcr | kLcrBreak);
  WaitForLineStatus(base, kLsrTxEmpty);
  Out(base, kLcr, lcr);
}

void SaveUartState(PortRecord* port, UartSavedState& state) { SaveState(port, state); }

void RestoreUartState(PortRecord* port, const UartSavedState& state) {
  WriteBackState(port, state);
  // The shadows are reloaded because the ones in the record describe the chip before the
  // write-back.
  port->lsrShadow = In(port->base, kLsr);
  port->msrShadow = In(port->base, kMsr);
  In(port->base, kRbr);
  In(port->base, kIir);
}

void ReportPortError(PortRecord* port, uint16_t code) {
  PortStatus = code;
  if (port != nullptr && port->errorProc != nullptr && port->errorProc != IgnoreError) {
    // The handler takes its code by reference; handing it a copy keeps PortStatus out of its
    // reach.
    uint16_t passed = code;
    port->errorProc(port->errorData, passed);
  }
}

// Reading LSR clears its error bits in the chip, so the shadow is where PendingReceiveError finds
// them afterwards.
uint8_t ReadLineStatus(PortRecord* port) {
  port->lsrShadow = In(port->base, kLsr);
  return port->lsrShadow;
}

// Leaves the register alone, because reading MSR would clear its change bits.
uint8_t ModemStatusShadow(PortRecord* port) { return port->msrShadow; }

// A zero leaves that field as it was. An open port is unaffected, since OpenPort copies the entry;
// for COM3 and COM4, address modes 0 to 2 overwrite it at the next open.
void SetPortAddress(uint8_t comIndex, uint16_t base, uint8_t irq, uint8_t vector) {
  PortStatus = kPortOk;
  if (comIndex >= kComPorts || irq > 15) {  // no table entry, no controller for it
    PortStatus = kPortBadArgument;
    return;
  }
  if (base != 0) PortTable[comIndex].base = base;
  if (irq != 0) PortTable[comIndex].irq = irq;
  if (vector != 0) PortTable[comIndex].vector = vector;
}
