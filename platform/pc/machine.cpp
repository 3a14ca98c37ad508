// The simulated PC's state and its power-on reset.
#include "platform/pc/machine.h"

#include <algorithm>

#include "platform/idle.h"
#include "platform/pc/uart16550.h"

namespace pc {

// Holds the one machine and returns it to its power-on state: COM port models leave the idle point
// and the bus first, then are destroyed, then the interrupt state is cleared.
MachineState Machine;

void MachineState::Reset() {
  SettleIrqLines();
  for (std::unique_ptr<Uart16550>& model : comModels)
    if (model) idle::Unregister(model.get());
  for (Mapping& m : bus.mappings) {
    if (m.device == nullptr) continue;
    const auto end = std::min<uint32_t>(uint32_t{m.base} + m.count, bus.routeAt.size());
    std::fill(bus.routeAt.begin() + m.base, bus.routeAt.begin() + end, 0);
    bus.uartAt[m.base] = nullptr;
    m = Mapping{};
  }
  // The destructors still release their IRQ lines through raisedBy and the controllers, so they
  // run before both are overwritten.
  for (std::unique_ptr<Uart16550>& model : comModels) model.reset();
  bus.vectors = {};
  bus.interruptsEnabled = true;
  bus.delivering = false;
  bus.raisedBy = {};
  pic = PicPair{};
}

}  // namespace pc
