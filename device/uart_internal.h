// What the UART driver's files share: register access, the port tables, the interrupt entry
// points, the transmit step and the bounded waits for the transmitter.
#pragma once

#include <cstdint>

#include "device/port.h"
#include "platform/registers.h"

namespace uart {

using namespace uart16550;

[[gnu::always_inline]] inline uint8_t In(uint16_t base, Register reg) {
  return hw::InRegister(base, reg);
}
[[gnu::always_inline]] inline void Out(uint16_t base, Register reg, uint8_t value) {
  hw::OutRegister(base, reg, value);
}
// The same on a card found once (hw::CardAt), for a run of accesses to one port.
[[gnu::always_inline]] inline uint8_t In(hw::Card card, Register reg) {
  return hw::InRegister(card, reg);
}
[[gnu::always_inline]] inline void Out(hw::Card card, Register reg, uint8_t value) {
  hw::OutRegister(card, reg, value);
}
[[gnu::always_inline]] inline uint8_t In(hw::ModelCard card, Register reg) {
  return hw::InRegister(card, reg);
}
[[gnu::always_inline]] inline void Out(hw::ModelCard card, Register reg, uint8_t value) {
  hw::OutRegister(card, reg, value);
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
constexpr int kComPorts = com_ports::kCount;
extern PortAddress (&PortTable)[kComPorts];  // in Device (device/state.h)
void ResetPortTable();
// Copies the COM3/COM4 setting of the address mode into the port tables.
void ApplyComAddressMode(uint8_t comIndex);

// Interrupt entry points 1..4.
constexpr int kEntryPoints = 4;
extern bool (&EntryPointInUse)[kEntryPoints + 1];
hw::InterruptHandler EntryPoint(int index);

// The register check and the interrupt-enable test: does a UART answer at this base?
bool UartAnswers(uint16_t base);

void SaveState(PortRecord* port, UartSavedState& state);
void WriteBackState(PortRecord* port, const UartSavedState& state);
// Puts the receive flow lines back to the levels that let the other side send.
void RaiseReceiveFlowLines(PortRecord* port);

// A ring buffer's pointer moved on by one, wrapping at the end.
template <typename T>
void Advance(T*& p, T* start, T* end) {
  if (++p == end) p = start;
}

// `card` below is the port's card (hw::CardAt(port->base)), or that card known to be a model
// (hw::ModelCard).

// Reads LSR until one of `bits` shows, at most kTransmitterWaitReads times.
template <typename Card>
[[gnu::always_inline]] inline void WaitForLineStatus(Card card, uint8_t bits) {
  if (In(card, kLsr) & bits) [[likely]]
    return;  // the first read, apart: no count to keep
  for (int i = 1; i < kTransmitterWaitReads; ++i)
    if (In(card, kLsr) & bits) return;
}
[[gnu::always_inline]] inline void WaitForLineStatus(uint16_t base, uint8_t bits) {
  WaitForLineStatus(hw::CardAt(base), bits);
}

template <typename Card>
[[gnu::always_inline]] inline void SendDirect(PortRecord* port, Card card, uint8_t ch) {
  if (port->thrIntEnabled) port->txIdle = false;
  WaitForLineStatus(card, kLsrThrEmpty);
  Out(card, kThr, ch);
}
[[gnu::always_inline]] inline void SendDirect(PortRecord* port, uint8_t ch) {
  SendDirect(port, hw::CardAt(port->base), ch);
}

// Sends the next character of the output ring when flow control lets it go (inline: it runs
// for every character sent).
template <typename Card>
[[gnu::always_inline]] inline void TransmitStep(PortRecord* port, Card card) {
  if (port->outCount == 0) return;  // nothing queued: never send from an empty ring
  if ((port->msrShadow ^ port->hwTxExpect) & port->hwTxMask) {
    port->txBlocked = 1;
    return;
  }
  if ((port->swFlowOptions & 0x02) && port->xoffReceived) {
    port->txBlocked = 2;
    return;
  }
  Out(card, kIer, kIerSending);
  port->thrIntEnabled = true;
  // The tail in a local: the byte's way to the line stores bytes the compiler cannot tell from
  // the record's, and a reload would come back the same.
  uint8_t* tail = port->outTail;
  SendDirect(port, card, *tail);
  port->txBlocked = 0;
  --port->outCount;
  Advance(tail, port->outBuf, port->outEnd);
  port->outTail = tail;
}
[[gnu::always_inline]] inline void TransmitStep(PortRecord* port) {
  TransmitStep(port, hw::CardAt(port->base));
}

}  // namespace uart
