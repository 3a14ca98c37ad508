// A plain 16550A for the uart fuzz target to hold the model against: the same registers and line
// behaviour written the simplest way, with nothing kept that can be worked out. The interrupt
// cause is found from the registers at every access, the IRQ line is OUT2 and a cause pending,
// and a run the driver hands over is sent as the per-character loop sends it, pass by pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform/line.h"

class ReferenceUart {
 public:
  explicit ReferenceUart(line::Line& line);

  uint8_t Read(uint16_t offset);
  void Write(uint16_t offset, uint8_t value);
  // `count` bytes as that many passes of the driver's loop over the transmitter's cause; false
  // when a pass would not have found the transmitter's cause and an empty holding register.
  bool SendAsTheLoopDoes(const uint8_t* bytes, size_t count);
  void Pump();
  void Flush();
  void InjectLineError(uint8_t lsrBits);

  // The IRQ line as the registers give it.
  bool IrqLine() const;

 private:
  struct Received {
    uint8_t ch;
    uint8_t errors;
  };
  bool FifoOn() const { return (fcr_ & 0x01) != 0; }
  size_t Capacity() const { return FifoOn() ? 16 : 1; }
  uint8_t Identify() const;
  uint8_t LineStatus() const;
  void Transmit(bool flushWhenRefused);
  void TakeFromLine(size_t max);
  void SampleModemLines();

  line::Line& line_;
  std::deque<Received> rx_;
  std::deque<uint8_t> tx_;
  bool shiftFull_ = false;
  uint8_t shift_ = 0;
  bool threPending_ = false;
  bool rxTimeout_ = false;
  bool lineDry_ = false;
  uint32_t rxBudget_ = 0;
  uint8_t pendingErrors_ = 0;
  uint8_t lsrErrors_ = 0;
  uint8_t ier_ = 0, fcr_ = 0, lcr_ = 0, mcr_ = 0, msr_ = 0, scratch_ = 0;
  uint16_t divisor_ = 12;
};
