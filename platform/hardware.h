// The hardware of the simulated PC as the device layer sees it: port I/O dispatched to the
// devices mapped at their addresses (a 16550A model at each COM base with a line, the 8259
// PICs at 0x20/0x21/0xA0/0xA1, the CGA status port 0x3DA), the interrupt vector table,
// the interrupt flag, and the text video memory at segments 0xB800 and 0xB000.
//
// Interrupts are delivered only between two statements of the foreground: at each new tick, at
// the idle point and when the program ends; never on a thread, and not when a critical section
// ends (a transmitter takes time to empty: its interrupt comes when the program next waits, and
// the handler then finds a whole run to send).
//
// Port access is resolved once per port address when devices are mapped: an access to a 16550A
// model is a table look-up and the model's register code, inlined here, with no virtual call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/pc/machine.h"
#include "platform/pc/uart16550.h"
#include "platform/video.h"  // the text video memory

namespace hw {

// The board's own ports, where no card answers: the interrupt controllers and the CGA status.
uint8_t BoardIn(uint16_t port);
void BoardOut(uint16_t port, uint8_t value);

inline uint8_t In(uint16_t port) {
  const uint8_t route = pc::Machine.bus.routeAt[port];
  if (route == 0) return BoardIn(port);
  const pc::Mapping& m = pc::Machine.bus.mappings[route - 1];
  const auto offset = static_cast<uint16_t>(port - m.base);
  return m.uart != nullptr ? m.uart->Read(offset) : m.device->Read(offset);
}

inline void Out(uint16_t port, uint8_t value) {
  const uint8_t route = pc::Machine.bus.routeAt[port];
  if (route == 0) return BoardOut(port, value);
  const pc::Mapping& m = pc::Machine.bus.mappings[route - 1];
  const auto offset = static_cast<uint16_t>(port - m.base);
  if (m.uart != nullptr) {
    m.uart->Write(offset, value);
  } else {
    m.device->Write(offset, value);
  }
}

// A card's base with what answers there, found once: a driver that holds it for a stretch of
// accesses (an interrupt handler's entry) reaches a 16550A model's registers without a look-up.
// Valid while the ports stay mapped as they are.
struct Card {
  uint16_t base;
  pc::Uart16550* uart;  // the model answering at all its registers from base, or nullptr
};
inline Card CardAt(uint16_t base) { return {base, pc::Machine.bus.uartAt[base]}; }

// The same as In(card.base + reg) and Out(card.base + reg, value): where a 16550A model answers,
// the register is known where the call is inlined.
[[gnu::always_inline]] inline uint8_t InRegister(Card card, uint8_t reg) {
  if (card.uart != nullptr) [[likely]]
    return card.uart->Read(reg);
  return In(static_cast<uint16_t>(card.base + reg));
}

[[gnu::always_inline]] inline void OutRegister(Card card, uint8_t reg, uint8_t value) {
  if (card.uart != nullptr) [[likely]]
    return card.uart->Write(reg, value);
  Out(static_cast<uint16_t>(card.base + reg), value);
}

// A card found to be a 16550A model: a driver that has tested that once (a handler's entry)
// runs its stretch of accesses on it without testing it at each register.
struct ModelCard {
  pc::Uart16550& uart;
};
[[gnu::always_inline]] inline uint8_t InRegister(ModelCard card, uint8_t reg) {
  return card.uart.Read(reg);
}
[[gnu::always_inline]] inline void OutRegister(ModelCard card, uint8_t reg, uint8_t value) {
  card.uart.Write(reg, value);
}

// The same for a driver that knows only its card's base: one look-up per access.
[[gnu::always_inline]] inline uint8_t InRegister(uint16_t base, uint8_t reg) {
  return InRegister(CardAt(base), reg);
}
[[gnu::always_inline]] inline void OutRegister(uint16_t base, uint8_t reg, uint8_t value) {
  OutRegister(CardAt(base), reg, value);
}

InterruptHandler GetVector(uint8_t vector);
void SetVector(uint8_t vector, InterruptHandler handler);

inline void DisableInterrupts() { pc::Machine.bus.interruptsEnabled = false; }
inline void EnableInterrupts() { pc::Machine.bus.interruptsEnabled = true; }
inline bool InterruptsEnabled() { return pc::Machine.bus.interruptsEnabled; }
inline void SetInterruptsEnabled(bool enabled) { pc::Machine.bus.interruptsEnabled = enabled; }
// Interrupt handlers DeliverInterrupts has run since the program started.
inline uint64_t HandlersRun() { return pc::Machine.bus.handlersRun; }
// Runs the handlers of pending, unmasked interrupts when interrupts are enabled; true when it
// ran at least one.
bool DeliverInterrupts();

// A critical section: interrupts off for its lifetime, then back to their previous state.
class InterruptGuard {
 public:
  InterruptGuard() : wasEnabled_(InterruptsEnabled()) { DisableInterrupts(); }
  ~InterruptGuard() { SetInterruptsEnabled(wasEnabled_); }
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  bool wasEnabled_;
};

// The board follows the driver's configuration, as a sysop sets a card's jumpers to match
// it: the serial card at `base` raises `irq`, and that IRQ is delivered at `vector`. On a
// PC a card jumpered otherwise never interrupts; here the configuration cannot be wrong.
void WireSerialCard(uint16_t base, uint8_t irq, uint8_t vector);

// For the devices of platform/pc (PortDevice, in platform/pc/machine.h): what answers at a range
// of port addresses, and the IRQ lines. Mapping a device at a base replaces what was there.
void MapPorts(uint16_t base, uint16_t count, PortDevice* device);
void MapPorts(uint16_t base, uint16_t count, pc::Uart16550* uart);
void MapPorts(uint16_t base, uint16_t count, std::nullptr_t);  // unmaps
void SetIrqLine(uint8_t irq, bool raised);

}  // namespace hw
