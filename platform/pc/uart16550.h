// A 16550A UART of the simulated PC at a COM base, wired to a caller's line: receive and
// transmit FIFOs, the interrupt identification with its priorities, the divisor latch, the modem
// control lines (DTR, RTS, OUT2; no loopback), line and modem status with their change bits,
// and the scratch register. Its interrupt line is raised while an enabled cause is pending and
// OUT2 is set, and moves only when a cause comes or goes. Bytes move between the FIFOs and the
// line when the machine pumps (every tick and idle pass), when a byte is written to the
// transmitter and when the driver reads the line status while it waits for the transmitter.
// Whoever registers a model with idle::Register unregisters it before destroying it.
//
// The registers a driver touches for every byte it sends (IIR, LSR, IER, THR) are inline here,
// so the bus reaches them without a call; the others are in uart16550.cpp.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/idle.h"
#include "platform/line.h"
#include "platform/pc/machine.h"
#include "platform/pc/model_checks.h"
#include "platform/pc/pic.h"
#include "platform/registers.h"

namespace pc {

class Uart16550 final : public hw::PortDevice, public idle::Participant {
 public:
  Uart16550(line::Line& line, uint8_t irq);  // irq: 0..15
  ~Uart16550() override;
  Uart16550(const Uart16550&) = delete;
  Uart16550& operator=(const Uart16550&) = delete;

  // A register access; in a checked build the invariants are checked after it.
  uint8_t Read(uint16_t offset) override;
  void Write(uint16_t offset, uint8_t value) override;

  // The driver's next bytes while it sends, in one step: as many as the line's send window takes,
  // each as the driver's per-character loop sends it (IIR identifies the transmitter's cause,
  // LSR shows it empty, IER is written with every cause, THR takes the byte), a loop that leaves
  // every register as it found it. Takes none unless the last byte written went out and nothing
  // else is pending. Returns how many it took.
  size_t TakeRun(const uint8_t* bytes, size_t count);
  // Bytes taken by TakeRun so far: what the driver handed over instead of sending one by one.
  uint64_t BytesTakenInRuns() const { return runBytes_; }
  // The card holds its IRQ line up.
  bool IrqRaised() const { return cycle_.raised; }

  // Moves bytes between the FIFOs and the line and samples the modem lines.
  void Pump();
  // The card's IRQ jumper: the line it raises from now on (one past 15 changes nothing).
  void SetIrq(uint8_t irq);
  // The next byte taken from the line carries these line status errors (0x04 parity,
  // 0x08 framing, 0x10 break); 0x02 marks an overrun at once.
  void InjectLineError(uint8_t lsrBits);

  void Flush() override;
  void AddPollFds(std::vector<pollfd>& fds) override;
  void OnPoll(const std::vector<pollfd>& fds) override;
  // Now when the carrier moved since the modem lines were sampled; the next tick while bytes
  // sit in the receive FIFO before their time-out, or the line may hold more than the last pump
  // took at the line's pace; otherwise none.
  idle::Deadline NextDeadline() override;

 private:
  struct Received {
    uint8_t ch;
    uint8_t errors;
  };

  uint8_t ReadRegister(uint16_t offset);
  void WriteRegister(uint16_t offset, uint8_t value);
  size_t TakeRunUnchecked(const uint8_t* bytes, size_t count);
  // Checked builds: the invariants after an access (a breach stops the program), then the
  // watcher (pc::WatchUarts) sees the access.
  void Checked(const UartAccess& access);
  // `lineFollows`: the IRQ line is where the cause says (not so after Flush, which leaves it to
  // the pump that follows every flush of the idle point).
  void CheckInvariants(bool lineFollows) const;

