// The 8259 pair: mask, request and in-service registers, edge detection, priorities.
#include "platform/pc/pic.h"

#include <bit>

#include "platform/pc/model_checks.h"
#include "platform/registers.h"

namespace pic {

using namespace pic8259;

namespace {
using pc::PicController;
PicController& first = pc::Machine.pic.first;
PicController& second = pc::Machine.pic.second;

PicController& ForPort(uint16_t port) { return port >= kSecondBase ? second : first; }

// The lowest-numbered bit of `bits`, or -1.
int Lowest(uint8_t bits) { return bits == 0 ? -1 : std::countr_zero(bits); }

// True when input `bit` may interrupt: no input of equal or higher priority is in service.
bool Allowed(const PicController& c, int bit) { return (c.inService & ((2 << bit) - 1)) == 0; }

// Command port writes the controllers do not model. The initialisation sequence (ICW1, then the
// ICW2..ICW4 written to the mask port after it) is not: the vector bases, the cascade on IRQ 2,
// edge triggering and the normal end of interrupt are fixed as a PC's BIOS leaves them, and an
// ICW2 would be taken for a mask. Nor are rotating priorities and setting the lowest one (OCW2
// with bit 7), OCW3's poll command and special mask mode. A checked build stops at one of them;
// otherwise the write changes nothing.
struct Unmodelled {
  uint8_t bits;   // the bits that tell the write
  uint8_t value;  // what they are in it
  const char* what;
};
constexpr Unmodelled kUnmodelled[] = {
    {kIcw1, kIcw1, "ICW1 (initialisation) written, which the model does not do"},
    {kOcwKind | kOcw2Rotate, kOcw2 | kOcw2Rotate,
     "OCW2 rotation or priority written, which the model does not do"},
    {kOcwKind | kOcw3Poll, kOcw3 | kOcw3Poll,
     "OCW3 poll command written, which the model does not do"},
    {kOcwKind | kOcw3SetSpecialMask, kOcw3 | kOcw3SetSpecialMask,
     "OCW3 special mask mode written, which the model does not do"},
};

void CheckModelled(uint8_t command) {
  for (const Unmodelled& u : kUnmodelled)
    if ((command & u.bits) == u.value) pc::ModelFault("8259", u.what);
}

// A specific command names the bit to clear. Otherwise the lowest bit in service ends, which is
// the most urgent: 0x18 becomes 0x10. With nothing in service the command changes nothing.
void EndOfInterrupt(PicController& c, uint8_t command) {
  if ((command & kEoiKind) == kSpecificEndOfInterrupt) {
    c.inService &= static_cast<uint8_t>(~(1 << (command & kLevelBits)));
    return;
  }
  const int bit = Lowest(c.inService);
  if (bit >= 0) c.inService &= static_cast<uint8_t>(~(1 << bit));
}
}  // namespace

uint8_t Read(uint16_t port) {
  pc::SettleIrqLines();
  PicController& c = ForPort(port);
  if (port & kMaskPortBit) return c.mask;
  return c.readInService ? c.inService : c.requested;
}

void Write(uint16_t port, uint8_t value) {
  PicController& c = ForPort(port);
  if constexpr (pc::kCheckModels)
    if (!(port & kMaskPortBit)) CheckModelled(value);
  if (port & kMaskPortBit) {
    c.mask = value;
  } else if ((value & kOcwKind) == kOcw3) {  // which register a read of the command port shows
    if (value & kOcw3ReadRegister) c.readInService = (value & kOcw3ReadInService) != 0;
  } else if ((value & kOcwKind) == kOcw2 && (value & kEndOfInterrupt)) {
    EndOfInterrupt(c, value);
  }
}

std::optional<Request> Acknowledge() {
  pc::SettleIrqLines();
  if (((first.requested & ~first.mask) | (second.requested & ~second.mask)) == 0)
    return std::nullopt;
  const int cascadeRequest = Lowest(second.requested & ~second.mask);
  const bool slaveWants = cascadeRequest >= 0 && Allowed(second, cascadeRequest);
  const uint8_t firstPending = static_cast<uint8_t>(
      (first.requested | (slaveWants ? kCascadeBit : 0)) & ~first.mask);
  const int bit = Lowest(firstPending);
  if (bit < 0 || !Allowed(first, bit)) return std::nullopt;
  first.inService |= static_cast<uint8_t>(1 << bit);
  if (bit == kCascadeIrq && slaveWants) {
    second.requested &= static_cast<uint8_t>(~(1 << cascadeRequest));
    second.inService |= static_cast<uint8_t>(1 << cascadeRequest);
    return Request{static_cast<uint8_t>(8 + cascadeRequest),
                   pc::Machine.pic.vectorOf[8 + cascadeRequest]};
  }
  first.requested &= static_cast<uint8_t>(~(1 << bit));
  return Request{static_cast<uint8_t>(bit), pc::Machine.pic.vectorOf[bit]};
}

void Dismiss(uint8_t irq) {
  if (irq >= 8) {
    second.inService &= static_cast<uint8_t>(~(1 << (irq - 8)));
    // Undoes the cascade bit that Acknowledge set along with the second controller's own bit.
    first.inService &= static_cast<uint8_t>(~kCascadeBit);
  } else {
    first.inService &= static_cast<uint8_t>(~(1 << irq));
  }
}

void RouteIrq(uint8_t irq, uint8_t vector) {
  if (irq < kIrqLines) pc::Machine.pic.vectorOf[irq] = vector;
}

void Reset() {
  // An edge still unsettled would otherwise be latched into the fresh registers later.
  pc::SettleIrqLines();
  pc::Machine.pic = pc::PicPair{};
}

uint8_t InService(bool ofSecond) { return ofSecond ? second.inService : first.inService; }
uint8_t Requested(bool ofSecond) {
  pc::SettleIrqLines();
  return ofSecond ? second.requested : first.requested;
}

}  // namespace pic
