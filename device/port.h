// The serial layer's port operations: the state of an open port (PortRecord), the table of 29
// operations a driver fills (PortDriver), the global status word (PortStatus), the open-port
// table closed at every exit (CloseAllPorts), and the operations built on the table.
#pragma once

#include <cstdint>

#include "device/ticktimer.h"
#include "platform/hardware.h"

// Status codes; a code raised through ReportPortError is stored as code + 10000.
enum PortStatusCode : uint16_t {
  kPortOk = 0,
  kPortOutOfMemory = 8,
  kPortNoEntry = 2900,
  kPortOverrun = 2901,
  kPortParity = 2902,
  kPortFraming = 2903,
  kPortBufferFull = 2921,
  kPortBufferEmpty = 2922,
  kPortTimeout = 2923,
  kPortAborted = 2926,
  kPortOutOfRange = 8901,
  kPortBadBaud = 8903,
  kPortBadArgument = 8904,
  kPortNotSupported = 8905,
  kPortNoUart = 8906,
};
constexpr uint16_t kReportedError = 10000;

extern uint16_t& PortStatus;  // in Device (device/state.h)

// PortOptions bits.
constexpr uint16_t kOptRestoreOnClose = 0x0010;
constexpr uint16_t kOptDropLinesOnClose = 0x0020;
constexpr uint16_t kOptRaiseLinesOnOpen = 0x0040;
constexpr uint16_t kOptSecondPic = 0x1000;
constexpr uint16_t kOptOpenDefault = 0x0077;

// The UART as found before open.
struct UartSavedState {
  uint8_t ier = 0;
  uint8_t mcr = 0;
  uint8_t lcr = 0;
  uint8_t divisorLow = 0;
  uint8_t divisorHigh = 0;
  uint8_t fifoState = 0;
  hw::InterruptHandler oldVector = nullptr;
};

struct PortRecord;
using PortCloseProc = void (*)(PortRecord*& port);
using PortErrorProc = void (*)(void* data, uint16_t& code);
using PortAbortFunc = bool (*)();

struct PortRecord {
  uint16_t base = 0;
  uint16_t options = 0;
  uint16_t inSize = 0;
  uint16_t inCount = 0;
  uint16_t outSize = 0;
  uint16_t outCount = 0;
  uint16_t overflowCount = 0;
  uint16_t xoffLevel = 0;
  uint16_t xonLevel = 0;
  uint16_t hwStopLevel = 0;
  uint16_t hwResumeLevel = 0;
  int32_t baud = 0;
  uint8_t* inBuf = nullptr;
  uint8_t* inHead = nullptr;
  uint8_t* inTail = nullptr;
  uint8_t* inEnd = nullptr;
  uint8_t* outBuf = nullptr;
  uint8_t* outHead = nullptr;
  uint8_t* outTail = nullptr;
  uint8_t* outEnd = nullptr;
  uint8_t comIndex = 0;
  uint8_t vector = 0;
  uint8_t irq = 0;
  uint8_t ierShadow = 0;
  uint8_t tableIndex = 0;
  uint8_t handlerIndex = 0;
  uint8_t msrShadow = 0;
  uint8_t mcrShadow = 0;
  uint8_t lsrShadow = 0;
  uint8_t lcrShadow = 0;
  uint8_t swFlowOptions = 0;
  bool xoffReceived = false;
  bool xoffSent = false;
  uint8_t xonChar = 0x11;
  uint8_t xoffChar = 0x13;
  bool txIdle = true;
  bool buffered = true;
  bool thrIntEnabled = false;
  bool isType1Uart = false;
  uint8_t parity = 0;
  uint8_t dataBits = 8;
  uint8_t stopBits = 1;
  uint8_t lastRxChar = 0;
  uint8_t txBlocked = 0;
  uint8_t hwTxExpect = 0;
  uint8_t hwTxMask = 0;
  uint8_t hwRxOnLevels = 0;
  uint8_t hwRxMask = 0;
  bool hwRxStopped = false;
  PortCloseProc closeProc = nullptr;
  PortErrorProc errorProc = nullptr;
  void* errorData = nullptr;
  PortAbortFunc abortFunc = nullptr;
  UartSavedState savedState;
};