  bool FifoOn() const { return fifoBits_ != 0; }
  size_t ReceiveCapacity() const { return FifoOn() ? 16 : 1; }
  size_t TriggerLevel() const;
  // The highest-priority pending cause, worked out from the registers; cycle_.cause holds it.
  uint8_t Identify() const;
  uint8_t LineStatus() const;
  uint8_t ReadIir();
  uint8_t ReadLsr();
  uint8_t ReadLsrMoving();  // LSR when bytes move, errors are reported or data waits
  uint8_t ReadOther(uint16_t offset);
  void WriteThr(uint8_t value);
  // The byte from the empty holding register on to the line, or kept in the shift register.
  void ToLine(uint8_t value);
  void WriteThrQueued(uint8_t value);  // THR with the transmitter busy
  void WriteIer(uint8_t value);
  void ChangeIer(uint8_t value);
  void WriteOther(uint16_t offset, uint8_t value);
  void TakeFromLine(size_t max);
  void Transmit(bool flushWhenRefused);
  // The shift register's byte, refused by the line: one flush of the line, then one more try.
  bool SentAfterFlush();
  void SampleModemLines();
  void UpdateIrq();
  // Holds this card's IRQ line up or lets it go; the line is up while any card holds it.
  void ShareIrq(bool raise) { raise ? Rise() : Fall(); }
  void Rise();
  void Fall();
  // This card's line moved: the board sees it at the next settle (Bus::unsettled).
  void Unsettle();
  // What the line did since the board last saw it, put on the board.
  void Settle();
  friend void SettleIrqLines();
  // The card jumpered to `irq`: the line's holder count and the controller input it drives.
  void Wire(uint8_t irq);
  bool ModemStatusPending() const {
    return (regs_.ier() & uart16550::kIerModemStatus) && (regs_.msr() & uart16550::kMsrDeltas);
  }
  void PopReceived();

  line::Line& line_;
  uint8_t irq_ = 0;
  int16_t* holders_ = nullptr;  // Machine.bus.raisedBy[irq_]
  pic::Input input_;
  bool counted_ = false;  // cycle_.raised as the board last saw it (among the holders)
  bool rose_ = false;     // it rose since the board last saw it

  // What makes a line status read more than a constant: bytes held by the transmitter, bytes
  // received, errors to report. Kept side by side so the driver's status reads while it sends
  // test them as one word.
  struct Activity {
    uint8_t txCount = 0;     // bytes in the transmit FIFO
    bool shiftFull = false;  // the shift register holds a byte the line refused
    uint8_t rxCount = 0;     // bytes in the receive FIFO
    uint8_t lsrErrors = 0;   // line status errors not yet read
    // The transmitter holds no byte: the holding and shift registers are empty.
    bool TransmitterEmpty() const { return (Word() & kTransmitterBytes) == 0; }
    bool None() const { return Word() == 0; }
    uint32_t Word() const {
      uint32_t word;
      std::memcpy(&word, this, sizeof word);
      return word;
    }
    // Where txCount and shiftFull are in Word().
    static constexpr uint32_t kTransmitterBytes = std::endian::native == std::endian::little
                                                      ? 0x0000FFFF
                                                      : 0xFFFF0000;
  };
  static_assert(sizeof(Activity) == 4);
  Activity activity_;

  std::array<Received, 16> rx_{};
  size_t rxHead_ = 0;
  bool rxTimeout_ = false;
  bool lineDry_ = false;
  uint32_t rxBudget_ = 0;
  uint8_t pendingErrors_ = 0;

  std::array<uint8_t, 16> tx_{};
  size_t txHead_ = 0;
  uint8_t shift_ = 0;
  uint8_t fifoBits_ = 0;  // IIR's FIFO bits: kIirFifosOn while the FIFOs are enabled

