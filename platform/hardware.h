// The hardware of the simulated PC as the device layer sees it: port I/O dispatched to the
// devices mapped at their addresses (a 16550A model at each COM base with a line, the 8259
// PICs at 0x20/0x21/0xA0/0xA1, the CGA status port 0x3DA), the interrupt vector table,
// the interrupt flag, and the text video memory at segments 0xB800 and 0xB000.
//
// Interrupts are delivered only between two statements of the foreground: at each new tick, at
// the idle point and when the program ends; never on a thread, and not when a critical section
// ends (a transmitter takes time to empty: its interrupt comes when the program next waits, and
// the handler then finds a whole run to send).
#pragma once

#include <cstdint>
#include <string_view>

namespace hw {

uint8_t In(uint16_t port);
void Out(uint16_t port, uint8_t value);

using InterruptHandler = void (*)();
InterruptHandler GetVector(uint8_t vector);
void SetVector(uint8_t vector, InterruptHandler handler);

void DisableInterrupts();
void EnableInterrupts();
bool InterruptsEnabled();
// Runs the handlers of pending, unmasked interrupts when interrupts are enabled; true when it
// ran at least one.
bool DeliverInterrupts();

// A critical section: interrupts off for its lifetime, then back to their previous state.
class InterruptGuard {
 public:
  InterruptGuard();
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  bool wasEnabled_;
};

// The board follows the driver's configuration, as a sysop sets a card's jumpers to match
// it: the serial card at `base` raises `irq`, and that IRQ is delivered at `vector`. On a
// PC a card jumpered otherwise never interrupts; here the configuration cannot be wrong.
void WireSerialCard(uint16_t base, uint8_t irq, uint8_t vector);

// Text video memory: a 16-bit cell (attribute * 256 + character) at segment:offset.
void WriteVideo(uint16_t segment, uint16_t offset, uint16_t cell);
// The characters as cells of one attribute from segment:offset on: one WriteVideo each.
void WriteVideoText(uint16_t segment, uint16_t offset, std::string_view chars, uint8_t attr);
uint16_t ReadVideo(uint16_t segment, uint16_t offset);

// For the devices of platform/pc: what answers at a range of port addresses, and the IRQ lines.
class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t Read(uint16_t offset) = 0;
  virtual void Write(uint16_t offset, uint8_t value) = 0;
};
void MapPorts(uint16_t base, uint16_t count, PortDevice* device);  // nullptr unmaps
void SetIrqLine(uint8_t irq, bool raised);

}  // namespace hw
