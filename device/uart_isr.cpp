// The interrupt side of the UART driver: the four entry points, the handler with its receive
// loop, and switching a port's interrupt path on and off.
#include <algorithm>
#include <cstddef>

#include "device/uart.h"
#include "device/uart_internal.h"

namespace uart {

using pic8259::kCascadeBit;
using pic8259::kEndOfInterrupt;
constexpr uint16_t kFirstPicCommand = pic8259::kFirstCommand;
constexpr uint16_t kFirstPicMask = pic8259::kFirstMask;
constexpr uint16_t kSecondPicCommand = pic8259::kSecondCommand;
constexpr uint16_t kSecondPicMask = pic8259::kSecondMask;

namespace {
// Register reads one handler entry makes at most: a UART whose cause never clears (a divisor
// latch left open, a broken chip) must not hold the machine; what is left pending raises the
// interrupt again after the re-arm at the exit.
constexpr int kHandlerReads = 1024;

template <typename Card>
void ReceiveLoop(PortRecord* port, Card card, uint8_t iir, int& budget) {
  for (;;) {
    const uint8_t ch = In(card, kRbr);
    port->lastRxChar = ch;
    bool flowChar = false;
    if (port->swFlowOptions & 0x02) {
      if (ch == port->xoffChar) {
        port->xoffReceived = true;
        flowChar = true;
      } else if (ch == port->xonChar) {
        port->xoffReceived = false;
        if (port->outCount != 0) TransmitStep(port, card);
        flowChar = true;
      }
    }
    if (!flowChar) {
      if ((port->swFlowOptions & 0x01) && port->inCount >= port->xoffLevel && !port->xoffSent) {
        port->xoffSent = true;
        SendDirect(port, card, port->xoffChar);
      }
      if (port->hwRxMask != 0 && port->inCount >= port->hwStopLevel && !port->hwRxStopped) {
        port->mcrShadow ^= port->hwRxMask;
        port->hwRxStopped = true;
        Out(card, kMcr, port->mcrShadow);
      }
      if (port->inCount >= port->inSize) {
        if (port->overflowCount != 0xFFFF) ++port->overflowCount;  // a flood must not wrap it to 0
        return;
      }
      *port->inHead = ch;
      ++port->inCount;
      Advance(port->inHead, port->inBuf, port->inEnd);
    }
    if ((iir & kIirFifosOn) == 0 || --budget <= 0) return;
    const uint8_t lsr = In(card, kLsr);
    port->lsrShadow |= lsr;
    if (!(lsr & kLsrDataReady)) return;  // the FIFO is empty
  }
}

// The per-character loop's next passes over the transmitter's cause at once, where the card is
// our own model and no flow control could hold a character back: the ring's contiguous runs
// handed to the model (Uart16550::TakeRun), at most `passes` characters, each one pass of the
// loop with its register reads. Returns how many characters went.
int HandOverRuns(PortRecord* port, hw::ModelCard card, int passes) {
  if (port->hwTxMask != 0 || port->hwRxMask != 0 || port->swFlowOptions != 0) return 0;
  int sent = 0;
  while (sent < passes && port->outCount != 0) {
    uint8_t* tail = port->outTail;
    const size_t run = std::min({static_cast<size_t>(port->outEnd - tail),
                                 static_cast<size_t>(port->outCount),
                                 static_cast<size_t>(passes - sent)});
    const size_t taken = card.uart.TakeRun(tail, run);
    port->outCount = static_cast<uint16_t>(port->outCount - taken);
    tail += taken;
    port->outTail = tail == port->outEnd ? port->outBuf : tail;
    sent += static_cast<int>(taken);
    if (taken < run) break;
  }
  // Each pass's status read: the transmitter empty, nothing received.
  if (sent != 0) port->lsrShadow |= kLsrThrEmpty | kLsrTxEmpty;
  return sent;
}
int HandOverRuns(PortRecord*, hw::Card, int) { return 0; }

// The pending causes, served until none is left or the read budget is spent.
template <typename Card>
void ServeCauses(PortRecord* port, Card card) {
  for (int budget = kHandlerReads; budget > 0; --budget) {
    const uint8_t iir = In(card, kIir);
    if (iir & kIirNothingPending) break;
    switch ((iir >> kIirCauseShift) & kIirCauseMask) {
      case 0:  // modem status
        port->msrShadow = static_cast<uint8_t>(
            In(card, kMsr) | (port->msrShadow & (kMsrDeltaCts | kMsrDeltaDsr | kMsrDeltaDcd)));
        if (port->outCount != 0) TransmitStep(port, card);
        break;
      case 1:  // transmitter empty
        port->txIdle = true;
        port->lsrShadow |= In(card, kLsr);
        if (port->outCount != 0 && port->txBlocked == 0) {
          TransmitStep(port, card);
          budget -= HandOverRuns(port, card, budget - 1);
        } else {
          Out(card, kIer, kIerIdle);
          port->thrIntEnabled = false;
        }
        break;
      case 2:  // received data, or the FIFO's character time-out
        ReceiveLoop(port, card, iir, budget);
        break;
      default:  // line status
        port->lsrShadow |= In(card, kLsr);
        break;
    }
  }
}

void HandleInterrupt(int entry) {
  PortRecord* port = OpenPorts[entry];
  if (port == nullptr) {  // nothing of ours here any more: acknowledge and go
    hw::Out(kFirstPicCommand, kEndOfInterrupt);
    return;
  }
  // The card stays where it is while the handler runs: found once per entry.
  const hw::Card card = hw::CardAt(port->base);
  if (card.uart != nullptr) [[likely]] {
    ServeCauses(port, hw::ModelCard{*card.uart});
  } else {
    ServeCauses(port, card);
  }
  if (port->options & kOptSecondPic) hw::Out(kSecondPicCommand, kEndOfInterrupt);
  hw::Out(kFirstPicCommand, kEndOfInterrupt);
  if (!port->isType1Uart) {  // a fresh edge for whatever became pending meanwhile
    const uint8_t ier = In(card, kIer);
    Out(card, kIer, 0);
    Out(card, kIer, ier);
  }
}

void Entry1() { HandleInterrupt(1); }
void Entry2() { HandleInterrupt(2); }
void Entry3() { HandleInterrupt(3); }
void Entry4() { HandleInterrupt(4); }
constexpr hw::InterruptHandler kEntryHandlers[kEntryPoints + 1] = {nullptr, Entry1, Entry2, Entry3,
                                                                   Entry4};

struct IrqMask {
  uint16_t port;
  uint8_t bit;
};
IrqMask MaskFor(uint8_t irq) {
  if (irq < 8) return {kFirstPicMask, static_cast<uint8_t>(1 << irq)};
  return {kSecondPicMask, static_cast<uint8_t>(1 << (irq - 8))};
}
}  // namespace

hw::InterruptHandler EntryPoint(int index) {
  return index >= 1 && index <= kEntryPoints ? kEntryHandlers[index] : nullptr;
}

}  // namespace uart