  // What a driver's every byte moves (the transmitter's cause identified and the line down; the
  // next byte written, the cause pending and the line up) and whether the registers are as a
  // sending driver has them. Kept side by side so that those two accesses, in the state they
  // expect, test and set them as one word.
  struct Cycle {
    bool threPending = false;  // the holding register emptied since IIR last identified it
    // Identify() as of the last change of what it reads: every change ends in UpdateIrq, the
    // transmitter's fast paths set it themselves, and Flush works it out again.
    uint8_t cause = uart16550::kIirNothingPending;
    bool raised = false;  // the card holds its IRQ line up
    // The divisor latch closed, every cause enabled, OUT2 set, no modem status change to
    // report: the transmitter's paths test this one flag instead of each register.
    bool sending = false;
    constexpr uint32_t Word() const { return std::bit_cast<uint32_t>(*this); }
  };
  static_assert(sizeof(Cycle) == 4);
  // While sending: a byte written (its cause pending, the line up), then identified by IIR.
  static constexpr Cycle kWritten{true, uart16550::kIirTransmitterEmpty, true, true};
  static constexpr Cycle kIdentified{false, uart16550::kIirNothingPending, false, true};
  Cycle cycle_;

  // LCR, IER, MCR and MSR, changed only through setters that say whether the registers are now
  // as a sending driver has them: what cycle_.sending holds, stored by every caller (nodiscard).
  class ControlRegisters {
   public:
    uint8_t lcr() const { return lcr_; }
    uint8_t ier() const { return ier_; }
    uint8_t mcr() const { return mcr_; }
    uint8_t msr() const { return msr_; }
    [[nodiscard]] bool SetLcr(uint8_t value) {
      lcr_ = value;
      return Sending();
    }
    [[nodiscard]] bool SetIer(uint8_t value) {
      ier_ = value;
      return Sending();
    }
    [[nodiscard]] bool SetMcr(uint8_t value) {
      mcr_ = value;
      return Sending();
    }
    [[nodiscard]] bool SetMsr(uint8_t value) {
      msr_ = value;
      return Sending();
    }
    // The divisor latch closed, every cause enabled, OUT2 set, no modem status change to report.
    bool Sending() const {
      using namespace uart16550;
      return !(lcr_ & kLcrDlab) && ier_ == kIerCauses && (mcr_ & kMcrOut2) && !(msr_ & kMsrDeltas);
    }

