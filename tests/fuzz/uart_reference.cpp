// The plain 16550A of the uart fuzz target.
#include "tests/fuzz/uart_reference.h"

#include <algorithm>

#include "platform/registers.h"

using namespace uart16550;

// Works out 16550A register behaviour from two queues, one byte in the shift register and a few
// latched flags. Register accesses change that state at once, and the interrupt cause is derived
// from it on demand. Transmit sends bytes out until the line refuses one. TakeFromLine brings
// bytes in within a budget that Pump renews, so nothing is received before the first Pump.
ReferenceUart::ReferenceUart(line::Line& line) : line_(line) {
  SampleModemLines();
  // The levels found at construction are the starting point, so the deltas they raised against
  // zero are dropped.
  msr_ &= kMsrLevels;
}

// The first enabled cause in this order wins. With a trigger of 8, seven waiting bytes give no
// received cause until Pump has set rxTimeout_; with the FIFO off one byte is enough.
uint8_t ReferenceUart::Identify() const {
  static constexpr size_t kTriggers[4] = {1, 4, 8, 14};
  if ((ier_ & kIerLineStatus) && (lsrErrors_ & kLsrLineErrors)) return kIirLineStatus;
  if ((ier_ & kIerReceived) && !rx_.empty()) {
    if (!FifoOn() || rx_.size() >= kTriggers[fcr_ >> kFcrTriggerShift]) return kIirReceived;
    if (rxTimeout_) return kIirCharacterTimeout;
  }
  if ((ier_ & kIerTransmitterEmpty) && threPending_) return kIirTransmitterEmpty;
  if ((ier_ & kIerModemStatus) && (msr_ & kMsrDeltas)) return kIirModemStatus;
  return kIirNothingPending;
}

bool ReferenceUart::IrqLine() const {
  return (mcr_ & kMcrOut2) && Identify() != kIirNothingPending;
}

uint8_t ReferenceUart::LineStatus() const {
  uint8_t status = lsrErrors_;
  if (!rx_.empty()) status |= kLsrDataReady;
  if (tx_.empty()) status |= kLsrThrEmpty;
  if (tx_.empty() && !shiftFull_) status |= kLsrTxEmpty;
  if (FifoOn())
    for (const Received& r : rx_)
      if (r.errors) status |= kLsrFifoError;
  return status;
}

// Moves bytes from tx_ through shift_ until both are empty or the line refuses one. A refused byte
// stays in shift_, which keeps the order. flushWhenRefused allows one flush and retry per call.
void ReferenceUart::Transmit(bool flushWhenRefused) {
  for (;;) {
    if (!shiftFull_) {
      if (tx_.empty()) return;
      shift_ = tx_.front();
      tx_.pop_front();
      shiftFull_ = true;
      if (tx_.empty()) threPending_ = true;
    }
    if (line_.SendByte(shift_) == 1) {
      shiftFull_ = false;
      continue;
    }
    if (!flushWhenRefused) return;
    line_.Flush();
    if (line_.SendByte(shift_) != 1) return;
    flushWhenRefused = false;
    shiftFull_ = false;
  }
}

void ReferenceUart::TakeFromLine(size_t max) {
  if (lineDry_) return;
  // With 14 of 16 places taken, max 16 and a budget of 52, room is 2. It can't exceed 16, the size
  // of bytes.
  const size_t room = std::min<size_t>(
      {Capacity() - std::min(Capacity(), rx_.size()), max, rxBudget_});
  uint8_t bytes[16];
  const size_t got = room == 0 ? 0 : line_.Receive(bytes, room);
  if (room > 0 && got == 0) lineDry_ = true;
  for (size_t i = 0; i < got; ++i) {
    rx_.push_back({bytes[i], pendingErrors_});
    lsrErrors_ |= pendingErrors_;
    pendingErrors_ = 0;
  }
  rxBudget_ -= static_cast<uint32_t>(got);
}

void ReferenceUart::SampleModemLines() {
  uint8_t lines = 0;
  if (line_.ClearToSend()) lines |= kMsrCts;
  if (line_.DataSetReady()) lines |= kMsrDsr;
  if (line_.Ring()) lines |= kMsrRing;
  if (line_.Carrier()) lines |= kMsrDcd;
  // Deltas pile up over samples until MSR is read. Ring leaves one only when it falls.
  const uint8_t changed = (lines ^ msr_) & kMsrLevels;
  uint8_t deltas = msr_ & kMsrDeltas;
  if (changed & kMsrCts) deltas |= kMsrDeltaCts;
  if (changed & kMsrDsr) deltas |= kMsrDeltaDsr;
  if ((changed & kMsrRing) && !(lines & kMsrRing)) deltas |= kMsrTrailingRing;
  if (changed & kMsrDcd) deltas |= kMsrDeltaDcd;
  msr_ = static_cast<uint8_t>(lines | deltas);
}

