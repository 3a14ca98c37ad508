// The port operations built on the driver table, the default driver, the open-port table and
// its exit procedure, and the heap helpers.
#include "device/port.h"

#include <new>
#include <type_traits>

#include "device/state.h"
#include "platform/idle.h"
#include "platform/registers.h"
#include "platform/runtime.h"

namespace {

// Fills a slot with the stub of an operation the installed driver does not support.
template <typename R, typename... A>
void NotSupported(R (*&slot)(A...)) {
  // The lambda captures nothing, so it converts to the plain function pointer the slot holds, with
  // its signature deduced from the slot. The stub leaves reference arguments untouched and returns
  // a zero or false value.
  slot = [](A...) -> R {
    PortStatus = kPortNotSupported;
    if constexpr (!std::is_void_v<R>) return R{};
  };
}

// Stores or hands on the code as given, so callers add kReportedError themselves. The null test
// matters because InstallDefaultDriver puts no stub in ReportPortError.
void Report(PortRecord* port, uint16_t code) {
  if (Driver.ReportPortError != nullptr) {
    Driver.ReportPortError(port, code);
  } else {
    PortStatus = code;
  }
}

// Counts the bytes before they are allocated, so a caller whose allocation then fails must
// subtract them again. Reaching the limit exactly is allowed: with 655000 in use of 655360, a
// request for 360 passes and 361 fails, leaving the count unchanged.
bool Reserve(uint32_t size) {
  if (Device.heapInUse + size > Device.heapLimit) return false;
  Device.heapInUse += size;
  return true;
}
}  // namespace

void InstallDefaultDriver() {
  NotSupported(Driver.OpenPortWithLine);
  NotSupported(Driver.OpenPort);
  NotSupported(Driver.ClosePort);
  NotSupported(Driver.SetLine);
  NotSupported(Driver.GetLine);
  NotSupported(Driver.SetModemControl);
  NotSupported(Driver.GetModemControl);
  NotSupported(Driver.ReadChar);
  NotSupported(Driver.PeekChar);
  NotSupported(Driver.WriteChar);
  NotSupported(Driver.StartTransmit);
  NotSupported(Driver.CharReady);
  NotSupported(Driver.TransmitReady);
  NotSupported(Driver.SendBreak);
  NotSupported(Driver.ActivatePort);
  NotSupported(Driver.DeactivatePort);
  NotSupported(Driver.SaveUartState);
  NotSupported(Driver.RestoreUartState);
  NotSupported(Driver.ReadLineStatus);
  NotSupported(Driver.ModemStatusShadow);
  NotSupported(Driver.SetHardwareFlow);
  NotSupported(Driver.HardwareFlowState);
  NotSupported(Driver.SetSoftwareFlow);
  NotSupported(Driver.SoftwareFlowState);
  NotSupported(Driver.SetFlowChars);
  NotSupported(Driver.BufferStatus);
  NotSupported(Driver.FlushBuffers);
  NotSupported(Driver.SetPortAddress);
  for (PortRecord*& entry : OpenPorts) entry = nullptr;
  if (runtime::ExitProc != CloseAllPorts) {  // a second start-up must not make a loop
    Device.previousExitProc = runtime::ExitProc;
    runtime::ExitProc = CloseAllPorts;
  }
}

void CloseAllPorts() {
  // Unlinked before any port is closed, so the exit chain already names the previous procedure
  // while the close procedures run.
  runtime::ExitProc = Device.previousExitProc;
  // Each close procedure receives the table entry itself by reference and so can clear it. It is
  // called without a null test, so a record in the table must have closeProc set.
  for (int i = 1; i <= kOpenPortEntries; ++i)
    if (OpenPorts[i] != nullptr) OpenPorts[i]->closeProc(OpenPorts[i]);
}

