// The port bus, interrupt flag and vector table of the simulated PC, and the delivery of the
// interrupts the controllers let through.
#include <algorithm>

#include "platform/hardware.h"
#include "platform/pc/pic.h"
#include "platform/registers.h"

namespace hw {

namespace {
pc::Bus& bus = pc::Machine.bus;

constexpr uint16_t kCgaStatus = 0x3DA;
// Deliveries in one call before the foreground gets to run again; what is left stays requested.
constexpr int kDeliveriesPerCall = 256;

bool BoardPort(uint32_t port) {
  return port == kCgaStatus || port == pic8259::kFirstCommand || port == pic8259::kFirstMask ||
         port == pic8259::kSecondCommand || port == pic8259::kSecondMask;
}

uint32_t End(const pc::Mapping& m) { return std::min<uint32_t>(uint32_t{m.base} + m.count, 65536); }

// Clears the routes of every mapping, runs `change`, then routes each port to the first mapping
// that covers it; only the mapped ranges are written.
template <typename Change>
void Remap(Change change) {
  for (const pc::Mapping& m : bus.mappings) {
    if (m.device == nullptr) continue;
    for (uint32_t port = m.base; port < End(m); ++port) bus.routeAt[port] = 0;
    bus.uartAt[m.base] = nullptr;
  }
  change();
  for (size_t i = 0; i < bus.mappings.size(); ++i) {
    const pc::Mapping& m = bus.mappings[i];
    if (m.device == nullptr) continue;
    for (uint32_t port = m.base; port < End(m); ++port)
      if (bus.routeAt[port] == 0 && !BoardPort(port))
        bus.routeAt[port] = static_cast<uint8_t>(i + 1);
  }
  for (size_t i = 0; i < bus.mappings.size(); ++i) {
    const pc::Mapping& m = bus.mappings[i];
    if (m.uart == nullptr || End(m) < uint32_t{m.base} + uart16550::kRegisterCount) continue;
    bool whole = true;
    for (uint32_t port = m.base; port < uint32_t{m.base} + uart16550::kRegisterCount; ++port)
      whole = whole && bus.routeAt[port] == i + 1;
    if (whole) bus.uartAt[m.base] = m.uart;
  }
}

void Map(uint16_t base, uint16_t count, PortDevice* device, pc::Uart16550* uart) {
  Remap([&] {
    for (pc::Mapping& m : bus.mappings)
      if (m.device != nullptr && m.base == base) m = pc::Mapping{};
    if (device == nullptr) return;
    for (pc::Mapping& m : bus.mappings)
      if (m.device == nullptr) {
        m = pc::Mapping{base, count, device, uart};
        break;
      }
  });
}
}  // namespace

uint8_t BoardIn(uint16_t port) {
  if (port == kCgaStatus) return 0x09;  // always in vertical retrace: the snow wait never waits
  if (BoardPort(port)) return pic::Read(port);
  return 0xFF;
}

void BoardOut(uint16_t port, uint8_t value) {
  if (port != kCgaStatus && BoardPort(port)) pic::Write(port, value);
}

InterruptHandler GetVector(uint8_t vector) { return bus.vectors[vector]; }
void SetVector(uint8_t vector, InterruptHandler handler) { bus.vectors[vector] = handler; }

bool DeliverInterrupts() {
  if (!bus.interruptsEnabled || bus.delivering) return false;
  bus.delivering = true;
  bool ran = false;
  for (int i = 0; i < kDeliveriesPerCall; ++i) {
    std::optional<pic::Request> request = pic::Acknowledge();
    if (!request) break;
    InterruptHandler handler = bus.vectors[request->vector];
    if (handler == nullptr) {
      pic::Dismiss(request->irq);
      continue;
    }
    bus.interruptsEnabled = false;  // a handler runs with interrupts off, from entry to return
    handler();
    bus.interruptsEnabled = true;
    ++bus.handlersRun;
    ran = true;
  }
  bus.delivering = false;
  return ran;
}

void MapPorts(uint16_t base, uint16_t count, PortDevice* device) {
  Map(base, count, device, nullptr);
}
void MapPorts(uint16_t base, uint16_t count, pc::Uart16550* uart) { Map(base, count, uart, uart); }
void MapPorts(uint16_t base, uint16_t count, std::nullptr_t) { Map(base, count, nullptr, nullptr); }

void SetIrqLine(uint8_t irq, bool raised) {
  pc::SettleIrqLines();
  pic::SetLine(irq, raised);
}

}  // namespace hw