uint8_t ReferenceUart::Read(uint16_t offset) {
  const bool latch = (lcr_ & kLcrDlab) != 0;
  switch (offset) {
    case kRbr: {
      if (latch) return static_cast<uint8_t>(divisor_);
      uint8_t value = 0;
      if (!rx_.empty()) {
        value = rx_.front().ch;
        rx_.pop_front();
      }
      rxTimeout_ = false;
      TakeFromLine(1);
      return value;
    }
    case kIer: return latch ? static_cast<uint8_t>(divisor_ >> 8) : ier_;
    case kIir: {
      const uint8_t cause = Identify();
      // Reading IIR acknowledges the transmitter cause only when it is the one reported; behind a
      // higher cause it stays pending.
      if (cause == kIirTransmitterEmpty) threPending_ = false;
      return static_cast<uint8_t>(cause | (FifoOn() ? kIirFifosOn : 0));
    }
    case kLcr: return lcr_;
    case kMcr: return mcr_;
    case kLsr: {
      Transmit(true);
      const uint8_t value = LineStatus();
      lsrErrors_ = 0;
      return value;
    }
    case kMsr: {
      SampleModemLines();
      const uint8_t value = msr_;
      msr_ &= kMsrLevels;
      return value;
    }
    default: return scratch_;
  }
}

void ReferenceUart::Write(uint16_t offset, uint8_t value) {
  const bool latch = (lcr_ & kLcrDlab) != 0;
  switch (offset) {
    case kThr:
      if (latch) {
        divisor_ = static_cast<uint16_t>((divisor_ & 0xFF00) | value);
      } else if (!tx_.empty() || shiftFull_) {  // queued behind the byte the line has not taken
        if (tx_.size() < kFifoSize) {
          tx_.push_back(value);
        } else {
          tx_.back() = value;
        }
        // Cleared before Transmit, which sets it again if the queue drains.
        threPending_ = false;
        Transmit(false);
      } else {
        threPending_ = true;
        if (line_.SendByte(value) != 1) {
          shift_ = value;
          shiftFull_ = true;
        }
      }
      return;
    case kIer:
      if (latch) {
        divisor_ = static_cast<uint16_t>((divisor_ & 0x00FF) | value << 8);
        return;
      }
      // Only the step from disabled to enabled raises the cause; writing the same bit again does
      // not.
      if (!(ier_ & kIerTransmitterEmpty) && (value & kIerTransmitterEmpty) && tx_.empty())
        threPending_ = true;
      ier_ = value & kIerCauses;
      return;
    case kFcr: {
      const bool on = (value & kFcrEnable) != 0;
      if (on != FifoOn() || (on && (value & kFcrClearReceive))) {
        rx_.clear();
        rxTimeout_ = false;
      }
      // Switching the FIFOs on or off empties both queues, but a byte already in shift_ stays.
      if (on != FifoOn() || (on && (value & kFcrClearTransmit))) {
        tx_.clear();
        if (ier_ & kIerTransmitterEmpty) threPending_ = true;
      }
      fcr_ = on ? (value & kFcrKept) : 0;
      return;
    }
    case kLcr: {
      const bool closesLatch = latch && !(value & kLcrDlab);
      lcr_ = value;
      // The line hears of the divisor only when the latch closes, because until then it may be
      // half written. Zero is skipped as it can't be divided by.
      if (closesLatch && divisor_ != 0) line_.SetSpeed(kClockDivisorBase / divisor_);
      return;
    }
    case kMcr: {
      const bool changed = ((mcr_ ^ value) & (kMcrDtr | kMcrRts)) != 0;
      mcr_ = value & kMcrWritable;
      if (changed) line_.SetModemControl(mcr_ & kMcrDtr, mcr_ & kMcrRts);
      return;
    }
    case kScratch: scratch_ = value; return;
    default: return;
  }
}

// Each pass acknowledges the transmitter cause by reading IIR, so the next one needs it raised
// anew. After a false return the bytes of earlier passes remain written.
bool ReferenceUart::SendAsTheLoopDoes(const uint8_t* bytes, size_t count) {
  const uint8_t identified = static_cast<uint8_t>(kIirTransmitterEmpty |
                                                  (FifoOn() ? kIirFifosOn : 0));
  for (size_t i = 0; i < count; ++i) {
    if (Read(kIir) != identified || !(Read(kLsr) & kLsrThrEmpty)) return false;
    Write(kIer, kIerCauses);
    if (!(Read(kLsr) & kLsrThrEmpty)) return false;
    Write(kThr, bytes[i]);
  }
  return true;
}

void ReferenceUart::Pump() {
  const uint32_t baud = kClockDivisorBase / std::max<uint16_t>(divisor_, 1);
  // At 9600 baud the budget is 52 bytes; at 2400 the quotient 13 is raised to 16.
  rxBudget_ = std::max<uint32_t>(baud / 182, 16);
  lineDry_ = false;
  Transmit(false);
  TakeFromLine(16);
  if (!rx_.empty()) rxTimeout_ = true;
  SampleModemLines();
}

void ReferenceUart::Flush() { Transmit(false); }

// Character errors wait for the next byte received, while an overrun shows in the next LSR read.
void ReferenceUart::InjectLineError(uint8_t lsrBits) {
  pendingErrors_ |= lsrBits & kLsrCharacterErrors;
  if (lsrBits & kLsrOverrun) lsrErrors_ |= kLsrOverrun;
}