using namespace uart;

void ActivatePort(PortRecord* port, bool installHandler) {
  hw::InterruptGuard guard;
  const uint16_t base = port->base;
  port->ierShadow = kIerIdle;
  Out(base, kIer, 0);
  Out(base, kIer, kIerIdle);
  port->lsrShadow = In(base, kLsr);
  port->msrShadow = In(base, kMsr);
  In(base, kRbr);
  In(base, kIir);
  port->irq = PortTable[port->comIndex].irq;
  if (port->irq < 8) {
    port->options &= static_cast<uint16_t>(~kOptSecondPic);
  } else {
    port->options |= kOptSecondPic;
  }
  hw::WireSerialCard(base, port->irq, port->vector);  // the card jumpered as configured
  if (installHandler) hw::SetVector(port->vector, EntryPoint(port->handlerIndex));
  const IrqMask mask = MaskFor(port->irq);
  hw::Out(mask.port, static_cast<uint8_t>(hw::In(mask.port) & ~mask.bit));
  if (port->irq >= 8)
    hw::Out(kFirstPicMask, static_cast<uint8_t>(hw::In(kFirstPicMask) & ~kCascadeBit));
  port->mcrShadow = In(base, kMcr) | kMcrOut2;
  Out(base, kMcr, port->mcrShadow);
  port->txIdle = true;
  port->thrIntEnabled = false;
}

void DeactivatePort(PortRecord* port, bool restoreVector) {
  hw::InterruptGuard guard;
  const uint16_t base = port->base;
  port->mcrShadow &= static_cast<uint8_t>(~kMcrOut2);
  Out(base, kMcr, port->mcrShadow);
  Out(base, kIer, 0);
  In(base, kLsr);
  In(base, kMsr);
  In(base, kRbr);
  In(base, kIir);
  const IrqMask mask = MaskFor(port->irq);
  hw::Out(mask.port, static_cast<uint8_t>(hw::In(mask.port) | mask.bit));
  if (restoreVector) hw::SetVector(port->vector, port->savedState.oldVector);
}