   private:
    uint8_t lcr_ = 0;
    uint8_t ier_ = 0;
    uint8_t mcr_ = 0;
    uint8_t msr_ = 0;
  };
  ControlRegisters regs_;
  uint8_t fcr_ = 0;
  uint8_t scratch_ = 0;
  uint16_t divisor_ = 12;
  uint64_t runBytes_ = 0;
};

// Maps a 16550A at the COM base of every port that has a line bound, on its usual IRQ, and
// lets the machine pump it. Safe to call again (ports are remapped from the bindings).
void AttachComPorts();

// The jumpers of the card at `base` (hw::WireSerialCard): it raises `irq`, which the board
// delivers at `vector`. A base without a card: nothing.
void WireSerialCard(uint16_t base, uint8_t irq, uint8_t vector);

inline size_t Uart16550::TriggerLevel() const {
  static constexpr size_t kLevels[4] = {1, 4, 8, 14};
  return kLevels[fcr_ >> uart16550::kFcrTriggerShift];
}

[[gnu::always_inline]] inline uint8_t Uart16550::Identify() const {
  using namespace uart16550;
  if ((regs_.ier() & kIerLineStatus) && (activity_.lsrErrors & kLsrLineErrors))
    return kIirLineStatus;
  if ((regs_.ier() & kIerReceived) && activity_.rxCount > 0) {
    if (!FifoOn() || activity_.rxCount >= TriggerLevel()) return kIirReceived;
    if (rxTimeout_) return kIirCharacterTimeout;
  }
  if ((regs_.ier() & kIerTransmitterEmpty) && cycle_.threPending) return kIirTransmitterEmpty;
  if (ModemStatusPending()) return kIirModemStatus;
  return kIirNothingPending;
}

inline uint8_t Uart16550::LineStatus() const {
  using namespace uart16550;
  uint8_t status = activity_.lsrErrors;
  if (activity_.rxCount > 0) status |= kLsrDataReady;
  if (activity_.txCount == 0) status |= kLsrThrEmpty;
  if (activity_.txCount == 0 && !activity_.shiftFull) status |= kLsrTxEmpty;
  if (FifoOn())
    for (size_t i = 0; i < activity_.rxCount; ++i)
      if (rx_[(rxHead_ + i) % rx_.size()].errors) status |= kLsrFifoError;
  return status;
}

// The board sees a card's line only when something could tell: the controllers' requests are
// read or acknowledged, another card's line or an input of the board moves, the card is
// rewired, the machine is reset. Between two such points only one card's line moves, so what it
// did comes down to where it ended and whether it rose: a rise is a request when no other card
// holds the line, as the controller latches rising edges. The driver's every character (its
// cause identified, the line down; the next byte written, up again) then costs two flags.
[[gnu::always_inline]] inline void Uart16550::Unsettle() {
  if (Machine.bus.unsettled != this) [[unlikely]] {
    SettleIrqLines();
    Machine.bus.unsettled = this;
  }
}

[[gnu::always_inline]] inline void Uart16550::Fall() {
  if (!cycle_.raised) return;
  cycle_.raised = false;
  Unsettle();
}

[[gnu::always_inline]] inline void Uart16550::Rise() {
  if (cycle_.raised) return;
  cycle_.raised = true;
  rose_ = true;
  Unsettle();
}

[[gnu::always_inline]] inline void Uart16550::UpdateIrq() {
  cycle_.cause = Identify();
  const bool raise = (regs_.mcr() & uart16550::kMcrOut2) &&
                     cycle_.cause != uart16550::kIirNothingPending;
  if (raise != cycle_.raised) ShareIrq(raise);
}

[[gnu::always_inline]] inline uint8_t Uart16550::ReadIir() {
  using namespace uart16550;
  // The driver's byte identified while it sends: nothing else is pending (no modem status
  // change while sending, and a higher cause would be the one shown), so the line falls.
  if (cycle_.Word() == kWritten.Word()) [[likely]] {
    cycle_ = kIdentified;
    Unsettle();
    return fifoBits_ != 0 ? kIirTransmitterEmpty | kIirFifosOn : kIirTransmitterEmpty;
  }
  const uint8_t cause = cycle_.cause;
  // Only the transmitter's cause goes away when it is identified; reading any other leaves the
  // line as it is (and nothing pending means it is already low: a cause goes away only through
  // an access that updates the line).
  if (cause != kIirTransmitterEmpty) [[unlikely]]
    return cause | fifoBits_;
  cycle_.threPending = false;
  // What can still be pending ranks below the transmitter's cause: a modem status change.
  if (!cycle_.sending && ModemStatusPending()) {
    cycle_.cause = kIirModemStatus;
    ShareIrq((regs_.mcr() & kMcrOut2) != 0);
  } else {
    cycle_.cause = kIirNothingPending;
    Fall();
  }
  // One constant or the other: where the read is inlined, the driver's tests of the value fold.
  return fifoBits_ != 0 ? kIirTransmitterEmpty | kIirFifosOn : kIirTransmitterEmpty;
}

[[gnu::always_inline]] inline uint8_t Uart16550::ReadLsr() {
  using namespace uart16550;
  // While the driver sends: nothing received, no error, nothing to move, so nothing changes.
  if (activity_.None()) [[likely]]
    return kLsrThrEmpty | kLsrTxEmpty;
  return ReadLsrMoving();
}

[[gnu::always_inline]] inline uint8_t Uart16550::ReadRegister(uint16_t offset) {
  if (offset == uart16550::kIir) return ReadIir();
  if (offset == uart16550::kLsr) return ReadLsr();
  return ReadOther(offset);
}

[[gnu::always_inline]] inline void Uart16550::WriteThr(uint8_t value) {
  using namespace uart16550;
  // The transmitter idle: the byte moves on to the shift register at once, and from there to the
  // line when the line takes it.
  if (!activity_.TransmitterEmpty()) [[unlikely]]
    return WriteThrQueued(value);
  cycle_.threPending = true;
  // Read before the byte goes into the line's buffer: the compiler cannot tell that store from
  // one to these fields and would load them again.
  const bool sending = cycle_.sending;
  ToLine(value);
  if (sending) {  // the transmitter's cause enabled and OUT2 set
    if (cycle_.cause < kIirTransmitterEmpty) cycle_.cause = kIirTransmitterEmpty;
    return Rise();
  }
  if (!(regs_.ier() & kIerTransmitterEmpty)) return UpdateIrq();
  // The transmitter's cause outranks only a modem status change (and nothing pending).
  static_assert(kIirModemStatus < kIirTransmitterEmpty &&
                kIirNothingPending < kIirTransmitterEmpty);
  if (cycle_.cause < kIirTransmitterEmpty) cycle_.cause = kIirTransmitterEmpty;
  if (regs_.mcr() & kMcrOut2) [[likely]] {  // the transmitter's cause is pending
    Rise();
  } else {
    Fall();
  }
}

[[gnu::always_inline]] inline void Uart16550::ToLine(uint8_t value) {
  if (line_.SendByte(value) != 1) [[unlikely]] {
    shift_ = value;
    activity_.shiftFull = true;
  }
}

[[gnu::always_inline]] inline void Uart16550::WriteIer(uint8_t value) {
  if ((value & uart16550::kIerCauses) == regs_.ier())
    return;  // the same causes enabled: nothing changes
  ChangeIer(value);
}

inline size_t Uart16550::TakeRunUnchecked(const uint8_t* bytes, size_t count) {
  // Sending, the last byte identified as written and gone to the line: each byte of the run
  // lowers the line (IIR) and raises it again (THR), and the board sees only that it rose.
  if (cycle_.Word() != kWritten.Word() || !activity_.None()) return 0;
  const size_t taken = line_.SendRun(bytes, count);
  if (taken == 0) return 0;
  runBytes_ += taken;
  rose_ = true;
  Unsettle();
  return taken;
}

[[gnu::always_inline]] inline void Uart16550::WriteRegister(uint16_t offset, uint8_t value) {
  using namespace uart16550;
  // While sending (the latch closed, every cause enabled): IER written with every cause again
  // changes nothing, and a byte written to the empty transmitter after IIR identified the last
  // one makes its cause pending and raises the line.
  if (offset == kIer && cycle_.sending && (value & kIerCauses) == kIerCauses) return;
  if (offset == kThr && cycle_.Word() == kIdentified.Word() && activity_.TransmitterEmpty())
      [[likely]] {
    cycle_ = kWritten;
    rose_ = true;
    Unsettle();
    return ToLine(value);
  }
  if (!(regs_.lcr() & kLcrDlab)) {
    if (offset == kThr) return WriteThr(value);
    if (offset == kIer) return WriteIer(value);
  }
  WriteOther(offset, value);
}

[[gnu::always_inline]] inline uint8_t Uart16550::Read(uint16_t offset) {
  const uint8_t value = ReadRegister(offset);
  if constexpr (kCheckModels) Checked({UartAccess::kRead, offset, value});
  return value;
}

[[gnu::always_inline]] inline void Uart16550::Write(uint16_t offset, uint8_t value) {
  WriteRegister(offset, value);
  if constexpr (kCheckModels) Checked({UartAccess::kWrite, offset, value});
}

inline size_t Uart16550::TakeRun(const uint8_t* bytes, size_t count) {
  const size_t taken = TakeRunUnchecked(bytes, count);
  if constexpr (kCheckModels) Checked({UartAccess::kRun, 0, 0, bytes, count, taken});
  return taken;
}

}  // namespace pc
