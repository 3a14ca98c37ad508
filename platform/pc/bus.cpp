// The port bus, interrupt flag and vector table of the simulated PC, and the delivery of the
// interrupts the controllers let through.
#include <algorithm>
#include <array>

#include "platform/hardware.h"
#include "platform/pc/pic.h"

namespace hw {

namespace {
struct Mapping {
  uint16_t base;
  uint16_t count;
  PortDevice* device;
};
std::array<Mapping, 16> mappings{};
// For every port address, 1 + the index of the mapping that answers there, or 0: rebuilt by
// MapPorts so that a port access is one look-up.
std::array<uint8_t, 65536> mappingAt{};
std::array<InterruptHandler, 256> vectors{};
bool interruptsEnabled = true;
bool delivering = false;
// Deliveries in one call before the foreground gets to run again; what is left stays requested.
constexpr int kDeliveriesPerCall = 256;

bool IsPicPort(uint16_t port) { return port == 0x20 || port == 0x21 || port == 0xA0 || port == 0xA1; }

const Mapping* Find(uint16_t port) {
  const uint8_t at = mappingAt[port];
  return at == 0 ? nullptr : &mappings[at - 1];
}

// The first mapping in table order that covers a port answers it.
void RebuildPortTable() {
  mappingAt.fill(0);
  for (size_t i = 0; i < mappings.size(); ++i) {
    const Mapping& m = mappings[i];
    if (m.device == nullptr) continue;
    const uint32_t end = std::min<uint32_t>(uint32_t{m.base} + m.count, 65536);
    for (uint32_t port = m.base; port < end; ++port)
      if (mappingAt[port] == 0) mappingAt[port] = static_cast<uint8_t>(i + 1);
  }
}
}  // namespace

uint8_t In(uint16_t port) {
  if (port == 0x3DA) return 0x09;  // always in vertical retrace: the snow wait never waits
  if (IsPicPort(port)) return pic::Read(port);
  const Mapping* m = Find(port);
  return m ? m->device->Read(static_cast<uint16_t>(port - m->base)) : 0xFF;
}

void Out(uint16_t port, uint8_t value) {
  if (IsPicPort(port)) {
    pic::Write(port, value);
    return;
  }
  const Mapping* m = Find(port);
  if (m) m->device->Write(static_cast<uint16_t>(port - m->base), value);
}

InterruptHandler GetVector(uint8_t vector) { return vectors[vector]; }
void SetVector(uint8_t vector, InterruptHandler handler) { vectors[vector] = handler; }

void DisableInterrupts() { interruptsEnabled = false; }
void EnableInterrupts() {
  interruptsEnabled = true;
  DeliverInterrupts();
}
bool InterruptsEnabled() { return interruptsEnabled; }
void DeliverInterrupts() {
  if (!interruptsEnabled || delivering) return;
  delivering = true;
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
  }
  delivering = false;
}

InterruptGuard::InterruptGuard() : wasEnabled_(interruptsEnabled) { interruptsEnabled = false; }
InterruptGuard::~InterruptGuard() {
  if (wasEnabled_) EnableInterrupts();
}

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
