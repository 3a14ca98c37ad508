// The 16550A model and the COM ports of the simulated PC.
#include "platform/pc/uart16550.h"

#include <algorithm>
#include <memory>

#include "platform/pc/pic.h"
#include "platform/registers.h"

namespace pc {

using namespace uart16550;

namespace {

// How many models hold each IRQ line up: the line is the OR of the ports that share it.
std::array<int, 16> raisedCount{};

void ShareIrq(uint8_t irq, bool& raised, bool raise) {
  if (irq > 15 || raised == raise) return;
  raised = raise;
  raisedCount[irq] += raise ? 1 : -1;
  pic::SetLine(irq, raisedCount[irq] > 0);
}
}  // namespace

inline bool Uart16550::FifoOn() const { return (fcr_ & kFcrEnable) != 0; }

Uart16550::Uart16550(line::Line* line, uint8_t irq)
    : line_(line), irq_(irq) {
  SampleModemLines();
  msr_ &= kMsrLevels;  // the lines as found at power-on are no change
}

Uart16550::~Uart16550() { ShareIrq(irq_, raised_, false); }

void Uart16550::SetIrq(uint8_t irq) {
  if (irq == irq_) return;
  const bool wasRaised = raised_;
  ShareIrq(irq_, raised_, false);
  irq_ = irq;
  if (wasRaised) ShareIrq(irq_, raised_, true);
}

size_t Uart16550::TriggerLevel() const {
  static constexpr size_t kLevels[4] = {1, 4, 8, 14};
  return kLevels[fcr_ >> kFcrTriggerShift];
}

inline uint8_t Uart16550::Identify() const {
  if ((ier_ & kIerLineStatus) && (lsrErrors_ & kLsrLineErrors)) return kIirLineStatus;
  if ((ier_ & kIerReceived) && rxCount_ > 0) {
    if (!FifoOn() || rxCount_ >= TriggerLevel()) return kIirReceived;
    if (rxTimeout_) return kIirCharacterTimeout;
  }
  if ((ier_ & kIerTransmitterEmpty) && threPending_) return kIirTransmitterEmpty;
  if ((ier_ & kIerModemStatus) && (msr_ & kMsrDeltas)) return kIirModemStatus;
  return kIirNothingPending;
}

uint8_t Uart16550::LineStatus() const {
  uint8_t status = lsrErrors_;
  if (rxCount_ > 0) status |= kLsrDataReady;
  if (txCount_ == 0) status |= kLsrThrEmpty;
  if (txCount_ == 0 && !shiftFull_) status |= kLsrTxEmpty;
  if (FifoOn())
    for (size_t i = 0; i < rxCount_; ++i)
      if (rx_[(rxHead_ + i) % rx_.size()].errors) status |= kLsrFifoError;
  return status;
}

uint8_t Uart16550::Read(uint16_t offset) {
  uint8_t value = 0;
  switch (offset) {
    case kRbr:
      if (lcr_ & kLcrDlab) return static_cast<uint8_t>(divisor_);
      if (rxCount_ > 0) {
        value = rx_[rxHead_].ch;
        PopReceived();
      }
      rxTimeout_ = false;
      TakeFromLine(1);  // the next byte was already on its way in
      break;
    case kIer:
      return (lcr_ & kLcrDlab) ? static_cast<uint8_t>(divisor_ >> 8) : ier_;
    case kIir:
      value = Identify();
      if (FifoOn()) value |= kIirFifosOn;
      // Only the transmitter's cause goes away when it is identified; reading any other leaves
      // the line as it is (and nothing pending means it is already low: a cause goes away only
      // through an access that updates the line).
      if ((value & ~kIirFifosOn) != kIirTransmitterEmpty) return value;
      threPending_ = false;
      break;
    case kLcr:
      return lcr_;
    case kMcr:
      return mcr_;
    case kLsr: {
      const bool wasPending = threPending_;
      Transmit(true);
      value = LineStatus();
      const bool errorsCleared = lsrErrors_ != 0;
      lsrErrors_ = 0;
      if (threPending_ == wasPending && !errorsCleared) return value;  // no cause came or went
      break;
    }
    case kMsr:
      SampleModemLines();
      value = msr_;
      msr_ &= kMsrLevels;
      break;
    default:
      return scratch_;
  }
  UpdateIrq();
  return value;
}

void Uart16550::Write(uint16_t offset, uint8_t value) {
  switch (offset) {
    case kThr:
      if (lcr_ & kLcrDlab) {
        divisor_ = static_cast<uint16_t>((divisor_ & 0xFF00) | value);
        return;
      }
      // A byte written while the holding register is still full (the driver's wait for it gave
      // up because the peer stalled) queues behind it instead of replacing it.
      if (txCount_ < tx_.size()) {
        tx_[(txHead_ + txCount_++) % tx_.size()] = value;
      } else {
        tx_[(txHead_ + txCount_ - 1) % tx_.size()] = value;
      }
      threPending_ = false;
      Transmit(false);
      break;
    case kDlm:
      if (lcr_ & kLcrDlab) {
        divisor_ = static_cast<uint16_t>((divisor_ & 0x00FF) | value << 8);
        return;
      }
      if ((value & kIerCauses) == ier_) return;  // the same causes enabled: nothing changes
      if (!(ier_ & kIerTransmitterEmpty) && (value & kIerTransmitterEmpty) && txCount_ == 0) threPending_ = true;
      ier_ = value & kIerCauses;
      break;
    case kFcr: {
      const bool wasOn = FifoOn();
      const bool on = (value & kFcrEnable) != 0;
      if (on != wasOn || (on && (value & kFcrClearReceive))) {
        rxCount_ = 0;
        rxTimeout_ = false;
      }
      if (on != wasOn || (on && (value & kFcrClearTransmit))) {
        txCount_ = 0;
        if (ier_ & kIerTransmitterEmpty) threPending_ = true;
      }
      fcr_ = on ? (value & kFcrKept) : 0;
      break;
    }
    case kLcr: {
      const bool closesLatch = (lcr_ & kLcrDlab) && !(value & kLcrDlab);
      lcr_ = value;
      if (closesLatch && line_ != nullptr && divisor_ != 0) line_->SetSpeed(kClockDivisorBase / divisor_);
      break;
    }
    case kMcr: {
      const uint8_t changed = (mcr_ ^ value) & (kMcrDtr | kMcrRts);
      mcr_ = value & kMcrWritable;
      if (changed && line_ != nullptr) line_->SetModemControl(mcr_ & kMcrDtr, mcr_ & kMcrRts);
      break;
    }
    case kScratch:
      scratch_ = value;
      return;
    default:
      return;  // line and modem status are read-only
  }
  UpdateIrq();
}

void Uart16550::PopReceived() {
  rxHead_ = (rxHead_ + 1) % rx_.size();
  --rxCount_;
}

void Uart16550::TakeFromLine(size_t max) {
  if (line_ == nullptr || lineDry_) return;
  size_t room = std::min<size_t>({ReceiveCapacity() - std::min(ReceiveCapacity(), rxCount_), max, rxBudget_});
  uint8_t bytes[16];
  const size_t got = room == 0 ? 0 : line_->Receive(bytes, room);
  if (room > 0 && got == 0) lineDry_ = true;
  for (size_t i = 0; i < got; ++i) {
    rx_[(rxHead_ + rxCount_++) % rx_.size()] = Received{bytes[i], pendingErrors_};
    lsrErrors_ |= pendingErrors_;
    pendingErrors_ = 0;
  }
  rxBudget_ -= static_cast<uint32_t>(got);
}

void Uart16550::Transmit(bool flushWhenRefused) {
  for (;;) {
    if (!shiftFull_) {
      if (txCount_ == 0) return;
      shift_ = tx_[txHead_];
      txHead_ = (txHead_ + 1) % tx_.size();
      shiftFull_ = true;
      if (--txCount_ == 0) threPending_ = true;
    }
    if (line_ == nullptr || line_->Send(&shift_, 1) == 1) {
      shiftFull_ = false;
      continue;
    }
    if (!flushWhenRefused) return;
    flushWhenRefused = false;  // one write to the peer per status read, no more
    line_->Flush();
    if (line_->Send(&shift_, 1) != 1) return;
    shiftFull_ = false;
  }
}

void Uart16550::SampleModemLines() {
  uint8_t lines = 0;
  if (line_ != nullptr) {
    if (line_->ClearToSend()) lines |= kMsrCts;
    if (line_->DataSetReady()) lines |= kMsrDsr;
    if (line_->Ring()) lines |= kMsrRing;
    if (line_->Carrier()) lines |= kMsrDcd;
  }
  const uint8_t changed = (lines ^ msr_) & kMsrLevels;
  uint8_t deltas = msr_ & kMsrDeltas;
  if (changed & kMsrCts) deltas |= kMsrDeltaCts;
  if (changed & kMsrDsr) deltas |= kMsrDeltaDsr;
  if ((changed & kMsrRing) && !(lines & kMsrRing)) deltas |= kMsrTrailingRing;
  if (changed & kMsrDcd) deltas |= kMsrDeltaDcd;
  msr_ = static_cast<uint8_t>(lines | deltas);
}

void Uart16550::UpdateIrq() {
  const bool raise = (mcr_ & kMcrOut2) && Identify() != kIirNothingPending;
  if (raise != raised_) ShareIrq(irq_, raised_, raise);
}

void Uart16550::Pump() {
  // At the line's own pace: about what the set speed carries in a tick, at least a FIFO's worth.
  const uint32_t baud = kClockDivisorBase / std::max<uint16_t>(divisor_, 1);
  rxBudget_ = std::max<uint32_t>(baud / 182, 16);
  lineDry_ = false;
  Transmit(false);
  TakeFromLine(rx_.size());
  if (rxCount_ > 0) rxTimeout_ = true;
  SampleModemLines();
  UpdateIrq();
}

void Uart16550::InjectLineError(uint8_t lsrBits) {
  pendingErrors_ |= lsrBits & kLsrCharacterErrors;
  if (lsrBits & kLsrOverrun) lsrErrors_ |= kLsrOverrun;
  UpdateIrq();
}

void Uart16550::Flush() { Transmit(false); }
void Uart16550::AddPollFds(std::vector<pollfd>&) {}
void Uart16550::OnPoll(const std::vector<pollfd>&) { Pump(); }

namespace {
struct ComPort {
  uint16_t base;
  uint8_t irq;
};
constexpr ComPort kComPorts[8] = {{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3},
                                  {0x4220, 3}, {0x4228, 3}, {0x5220, 3}, {0x5228, 3}};
std::unique_ptr<Uart16550> models[8];
}  // namespace

void AttachComPorts() {
  for (int i = 0; i < 8; ++i) {
    hw::MapPorts(kComPorts[i].base, kRegisterCount, nullptr);
    if (models[i]) idle::Unregister(models[i].get());
    models[i].reset();
    line::Line* bound = line::Bound(i + 1);
    if (bound == nullptr) continue;
    models[i] = std::make_unique<Uart16550>(bound, kComPorts[i].irq);
    hw::MapPorts(kComPorts[i].base, kRegisterCount, models[i].get());
    idle::Register(models[i].get());
  }
}

void WireSerialCard(uint16_t base, uint8_t irq, uint8_t vector) {
  if (irq > 15) return;
  for (int i = 0; i < 8; ++i) {
    if (kComPorts[i].base != base || !models[i]) continue;
    models[i]->SetIrq(irq);
    pic::RouteIrq(irq, vector);
  }
}

}  // namespace pc

namespace hw {
void WireSerialCard(uint16_t base, uint8_t irq, uint8_t vector) { pc::WireSerialCard(base, irq, vector); }
}  // namespace hw
