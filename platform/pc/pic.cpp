// The 8259 pair: mask, request and in-service registers, edge detection, priorities.
#include "platform/pc/pic.h"

#include <array>
#include <bit>

#include "platform/registers.h"

namespace pic {

using namespace pic8259;

namespace {
struct Controller {
  uint8_t mask;
  uint8_t requested;
  uint8_t inService;
  uint8_t lines;      // present level of each input
  bool readInService; // OCW3 chose the in-service register for reads of the command port
};

Controller first{kFirstPowerOnMask, 0, 0, 0, false};
Controller second{kSecondPowerOnMask, 0, 0, 0, false};

constexpr uint8_t UsualVector(int irq) {
  return static_cast<uint8_t>(irq < 8 ? kFirstVectorBase + irq : kSecondVectorBase + irq - 8);
}

std::array<uint8_t, 16> UsualRoutes() {
  std::array<uint8_t, 16> routes{};
  for (int irq = 0; irq < 16; ++irq) routes[irq] = UsualVector(irq);
  return routes;
}
std::array<uint8_t, 16> vectorOf = UsualRoutes();

Controller& ForPort(uint16_t port) { return port >= kSecondBase ? second : first; }

// The lowest-numbered bit of `bits`, or -1.
int Lowest(uint8_t bits) { return bits == 0 ? -1 : std::countr_zero(bits); }

// True when input `bit` may interrupt: no input of equal or higher priority is in service.
bool Allowed(const Controller& c, int bit) { return (c.inService & ((2 << bit) - 1)) == 0; }

void EndOfInterrupt(Controller& c, uint8_t command) {
  if ((command & kEoiKind) == kSpecificEndOfInterrupt) {
    c.inService &= static_cast<uint8_t>(~(1 << (command & kLevelBits)));
    return;
  }
  const int bit = Lowest(c.inService);
  if (bit >= 0) c.inService &= static_cast<uint8_t>(~(1 << bit));
}
}  // namespace

uint8_t Read(uint16_t port) {
  Controller& c = ForPort(port);
  if (port & kMaskPortBit) return c.mask;
  return c.readInService ? c.inService : c.requested;
}

void Write(uint16_t port, uint8_t value) {
  Controller& c = ForPort(port);
  if (port & kMaskPortBit) {
    c.mask = value;
  } else if ((value & kOcwKind) == kOcw3) {  // which register a read of the command port shows
    if (value & kOcw3ReadRegister) c.readInService = (value & kOcw3ReadInService) != 0;
  } else if ((value & kOcwKind) == kOcw2 && (value & kEndOfInterrupt)) {
    EndOfInterrupt(c, value);
  }
}

void SetLine(uint8_t irq, bool raised) {
  if (irq >= kIrqLines) return;
  Controller& c = irq < 8 ? first : second;
  const uint8_t bit = static_cast<uint8_t>(1 << (irq & 7));
  if (raised && !(c.lines & bit)) c.requested |= bit;
  c.lines = raised ? (c.lines | bit) : (c.lines & ~bit);
}

std::optional<Request> Acknowledge() {
  if (((first.requested & ~first.mask) | (second.requested & ~second.mask)) == 0) return std::nullopt;
  const int cascadeRequest = Lowest(second.requested & ~second.mask);
  const bool slaveWants = cascadeRequest >= 0 && Allowed(second, cascadeRequest);
  const uint8_t firstPending =
      static_cast<uint8_t>((first.requested | (slaveWants ? kCascadeBit : 0)) & ~first.mask);
  const int bit = Lowest(firstPending);
  if (bit < 0 || !Allowed(first, bit)) return std::nullopt;
  first.inService |= static_cast<uint8_t>(1 << bit);
  if (bit == kCascadeIrq && slaveWants) {
    second.requested &= static_cast<uint8_t>(~(1 << cascadeRequest));
    second.inService |= static_cast<uint8_t>(1 << cascadeRequest);
    return Request{static_cast<uint8_t>(8 + cascadeRequest), vectorOf[8 + cascadeRequest]};
  }
  first.requested &= static_cast<uint8_t>(~(1 << bit));
  return Request{static_cast<uint8_t>(bit), vectorOf[bit]};
}

void Dismiss(uint8_t irq) {
  if (irq >= 8) {
    second.inService &= static_cast<uint8_t>(~(1 << (irq - 8)));
    first.inService &= static_cast<uint8_t>(~kCascadeBit);
  } else {
    first.inService &= static_cast<uint8_t>(~(1 << irq));
  }
}

void RouteIrq(uint8_t irq, uint8_t vector) {
  if (irq < 16) vectorOf[irq] = vector;
}

void Reset() {
  first = Controller{kFirstPowerOnMask, 0, 0, 0, false};
  second = Controller{kSecondPowerOnMask, 0, 0, 0, false};
  vectorOf = UsualRoutes();
}

uint8_t InService(bool ofSecond) { return ofSecond ? second.inService : first.inService; }
uint8_t Requested(bool ofSecond) { return ofSecond ? second.requested : first.requested; }

}  // namespace pic
