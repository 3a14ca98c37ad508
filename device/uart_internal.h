// What the UART driver's files share: register access, the port tables, the interrupt entry
// points, the transmit step and the bounded waits for the transmitter.
#pragma once

#include <cstdint>

#include "device/port.h"
#include "platform/registers.h"

namespace uart {

using namespace uart16550;

inline uint8_t In(uint16_t base, Register reg) { return hw::In(static_cast<uint16_t>(base + reg)); }
inline void Out(uint16_t base, Register reg, uint8_t value) {
  hw::Out(static_cast<uint16_t>(base + reg), value);
}

constexpr uint8_t kIerIdle = kIerReceived | kIerLineStatus | kIerModemStatus;
constexpr uint8_t kIerSending = kIerIdle | kIerTransmitterEmpty;
constexpr uint16_t kMinBufferSize = 10;
constexpr uint16_t kMaxBufferSize = 65521;
constexpr int kTransmitterWaitReads = 30000;

struct PortAddress {
  uint16_t base;
  uint8_t irq;
  uint8_t vector;
};
constexpr int kComPorts = 8;
extern PortAddress (&PortTable)[kComPorts];  // in Device (device/state.h)
void ResetPortTable();
// Copies the COM3/COM4 setting of the address mode into the port tables.
void ApplyComAddressMode(uint8_t comIndex);

// Interrupt entry points 1..4.
constexpr int kEntryPoints = 4;
extern bool (&EntryPointInUse)[kEntryPoints + 1];
hw::InterruptHandler EntryPoint(int index);

void TransmitStep(PortRecord* port);
void SendDirect(PortRecord* port, uint8_t ch);
// Reads LSR until one of `bits` shows, at most kTransmitterWaitReads times.
void WaitForLineStatus(uint16_t base, uint8_t bits);

// The register check and the interrupt-enable test: does a UART answer at this base?
bool UartAnswers(uint16_t base);

void SaveState(PortRecord* port, UartSavedState& state);
void WriteBackState(PortRecord* port, const UartSavedState& state);
// Puts the receive flow lines back to the levels that let the other side send.
void RaiseReceiveFlowLines(PortRecord* port);

}  // namespace uart
