// The two cascaded 8259 interrupt controllers of the simulated PC: mask registers at 0x21 and
// 0xA1, end of interrupt written to 0x20 and 0xA0, IRQ 0..7 on vectors 8..15 and IRQ 8..15 on
// vectors 0x70..0x77 through the cascade on IRQ 2. Requests are edge-triggered (a line must
// fall and rise again to be requested anew); an IRQ in service blocks itself and every IRQ of
// lower priority until its end of interrupt.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/pc/machine.h"

namespace pic {

uint8_t Read(uint16_t port);
void Write(uint16_t port, uint8_t value);

// An IRQ input as a card is wired to it: its controller and bit (none for a line past 15).
struct Input {
  pc::PicController* controller = nullptr;
  uint8_t bit = 0;
};
inline Input InputFor(uint8_t irq) {
  if (irq >= pic8259::kIrqLines) return {};
  return {irq < 8 ? &pc::Machine.pic.first : &pc::Machine.pic.second,
          static_cast<uint8_t>(1 << (irq & 7))};
}

// An input line's level, with no request for it (whoever moves the line latches its edges).
inline void SetLevel(Input input, bool raised) {
  if (input.controller == nullptr) return;
  pc::PicController& c = *input.controller;
  if (raised) {
    c.lines |= input.bit;
  } else {
    c.lines &= static_cast<uint8_t>(~input.bit);
  }
}
// An input line's level: a rising edge is a request.
inline void SetLine(Input input, bool raised) {
  if (raised && input.controller != nullptr && !(input.controller->lines & input.bit))
    input.controller->requested |= input.bit;
  SetLevel(input, raised);
}
inline void SetLine(uint8_t irq, bool raised) { SetLine(InputFor(irq), raised); }

struct Request {
  uint8_t irq;
  uint8_t vector;
};
// The highest-priority request that may be delivered now; it is taken off the request register
// and marked in service.
std::optional<Request> Acknowledge();
// The board's routing of an IRQ line to the vector its requests are delivered at (power-on:
// 8 + irq, or 0x70 + irq - 8 on the second controller).
void RouteIrq(uint8_t irq, uint8_t vector);

// Forgets a delivered request that nobody serves (no handler at its vector).
void Dismiss(uint8_t irq);

// Power-on state: the timer, keyboard and cascade open, everything else masked, the usual
// routes.
void Reset();

uint8_t InService(bool second);
uint8_t Requested(bool second);

}  // namespace pic
