// A simulated PC for serial tests: 16550A models on scripted lines at chosen COM ports, the
// interrupt controllers from power-on, a fake tick count, and the driver table installed.
// Each Tick() is one new BIOS tick: the models move bytes, pending interrupts are delivered.
#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/pc/uart16550.h"
#include "tests/support/fake_line.h"

class UartRig {
 public:
  explicit UartRig(std::initializer_list<int> coms = {1});
  ~UartRig();
  UartRig(const UartRig&) = delete;
  UartRig& operator=(const UartRig&) = delete;

  FakeLine& Line(int com);
  pc::Uart16550& Model(int com);
  void Tick(int count = 1);

  static uint16_t Base(int com);
  static uint8_t Irq(int com);

 private:
  struct Port {
    int com;
    std::unique_ptr<FakeLine> line;
    std::unique_ptr<pc::Uart16550> model;
  };
  Port& Find(int com);
  std::vector<Port> ports_;
};