// The 29 operation slots, in their order.
struct PortDriver {
  void (*OpenPortWithLine)(PortRecord*& port, uint8_t comIndex, int32_t baud, uint8_t parity,
                           uint8_t dataBits, uint8_t stopBits, uint16_t inSize, uint16_t outSize,
                           uint16_t options);
  void (*OpenPort)(PortRecord*& port, uint8_t comIndex, uint16_t inSize, uint16_t outSize);
  void (*ClosePort)(PortRecord*& port);
  void (*SetLine)(PortRecord* port, int32_t baud, uint8_t parity, uint8_t dataBits,
                  uint8_t stopBits);
  void (*GetLine)(PortRecord* port, int32_t& baud, uint8_t& parity, uint8_t& dataBits,
                  uint8_t& stopBits, bool fromHardware);
  void (*SetModemControl)(PortRecord* port, bool dtr, bool rts);
  void (*GetModemControl)(PortRecord* port, bool& dtr, bool& rts);
  void (*ReadChar)(PortRecord* port, uint8_t& ch);
  void (*PeekChar)(PortRecord* port, uint8_t& ch, uint16_t position);
  void (*WriteChar)(PortRecord* port, uint8_t ch);
  void (*StartTransmit)(PortRecord* port);
  bool (*CharReady)(PortRecord* port);
  bool (*TransmitReady)(PortRecord* port);
  void (*SendBreak)(PortRecord* port);
  void (*ActivatePort)(PortRecord* port, bool installHandler);
  void (*DeactivatePort)(PortRecord* port, bool restoreVector);
  void (*SaveUartState)(PortRecord* port, UartSavedState& state);
  void (*RestoreUartState)(PortRecord* port, const UartSavedState& state);
  void (*ReportPortError)(PortRecord* port, uint16_t code);
  uint8_t (*ReadLineStatus)(PortRecord* port);
  uint8_t (*ModemStatusShadow)(PortRecord* port);
  void (*SetHardwareFlow)(PortRecord* port, bool enable, uint16_t stopLevel, uint16_t resumeLevel,
                          uint16_t options);
  uint8_t (*HardwareFlowState)(PortRecord* port);
  void (*SetSoftwareFlow)(PortRecord* port, bool enable, uint16_t xoffLevel, uint16_t xonLevel,
                          uint8_t options);
  uint8_t (*SoftwareFlowState)(PortRecord* port);
  void (*SetFlowChars)(PortRecord* port, uint8_t xonChar, uint8_t xoffChar, bool releaseXoff);
  void (*BufferStatus)(PortRecord* port, uint16_t& inFree, uint16_t& outFree, uint16_t& inUsed,
                       uint16_t& outUsed);
  void (*FlushBuffers)(PortRecord* port, bool flushIn, bool flushOut);
  void (*SetPortAddress)(uint8_t comIndex, uint16_t base, uint8_t irq, uint8_t vector);
};

extern PortDriver& Driver;

// The open-port table, entries 1..36 (index 0 unused).
constexpr int kOpenPortEntries = 36;
extern PortRecord* (&OpenPorts)[kOpenPortEntries + 1];

// Start-up: every slot but ReportPortError gets the not-supported stub, the table is emptied,
// and CloseAllPorts is linked into the exit chain.
void InstallDefaultDriver();
// Exit procedure: closes every port still open, entry 1 first.
void CloseAllPorts();

void DrainOutput(PortRecord* port, uint16_t timeoutTicks);
bool DrainStep(PortRecord* port, const TickTimer& timer);  // true: stop waiting
uint16_t OutputFree(PortRecord* port);
void SetDtr(PortRecord* port, bool on);
void SetRts(PortRecord* port, bool on);
uint8_t ModemStatus(PortRecord* port, uint8_t keepMask);
bool CarrierDetect(PortRecord* port);
void ClearPortOptions(PortRecord* port, uint16_t mask);

bool AllocChecked(uint8_t*& p, uint16_t size);
bool AllocChecked(PortRecord*& p);
void FreeAndClear(uint8_t*& p, uint16_t size);
void FreeAndClear(PortRecord*& p);
bool InRange(uint16_t value, uint16_t lo, uint16_t hi);
// Bytes the door's heap holds (the port record and its buffers), for the free-memory figure.
uint32_t HeapBytesInUse();
// The heap is a 640 KB budget: an allocation that would take it past the limit fails.
// Tests lower the limit to make an open run out of memory.
constexpr uint32_t kHeapBudget = 655360;
void SetHeapLimit(uint32_t bytes);
