// The 16550A model and the COM ports of the simulated PC.
#include "platform/pc/uart16550.h"

#include <algorithm>
#include <cassert>
#include <memory>

#include "platform/hardware.h"
#include "platform/pc/pic.h"
#include "platform/registers.h"

namespace pc {

using namespace uart16550;

Uart16550::Uart16550(line::Line& line, uint8_t irq) : line_(line) {
  Wire(irq);
  SampleModemLines();
  cycle_.sending = regs_.SetMsr(regs_.msr() &
                                kMsrLevels);  // the lines as found at power-on are no change
}

// Dropping a raised line makes this card the unsettled one, so it must settle before it dies: that
// gives back its place in the holder count and clears the bus's pointer to it.
Uart16550::~Uart16550() {
  ShareIrq(false);
  SettleIrqLines();
}

// A level held on the old line moves to the new one: Wire puts the fall on the board, and the rise
// afterwards is a fresh edge on the new line.
void Uart16550::SetIrq(uint8_t irq) {
  if (irq == irq_ || irq >= pic8259::kIrqLines) return;
  const bool wasRaised = cycle_.raised;
  ShareIrq(false);
  Wire(irq);
  if (wasRaised) ShareIrq(true);
}

void Uart16550::Wire(uint8_t irq) {
  // Settling comes before the pointers change, because Settle adjusts the count and input they
  // refer to; afterwards it would charge the old line's movement to the new one.
  SettleIrqLines();
  irq_ = irq;
  assert(irq < pic8259::kIrqLines);
  holders_ = &Machine.bus.raisedBy[irq];
  input_ = pic::InputFor(irq);
}

void Uart16550::Settle() {
  Machine.bus.unsettled = nullptr;
  // This card's own share is left out. If it was counted, fell and rose again, a count of 1 gives
  // 1 > 1, which is false, so the rise becomes a request although level and count end unchanged.
  const bool othersHold = *holders_ > (counted_ ? 1 : 0);
  if (rose_ && !othersHold) input_.controller->requested |= input_.bit;
  rose_ = false;
  if (cycle_.raised == counted_) return;
  counted_ = cycle_.raised;
  if (cycle_.raised) {
    ++*holders_;
  } else if (*holders_ > 0) {  // a machine reset under a live card has already cleared the count
    --*holders_;
  }
  pic::SetLevel(input_, *holders_ > 0);  // the edge, if any, is latched above
}

void SettleIrqLines() {
  if (Machine.bus.unsettled != nullptr) Machine.bus.unsettled->Settle();
}

uint8_t Uart16550::ReadOther(uint16_t offset) {
  uint8_t value = 0;
  switch (offset) {
    case kRbr:
      if (regs_.lcr() & kLcrDlab) return static_cast<uint8_t>(divisor_);
      if (activity_.rxCount > 0) {
        value = rx_[rxHead_].ch;
        PopReceived();
      }
      rxTimeout_ = false;
      TakeFromLine(1);  // the next byte was already on its way in
      break;
    case kIer: return (regs_.lcr() & kLcrDlab) ? static_cast<uint8_t>(divisor_ >> 8) : regs_.ier();
    case kIir: return ReadIir();
    case kLcr: return regs_.lcr();
    case kMcr: return regs_.mcr();
    case kLsr: return ReadLsr();
    case kMsr:
      // Sampling first lets this read report the newest changes; only then are the change bits
      // cleared, so UpdateIrq can withdraw the modem status cause.
      SampleModemLines();
      value = regs_.msr();
      cycle_.sending = regs_.SetMsr(regs_.msr() & kMsrLevels);
      break;
    default: return scratch_;
  }
  UpdateIrq();
  return value;
}

void Uart16550::WriteOther(uint16_t offset, uint8_t value) {
  switch (offset) {
    case kThr:
      if (regs_.lcr() & kLcrDlab) {
        divisor_ = static_cast<uint16_t>((divisor_ & 0xFF00) | value);
        return;
      }
      return WriteThr(value);
    case kDlm:
      if (regs_.lcr() & kLcrDlab) {
        divisor_ = static_cast<uint16_t>((divisor_ & 0x00FF) | value << 8);
        return;
      }
      return WriteIer(value);
    case kFcr: {
      const bool wasOn = FifoOn();
      const bool on = (value & kFcrEnable) != 0;
      // Switching the FIFOs on or off empties both; the clear bits count only with the FIFOs
      // enabled. Zeroing a count is enough, since positions are worked out from the head.
      if (on != wasOn || (on && (value & kFcrClearReceive))) {
        activity_.rxCount = 0;
        rxTimeout_ = false;
      }
      if (on != wasOn || (on && (value & kFcrClearTransmit))) {
        activity_.txCount = 0;
        if (regs_.ier() & kIerTransmitterEmpty) cycle_.threPending = true;
      }
      fcr_ = on ? (value & kFcrKept) : 0;
      fifoBits_ = on ? kIirFifosOn : 0;
      break;
    }
    case kLcr: {
      const bool closesLatch = (regs_.lcr() & kLcrDlab) && !(value & kLcrDlab);
      cycle_.sending = regs_.SetLcr(value);
      // The speed is passed on when the latch closes, so writing the divisor's two halves sets
      // none in between. A divisor of 0 is skipped because it cannot be divided by.
      if (closesLatch && divisor_ != 0) line_.SetSpeed(kClockDivisorBase / divisor_);
      break;
    }
    case kMcr: {
      const uint8_t changed = (regs_.mcr() ^ value) & (kMcrDtr | kMcrRts);
      cycle_.sending = regs_.SetMcr(value & kMcrWritable);
      if (changed) line_.SetModemControl(regs_.mcr() & kMcrDtr, regs_.mcr() & kMcrRts);
      break;
    }
    case kScratch: scratch_ = value; return;
    default: return;  // line and modem status are read-only
  }
  UpdateIrq();
}

void Uart16550::PopReceived() {
  rxHead_ = (rxHead_ + 1) % rx_.size();
  --activity_.rxCount;
}

// Room is the least of free FIFO space, max and the remaining budget: 14 of 16 held, max 16 and
// budget 5 allow 2. An empty answer marks the line dry, and it is not asked again until the next
// Pump.
void Uart16550::TakeFromLine(size_t max) {
  if (lineDry_) return;
  size_t room = std::min<size_t>(
      {ReceiveCapacity() - std::min<size_t>(ReceiveCapacity(), activity_.rxCount), max, rxBudget_});
  uint8_t bytes[16];
  const size_t got = room == 0 ? 0 : line_.Receive(bytes, room);
  if (room > 0 && got == 0) lineDry_ = true;
  for (size_t i = 0; i < got; ++i) {
    rx_[(rxHead_ + activity_.rxCount++) % rx_.size()] = Received{bytes[i], pendingErrors_};
    activity_.lsrErrors |= pendingErrors_;
    pendingErrors_ = 0;
  }
  rxBudget_ -= static_cast<uint32_t>(got);
}

uint8_t Uart16550::ReadLsrMoving() {
  const bool wasPending = cycle_.threPending;
  Transmit(true);
  const uint8_t value = LineStatus();
  const bool errorsCleared = activity_.lsrErrors != 0;
  activity_.lsrErrors = 0;
  if (cycle_.threPending != wasPending || errorsCleared) UpdateIrq();  // a cause came or went
  return value;
}

void Uart16550::WriteThrQueued(uint8_t value) {
  // A byte written while the holding register is still full (the driver's wait for it gave up
  // because the peer stalled) queues behind it instead of replacing it.
  if (activity_.txCount < tx_.size()) {
    tx_[(txHead_ + activity_.txCount++) % tx_.size()] = value;
  } else {
    // With all 16 places taken, the newest queued byte is overwritten and the count stays at 16.
    tx_[(txHead_ + activity_.txCount - 1) % tx_.size()] = value;
  }
  cycle_.threPending = false;
  Transmit(false);
  UpdateIrq();
}

void Uart16550::ChangeIer(uint8_t value) {
  // Enabling the cause with the holding register already empty makes it pending at once, so a
  // driver can start sending from its interrupt handler.
  if (!(regs_.ier() & kIerTransmitterEmpty) && (value & kIerTransmitterEmpty) &&
      activity_.txCount == 0)
    cycle_.threPending = true;
  cycle_.sending = regs_.SetIer(value & kIerCauses);
  UpdateIrq();
}

// A refused byte stays in shift_ and is tried first next time, which keeps the order. The
// transmitter's cause becomes pending when the last FIFO byte moves to the shift register, not
// when the line takes it.
void Uart16550::Transmit(bool flushWhenRefused) {
  for (;;) {
    if (!activity_.shiftFull) {
      if (activity_.txCount == 0) return;
      shift_ = tx_[txHead_];
      txHead_ = (txHead_ + 1) % tx_.size();
      activity_.shiftFull = true;
      if (--activity_.txCount == 0) cycle_.threPending = true;
    }
    if (line_.SendByte(shift_) == 1) {
      activity_.shiftFull = false;
      continue;
    }
    if (!flushWhenRefused || !SentAfterFlush()) return;
    flushWhenRefused = false;  // one write to the peer per status read, no more
    activity_.shiftFull = false;
  }
}

bool Uart16550::SentAfterFlush() {
  line_.Flush();
  return line_.SendByte(shift_) == 1;
}

void Uart16550::SampleModemLines() {
  uint8_t lines = 0;
  if (line_.ClearToSend()) lines |= kMsrCts;
  if (line_.DataSetReady()) lines |= kMsrDsr;
  if (line_.Ring()) lines |= kMsrRing;
  if (line_.Carrier()) lines |= kMsrDcd;
  const uint8_t changed = (lines ^ regs_.msr()) & kMsrLevels;
  // Change bits already set are kept, so a CTS that drops in one sample and returns in the next
  // still shows as changed until the status is read.
  uint8_t deltas = regs_.msr() & kMsrDeltas;
  if (changed & kMsrCts) deltas |= kMsrDeltaCts;
  if (changed & kMsrDsr) deltas |= kMsrDeltaDsr;
  if ((changed & kMsrRing) && !(lines & kMsrRing)) deltas |= kMsrTrailingRing;
  if (changed & kMsrDcd) deltas |= kMsrDeltaDcd;
  cycle_.sending = regs_.SetMsr(static_cast<uint8_t>(lines | deltas));
}

void Uart16550::CheckInvariants(bool lineFollows) const {
  if (cycle_.cause != Identify())
    ModelFault("16550A", "the kept interrupt cause is not the one the registers give");
  if (cycle_.sending != regs_.Sending())
    ModelFault("16550A", "the sending flag does not follow LCR, IER, MCR and MSR");
  const bool pending = cycle_.cause != kIirNothingPending;
  if (lineFollows && cycle_.raised != ((regs_.mcr() & kMcrOut2) && pending))
    ModelFault("16550A", "the IRQ line is not up exactly while OUT2 is set and a cause is pending");
  if (activity_.txCount > tx_.size() || activity_.rxCount > ReceiveCapacity())
    ModelFault("16550A", "a FIFO holds more than it can");
  if (Machine.bus.unsettled != this && counted_ != cycle_.raised)
    ModelFault("16550A", "the board's count of the IRQ line's holders misses this card's level");
}

void Uart16550::Checked(const UartAccess& access) {
  CheckInvariants(access.kind != UartAccess::kFlush);
  if (UartWatcher watcher = UartWatcherNow()) watcher(*this, access);
}

void Uart16550::Pump() {
  // At the line's own pace: about what the set speed carries in a tick, at least a FIFO's worth.
  const uint32_t baud = kClockDivisorBase / std::max<uint16_t>(divisor_, 1);
  // At 9600 baud this gives 9600 / 182 = 52 bytes; at 2400 it would be 13, so the floor of 16
  // applies.
  rxBudget_ = std::max<uint32_t>(baud / 182, 16);
  lineDry_ = false;
  Transmit(false);
  TakeFromLine(rx_.size());
  // Whatever is still held after a pump counts as timed out, so 3 bytes under a trigger level of
  // 14 are reported too.
  if (activity_.rxCount > 0) rxTimeout_ = true;
  SampleModemLines();
  UpdateIrq();
  if constexpr (kCheckModels) Checked({UartAccess::kPump});
}

void Uart16550::InjectLineError(uint8_t lsrBits) {
  pendingErrors_ |= lsrBits & kLsrCharacterErrors;
  if (lsrBits & kLsrOverrun) activity_.lsrErrors |= kLsrOverrun;
  UpdateIrq();
  if constexpr (kCheckModels) Checked({UartAccess::kLineError, 0, lsrBits});
}

void Uart16550::Flush() {
  Transmit(false);  // the line stays as it is until the next access, but IIR shows what is pending
  cycle_.cause = Identify();
  if constexpr (kCheckModels) Checked({UartAccess::kFlush});
}
void Uart16550::AddPollFds(std::vector<pollfd>&) {}
void Uart16550::OnPoll(const std::vector<pollfd>&) { Pump(); }

idle::Deadline Uart16550::NextDeadline() {
  // A carrier lost since the lines were sampled (a write that found the peer gone) is due now.
  if (line_.Carrier() != ((regs_.msr() & kMsrDcd) != 0)) return idle::Clock::now();
  const bool timeoutToCome = activity_.rxCount > 0 && !rxTimeout_;
  // A spent budget without a dry line means receiving stopped for pace, not for lack of data.
  const bool lineMayHoldMore = rxBudget_ == 0 && !lineDry_;
  return timeoutToCome || lineMayHoldMore ? idle::AfterTicks(1) : idle::kNoDeadline;
}

namespace {
std::unique_ptr<Uart16550>* const models = Machine.comModels;
}  // namespace

void AttachComPorts() {
  for (int i = 0; i < com_ports::kCount; ++i) {
    const com_ports::Usual card = com_ports::kUsual[i];
    // The ports are detached and the model unregistered before it is destroyed, so neither keeps a
    // pointer to it. A port with no line bound stays detached.
    hw::MapPorts(card.base, kRegisterCount, nullptr);
    if (models[i]) idle::Unregister(models[i].get());
    models[i].reset();
    line::Line* bound = line::Bound(i + 1);
    if (bound == nullptr) continue;
    models[i] = std::make_unique<Uart16550>(*bound, card.irq);
    hw::MapPorts(card.base, kRegisterCount, models[i].get());
    idle::Register(models[i].get());
  }
}

void WireSerialCard(uint16_t base, uint8_t irq, uint8_t vector) {
  // SetIrq would ignore such an IRQ, but RouteIrq would still be called, so the check comes first.
  if (irq >= pic8259::kIrqLines) return;
  for (int i = 0; i < com_ports::kCount; ++i) {
    if (com_ports::kUsual[i].base != base || !models[i]) continue;
    models[i]->SetIrq(irq);
    pic::RouteIrq(irq, vector);
  }
}

}  // namespace pc

namespace hw {
void WireSerialCard(uint16_t base, uint8_t irq, uint8_t vector) {
  pc::WireSerialCard(base, irq, vector);
}
}  // namespace hw
