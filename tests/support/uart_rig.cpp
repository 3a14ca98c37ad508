// The serial test rig.
#include "tests/support/uart_rig.h"

#include <stdexcept>

#include "device/port.h"
#include "device/state.h"
#include "device/uart.h"
#include "platform/bios.h"
#include "platform/idle.h"
#include "platform/pc/machine.h"
#include "platform/runtime.h"
#include "tests/support/fake_clock.h"

// Builds the simulated machine on global state: the constructor resets it and installs the
// drivers, then gives each requested COM port a scripted line and a model, which Find looks up
// again. Tick moves the fake clock and pumps the BIOS. The destructor closes the ports and unhooks
// the models before it frees them.
uint16_t UartRig::Base(int com) { return com_ports::kUsual[com - 1].base; }
uint8_t UartRig::Irq(int com) { return com_ports::kUsual[com - 1].irq; }

UartRig::UartRig(std::initializer_list<int> coms) {
  pc::Machine.Reset();
  bios::Reset();
  fake_clock::Set(1000);
  bios::PumpAndReadTicks();  // the BIOS has seen this tick: the first Tick() is a new one
  fake_clock::AdvanceOnIdle();
  bios::SetTickHook(idle::PumpAndDeliver);
  runtime::Reset();
  Device.Reset();
  InstallDefaultDriver();
  InstallUartDriver();
  for (int com : coms) {
    // Line and model live on the heap, so moving the Port into the vector keeps the addresses
    // given to MapPorts and Register valid.
    Port port{com, std::make_unique<FakeLine>(), nullptr};
    port.model = std::make_unique<pc::Uart16550>(*port.line, Irq(com));
    hw::MapPorts(Base(com), 8, port.model.get());
    idle::Register(port.model.get());
    ports_.push_back(std::move(port));
  }
}

UartRig::~UartRig() {
  CloseAllPorts();
  runtime::Reset();
  for (Port& port : ports_) {
    hw::MapPorts(Base(port.com), 8, nullptr);
    idle::Unregister(port.model.get());
  }
  ports_.clear();
  fake_clock::Reset();
  Device.Reset();
}

UartRig::Port& UartRig::Find(int com) {
  for (Port& port : ports_)
    if (port.com == com) return port;
  throw std::out_of_range("no model at that COM port");
}

FakeLine& UartRig::Line(int com) { return *Find(com).line; }
pc::Uart16550& UartRig::Model(int com) { return *Find(com).model; }

void UartRig::Tick(int count) {
  for (int i = 0; i < count; ++i) {
    // Wraps at midnight: after kTicksPerDay - 1 comes 0.
    fake_clock::Set((fake_clock::Now() + 1) % bios::kTicksPerDay);
    bios::PumpAndReadTicks();
  }
}
