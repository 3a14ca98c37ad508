// The port bus, interrupt flag and vector table of the simulated PC, and the delivery of the
// interrupts the controllers let through.
#include <algorithm>
#include <array>

#include "platform/hardware.h"
#include "platform/pc/pic.h"
#include "platform/registers.h"

namespace hw {

namespace {
struct Mapping {
  uint16_t base;
  uint16_t count;
  PortDevice* device;
};
std::array<Mapping, 16> mappings{};
// For every port address, who answers there: 1 + the index of the first mapping that covers
// it, kPicRoute for the interrupt controllers (ahead of any mapping), or 0 for nobody. Rebuilt
// by MapPorts so that a port access is one look-up.
constexpr uint8_t kPicRoute = 0xFF;
constexpr uint16_t kPicPorts[4] = {pic8259::kFirstCommand, pic8259::kFirstMask, pic8259::kSecondCommand,
                                   pic8259::kSecondMask};

std::array<uint8_t, 65536> NothingMapped() {
  std::array<uint8_t, 65536> routes{};
  for (uint16_t port : kPicPorts) routes[port] = kPicRoute;
  return routes;
}
std::array<uint8_t, 65536> routeAt = NothingMapped();
std::array<InterruptHandler, 256> vectors{};
bool interruptsEnabled = true;
bool delivering = false;
// Deliveries in one call before the foreground gets to run again; what is left stays requested.
constexpr int kDeliveriesPerCall = 256;

void RebuildPortTable() {
  routeAt = NothingMapped();
  for (size_t i = 0; i < mappings.size(); ++i) {
    const Mapping& m = mappings[i];
    if (m.device == nullptr) continue;
    const uint32_t end = std::min<uint32_t>(uint32_t{m.base} + m.count, 65536);
    for (uint32_t port = m.base; port < end; ++port)
      if (routeAt[port] == 0) routeAt[port] = static_cast<uint8_t>(i + 1);
  }
}
}  // namespace

uint8_t In(uint16_t port) {
  if (port == 0x3DA) return 0x09;  // always in vertical retrace: the snow wait never waits
  const uint8_t route = routeAt[port];
  if (route == kPicRoute) return pic::Read(port);
  if (route == 0) return 0xFF;
  const Mapping& m = mappings[route - 1];
  return m.device->Read(static_cast<uint16_t>(port - m.base));
}

void Out(uint16_t port, uint8_t value) {
  const uint8_t route = routeAt[port];
  if (route == kPicRoute) {
    pic::Write(port, value);
  } else if (route != 0) {
    const Mapping& m = mappings[route - 1];
    m.device->Write(static_cast<uint16_t>(port - m.base), value);
  }
}

InterruptHandler GetVector(uint8_t vector) { return vectors[vector]; }
void SetVector(uint8_t vector, InterruptHandler handler) { vectors[vector] = handler; }

void DisableInterrupts() { interruptsEnabled = false; }
void EnableInterrupts() { interruptsEnabled = true; }
bool InterruptsEnabled() { return interruptsEnabled; }
bool DeliverInterrupts() {
  if (!interruptsEnabled || delivering) return false;
  delivering = true;
  bool ran = false;
  for (int i = 0; i < kDeliveriesPerCall; ++i) {
    std::optional<pic::Request> request = pic::Acknowledge();
    if (!request) break;
    InterruptHandler handler = vectors[request->vector];
    if (handler == nullptr) {
      pic::Dismiss(request->irq);
      continue;
    }
    interruptsEnabled = false;  // a handler runs with interrupts off, from entry to return
    handler();
    interruptsEnabled = true;
    ran = true;
  }
  delivering = false;
  return ran;
}

InterruptGuard::InterruptGuard() : wasEnabled_(interruptsEnabled) { interruptsEnabled = false; }
InterruptGuard::~InterruptGuard() { interruptsEnabled = wasEnabled_; }

void MapPorts(uint16_t base, uint16_t count, PortDevice* device) {
  for (Mapping& m : mappings)
    if (m.device != nullptr && m.base == base) m.device = nullptr;
  if (device != nullptr) {
    for (Mapping& m : mappings)
      if (m.device == nullptr) {
        m = Mapping{base, count, device};
        break;
      }
  }
  RebuildPortTable();
}

void SetIrqLine(uint8_t irq, bool raised) { pic::SetLine(irq, raised); }

}  // namespace hw
