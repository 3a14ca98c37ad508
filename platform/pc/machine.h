// The simulated PC's mutable state in one place, the one instance pc::Machine: the port bus (who
// answers at each port address), the vector table and the interrupt flag, the IRQ lines the
// cards hold up, the two 8259s, and the 16550A models of the bound COM ports. Reset() puts the
// machine back as it powers on; it takes its COM port models off the idle point before it
// destroys them, so no participant is left dangling.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/registers.h"

namespace pc {
class Uart16550;
}

namespace hw {

using InterruptHandler = void (*)();

// For the devices of platform/pc: what answers at a range of port addresses.
class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t Read(uint16_t offset) = 0;
  virtual void Write(uint16_t offset, uint8_t value) = 0;
};

}  // namespace hw

namespace pc {

// A device mapped at `count` ports from `base`; `uart` is the same device when it is a 16550A
// model, which the bus then reaches without a virtual call.
struct Mapping {
  uint16_t base = 0;
  uint16_t count = 0;
  hw::PortDevice* device = nullptr;
  Uart16550* uart = nullptr;
};

struct Bus {
  static constexpr int kMappings = 16;
  std::array<Mapping, kMappings> mappings{};
  // For every port address, 1 + the index of the first mapping that covers it, or 0 where no
  // card answers (the board's own ports: the interrupt controllers, the CGA status port).
  // Static, so all zero at start: the program's memory holds only the pages mapping writes
  // (in the machine's initialised data, every page a read touched would count).
  static inline std::array<uint8_t, 65536> routeAt{};
  // At the base address of a 16550A model that answers at all its registers there, the model:
  // a driver's access to a register of its card is then one look-up.
  static inline std::array<Uart16550*, 65536> uartAt{};
  std::array<hw::InterruptHandler, 256> vectors{};
  bool interruptsEnabled = true;
  bool delivering = false;
  uint64_t handlersRun = 0;  // interrupt handlers run since the machine's reset
  // How many cards hold each IRQ line up: the line is the OR of the cards that share it.
  std::array<int16_t, pic8259::kIrqLines> raisedBy{};
  // The card whose IRQ line moved since the board last saw it (Uart16550::ShareIrq): its level
  // is not yet in raisedBy and the controller's inputs, nor its rising edges in the requests.
  Uart16550* unsettled = nullptr;
};

// One 8259: mask, request and in-service registers, the present level of each input, and
// whether OCW3 chose the in-service register for reads of the command port.
struct PicController {
  uint8_t mask;
  uint8_t requested = 0;
  uint8_t inService = 0;
  uint8_t lines = 0;
  bool readInService = false;
};

constexpr std::array<uint8_t, pic8259::kIrqLines> UsualRoutes() {
  std::array<uint8_t, pic8259::kIrqLines> routes{};
  for (int irq = 0; irq < pic8259::kIrqLines; ++irq) routes[irq] = pic8259::UsualVector(irq);
  return routes;
}

struct PicPair {
  PicController first{pic8259::kFirstPowerOnMask};
  PicController second{pic8259::kSecondPowerOnMask};
  // The board's routing of each IRQ line to the vector its requests are delivered at.
  std::array<uint8_t, pic8259::kIrqLines> vectorOf = UsualRoutes();
};

struct MachineState {
  Bus bus;
  PicPair pic;
  // The 16550A at the COM base of each bound port (AttachComPorts), registered at the idle point.
  std::unique_ptr<Uart16550> comModels[com_ports::kCount];

  void Reset();
};

extern MachineState Machine;

// Puts what the unsettled card's IRQ line did (Bus::unsettled) on the board, before anything
// that reads the controllers' requests or drives a line: another card, an input of the board.
void SettleIrqLines();

}  // namespace pc
