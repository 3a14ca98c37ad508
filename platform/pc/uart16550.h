// A 16550A UART of the simulated PC at a COM base, wired to a caller's line: receive and
// transmit FIFOs, the interrupt identification with its priorities, the divisor latch, the modem
// control lines (DTR, RTS, OUT2; no loopback), line and modem status with their change bits,
// and the scratch register. Its interrupt line is raised while an enabled cause is pending and
// OUT2 is set. Bytes move between the FIFOs and the line when the machine pumps (every tick and
// idle pass), when a byte is written to the transmitter and when the driver reads the line
// status while it waits for the transmitter. Whoever registers a model with idle::Register
// unregisters it before destroying it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/hardware.h"
#include "platform/idle.h"
#include "platform/line.h"

namespace pc {

class Uart16550 : public hw::PortDevice, public idle::Participant {
 public:
  Uart16550(line::Line* line, uint8_t irq);
  ~Uart16550() override;
  Uart16550(const Uart16550&) = delete;
  Uart16550& operator=(const Uart16550&) = delete;

  uint8_t Read(uint16_t offset) override;
  void Write(uint16_t offset, uint8_t value) override;

  // Moves bytes between the FIFOs and the line and samples the modem lines.
  void Pump();
  // The card's IRQ jumper: the line it raises from now on.
  void SetIrq(uint8_t irq);
  // The next byte taken from the line carries these line status errors (0x04 parity,
  // 0x08 framing, 0x10 break); 0x02 marks an overrun at once.
  void InjectLineError(uint8_t lsrBits);

  void Flush() override;
  void AddPollFds(std::vector<pollfd>& fds) override;
  void OnPoll(const std::vector<pollfd>& fds) override;

 private:
  struct Received {
    uint8_t ch;
    uint8_t errors;
  };

  bool FifoOn() const;
  size_t ReceiveCapacity() const { return FifoOn() ? 16 : 1; }
  size_t TriggerLevel() const;
  uint8_t Identify() const;
  uint8_t LineStatus() const;
  void TakeFromLine(size_t max);
  void Transmit(bool flushWhenRefused);
  void SampleModemLines();
  void UpdateIrq();
  void PopReceived();

  line::Line* line_;
  uint8_t irq_;
  bool raised_ = false;

  std::array<Received, 16> rx_{};
  size_t rxHead_ = 0;
  size_t rxCount_ = 0;
  bool rxTimeout_ = false;
  bool lineDry_ = false;
  uint32_t rxBudget_ = 0;
  uint8_t pendingErrors_ = 0;

  std::array<uint8_t, 16> tx_{};
  size_t txHead_ = 0;
  size_t txCount_ = 0;
  bool shiftFull_ = false;
  uint8_t shift_ = 0;
  bool threPending_ = false;

  uint8_t ier_ = 0;
  uint8_t fcr_ = 0;
  uint8_t lcr_ = 0;
  uint8_t mcr_ = 0;
  uint8_t lsrErrors_ = 0;
  uint8_t msr_ = 0;
  uint8_t scratch_ = 0;
  uint16_t divisor_ = 12;
};

// Maps a 16550A at the COM base of every port that has a line bound, on its usual IRQ, and
// lets the machine pump it. Safe to call again (ports are remapped from the bindings).
void AttachComPorts();

// The jumpers of the card at `base` (hw::WireSerialCard): it raises `irq`, which the board
// delivers at `vector`. A base without a card: nothing.
void WireSerialCard(uint16_t base, uint8_t irq, uint8_t vector);

}  // namespace pc