void DrainOutput(PortRecord* port, uint16_t timeoutTicks) {
  PortStatus = kPortOk;
  TickTimer timer;
  TimerStart(timer, timeoutTicks);
  while (PortStatus == kPortOk && port->outCount != 0 && !DrainStep(port, timer))
    idle::Idle(TimerTicksLeft(timer));
  // The remainder strips an already added 10000, so 2923 and 12923 both give 2923 and are reported
  // as 12923. Other statuses stay in PortStatus unreported.
  const uint16_t kind = PortStatus % kReportedError;
  if (kind == kPortTimeout || kind == kPortAborted) Report(port, kind + kReportedError);
}

// The timer is tested first, so an expired wait counts as a timeout even if the abort function
// would also return true.
bool DrainStep(PortRecord* port, const TickTimer& timer) {
  if (TimerExpired(timer)) {
    PortStatus = kPortTimeout;
    return true;
  }
  if (port->abortFunc != nullptr && port->abortFunc()) {
    PortStatus = kPortAborted;
    return true;
  }
  return false;
}

uint16_t OutputFree(PortRecord* port) {
  // Zeroed because the not-supported stub writes none of them; the result is then 0.
  uint16_t inFree = 0, outFree = 0, inUsed = 0, outUsed = 0;
  Driver.BufferStatus(port, inFree, outFree, inUsed, outUsed);
  return outFree;
}

void SetDtr(PortRecord* port, bool on) {
  // The driver call sets both lines at once, so RTS is passed back as the shadow has it.
  Driver.SetModemControl(port, on, (port->mcrShadow & uart16550::kMcrRts) != 0);
}

void SetRts(PortRecord* port, bool on) {
  Driver.SetModemControl(port, (port->mcrShadow & uart16550::kMcrDtr) != 0, on);
}

// The mask trims only the stored shadow, never the result: status 0xB1 with mask 0xF0 returns 0xB1
// and leaves 0xB0.
uint8_t ModemStatus(PortRecord* port, uint8_t keepMask) {
  uint8_t status = 0;
  {
    hw::InterruptGuard guard;
    status = Driver.ModemStatusShadow(port);
    port->msrShadow = status;
  }
  {
    hw::InterruptGuard guard;
    port->msrShadow &= keepMask;
  }
  return status;
}

bool CarrierDetect(PortRecord* port) { return (ModemStatus(port, 0xFF) & uart16550::kMsrDcd) != 0; }

void ClearPortOptions(PortRecord* port, uint16_t mask) {
  // kOptSecondPic survives any mask: options 0x1077 with mask 0x1010 become 0x1067.
  port->options &= static_cast<uint16_t>(~(mask & ~kOptSecondPic));
}

bool AllocChecked(uint8_t*& p, uint16_t size) {
  p = nullptr;
  if (!Reserve(size)) return false;
  p = new (std::nothrow) uint8_t[size];
  if (p == nullptr) Device.heapInUse -= size;
  return p != nullptr;
}

bool AllocChecked(PortRecord*& p) {
  p = nullptr;
  if (!Reserve(sizeof(PortRecord))) return false;
  p = new (std::nothrow) PortRecord{};
  if (p == nullptr) Device.heapInUse -= sizeof(PortRecord);
  return p != nullptr;
}

// The size must equal the one allocated, or heapInUse drifts from what is really held.
void FreeAndClear(uint8_t*& p, uint16_t size) {
  if (p == nullptr) return;
  delete[] p;
  Device.heapInUse -= size;
  p = nullptr;
}

void FreeAndClear(PortRecord*& p) {
  if (p == nullptr) return;
  delete p;
  Device.heapInUse -= sizeof(PortRecord);
  p = nullptr;
}

bool InRange(uint16_t value, uint16_t lo, uint16_t hi) { return lo <= value && value <= hi; }

uint32_t HeapBytesInUse() { return Device.heapInUse; }

// Frees nothing; a limit below current use only makes new reservations fail.
void SetHeapLimit(uint32_t bytes) { Device.heapLimit = bytes; }
