// The UART driver for 8250/16450/16550 UARTs: the one driver of the PortDriver table. The door
// session opens its port through Driver.OpenPort and calls these operations directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "device/port.h"

void InstallUartDriver();

// What detection finds at a base address.
enum UartType : uint8_t {
  kNoUart = 0,
  kUart8250B = 1,
  kUart16450 = 2,
  kUart16550 = 3,
  kUart16550A = 4
};
const char* UartTypeName(UartType type);
// With check set, a base that fails the register check or the interrupt-enable test is kNoUart.
UartType ClassifyUart(uint16_t base, bool check);
// The names of the parity codes 0..4 as stored: "None", "Odd", "Even", "Mark", "Space".
const char* ParityName(uint8_t parity);

// Where COM3 and COM4 live: 0 the PS/2 set, 1 the standard set, 2 by the machine (the start-up
// value), other values keep the port tables as they are.
extern uint8_t& ComAddressMode;  // in Device (device/state.h)
bool IsPs2Class();

void OpenPortWithLine(PortRecord*& port, uint8_t comIndex, int32_t baud, uint8_t parity,
                      uint8_t dataBits, uint8_t stopBits, uint16_t inSize, uint16_t outSize,
                      uint16_t options);
void OpenPort(PortRecord*& port, uint8_t comIndex, uint16_t inSize, uint16_t outSize);
void ClosePort(PortRecord*& port);
void SetLine(PortRecord* port, int32_t baud, uint8_t parity, uint8_t dataBits, uint8_t stopBits);
void GetLine(PortRecord* port, int32_t& baud, uint8_t& parity, uint8_t& dataBits, uint8_t& stopBits,
             bool fromHardware);
void SetModemControl(PortRecord* port, bool dtr, bool rts);
void GetModemControl(PortRecord* port, bool& dtr, bool& rts);
void ReadChar(PortRecord* port, uint8_t& ch);
void PeekChar(PortRecord* port, uint8_t& ch, uint16_t position);
void WriteChar(PortRecord* port, uint8_t ch);
namespace uart {
void WriteCharsInAnyState(PortRecord* port, const uint8_t* from, size_t count);
}  // namespace uart
// `count` characters from `from`, queued exactly as `count` WriteChar calls one after the other
// would queue them: the same ring, status word, error reports and transmitter start. Nothing takes
// characters off the ring between those calls (the handler runs only where the machine waits), so
// once the transmitter runs, the characters that fit go into the ring in one move. Inline for
// the usual run (the transmitter running, room for all of it before the ring's end); every
// other case is uart::WriteCharsInAnyState.
inline void WriteChars(PortRecord* port, const uint8_t* from, size_t count) {
  uint8_t* const head = port->outHead;
  if (count != 0 && port->buffered && !port->txIdle &&
      count <= static_cast<size_t>(port->outSize - port->outCount) &&
      count < static_cast<size_t>(port->outEnd - head)) [[likely]] {
    PortStatus = kPortOk;
    hw::InterruptGuard guard;
    std::memcpy(head, from, count);
    port->outHead = head + count;
    port->outCount = static_cast<uint16_t>(port->outCount + count);
    return;
  }
  uart::WriteCharsInAnyState(port, from, count);
}
void StartTransmit(PortRecord* port);
bool CharReady(PortRecord* port);
bool TransmitReady(PortRecord* port);
void SendBreak(PortRecord* port);
void ActivatePort(PortRecord* port, bool installHandler);
void DeactivatePort(PortRecord* port, bool restoreVector);
void SaveUartState(PortRecord* port, UartSavedState& state);
void RestoreUartState(PortRecord* port, const UartSavedState& state);
void ReportPortError(PortRecord* port, uint16_t code);
uint8_t ReadLineStatus(PortRecord* port);
uint8_t ModemStatusShadow(PortRecord* port);
void SetHardwareFlow(PortRecord* port, bool enable, uint16_t stopLevel, uint16_t resumeLevel,
                     uint16_t options);
uint8_t HardwareFlowState(PortRecord* port);
void SetSoftwareFlow(PortRecord* port, bool enable, uint16_t xoffLevel, uint16_t xonLevel,
                     uint8_t options);
uint8_t SoftwareFlowState(PortRecord* port);
void SetFlowChars(PortRecord* port, uint8_t xonChar, uint8_t xoffChar, bool releaseXoff);
void BufferStatus(PortRecord* port, uint16_t& inFree, uint16_t& outFree, uint16_t& inUsed,
                  uint16_t& outUsed);
void FlushBuffers(PortRecord* port, bool flushIn, bool flushOut);
void SetPortAddress(uint8_t comIndex, uint16_t base, uint8_t irq, uint8_t vector);
