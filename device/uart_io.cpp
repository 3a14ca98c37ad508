// The UART driver's ring buffers: queueing characters (one, or a run in one move) and taking
// them, peeking, buffer status and flushing.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "device/state.h"
#include "device/uart.h"
#include "device/uart_internal.h"

using namespace uart;

namespace {

// The first line error seen since the last report, or a receive overflow.
uint16_t PendingReceiveError(PortRecord* port) {
  uint16_t code = kPortOk;
  if (port->lsrShadow & kLsrOverrun) {
    code = kPortOverrun;
  } else if (port->lsrShadow & kLsrParity) {
    code = kPortParity;
  } else if (port->lsrShadow & kLsrFraming) {
    code = kPortFraming;
  }
  if (code != kPortOk) {
    port->lsrShadow &= static_cast<uint8_t>(~(kLsrOverrun | kLsrParity | kLsrFraming));
  } else if (port->overflowCount > 0) {
    code = kPortBufferFull;
    port->overflowCount = 0;
  }
  return code;
}
}  // namespace

void ReadChar(PortRecord* port, uint8_t& ch) {
  PortStatus = kPortOk;
  if (port->inCount == 0) {
    ch = 0xFF;
    ReportPortError(port, kPortBufferEmpty + kReportedError);
    PortStatus = kPortBufferEmpty;
    return;
  }
  ch = *port->inTail;
  Advance(port->inTail, port->inBuf, port->inEnd);
  --port->inCount;
  const uint16_t code = PendingReceiveError(port);
  if (code != kPortOk) ReportPortError(port, code + kReportedError);
  if (port->hwRxMask != 0 && port->hwRxStopped && port->inCount < port->hwResumeLevel) {
    port->mcrShadow ^= port->hwRxMask;
    Out(port->base, kMcr, port->mcrShadow);
    port->hwRxStopped = false;
  }
  if (port->swFlowOptions != 0 && port->xoffSent && port->inCount < port->xonLevel) {
    port->xoffSent = false;
    SendDirect(port, port->xonChar);
  }
}

void PeekChar(PortRecord* port, uint8_t& ch, uint16_t position) {
  PortStatus = kPortOk;
  if (position == 0) {  // there is no character before the oldest one
    ch = 0xFF;
    ReportPortError(port, kPortBadArgument + kReportedError);
    return;
  }
  if (port->inCount < position) {
    ch = 0xFF;
    ReportPortError(port, kPortBufferEmpty + kReportedError);
    PortStatus = kPortBufferEmpty;
    return;
  }
  if (position > port->inSize) {
    ReportPortError(port, kPortBadArgument + kReportedError);
    return;
  }
  const size_t offset = static_cast<size_t>(port->inTail - port->inBuf) + position - 1;
  ch = port->inBuf[offset % port->inSize];
}

namespace {
// A port without buffers: the character straight to the transmitter when it is empty. Kept out
// of WriteChar, which runs for every character of a buffered port.
[[gnu::noinline]] void WriteUnbuffered(PortRecord* port, uint8_t ch) {
  if (In(port->base, kLsr) & kLsrThrEmpty) {
    Out(port->base, kThr, ch);
  } else {
    ReportPortError(port, kPortBufferFull + kReportedError);
  }
}

// WriteChar's end with the transmitter idle: the character goes out now (StartTransmit), then
// the interrupt flag is put back.
[[gnu::noinline, gnu::cold]] void TransmitFirst(PortRecord* port, bool wasEnabled) {
  TransmitStep(port);
  hw::SetInterruptsEnabled(wasEnabled);
}
}  // namespace

void WriteChar(PortRecord* port, uint8_t ch) {
  Device.portStatus = kPortOk;  // PortStatus itself: one store, no reference to load first
  if (!port->buffered) return WriteUnbuffered(port, ch);
  const uint16_t count = port->outCount;
  if (count >= port->outSize) {
    ReportPortError(port, kPortBufferFull + kReportedError);
    return;
  }
  // A critical section, by hand rather than hw::InterruptGuard: the transmitter's start is a tail
  // call that ends it, so nothing is kept across a call.
  const bool wasEnabled = hw::InterruptsEnabled();
  hw::DisableInterrupts();
  // The count and the head in locals: the character's store could alias any field, and each
  // reload would come back the same.
  uint8_t* head = port->outHead;
  *head = ch;
  port->outCount = static_cast<uint16_t>(count + 1);
  Advance(head, port->outBuf, port->outEnd);
  port->outHead = head;
  if (port->txIdle) [[unlikely]]
    return TransmitFirst(port, wasEnabled);
  hw::SetInterruptsEnabled(wasEnabled);
}

void uart::WriteCharsInAnyState(PortRecord* port, const uint8_t* from, size_t count) {
  // An unbuffered port, or an idle transmitter that the next character's WriteChar starts: one
  // character at a time.
  for (; count != 0 && (!port->buffered || port->txIdle); --count) WriteChar(port, *from++);
  if (count == 0) return;
  PortStatus = kPortOk;
  const size_t fits = std::min<size_t>(count, port->outSize - port->outCount);
  {
    hw::InterruptGuard guard;
    // Up to the ring's end, then on from its start.
    const auto toEnd = static_cast<size_t>(port->outEnd - port->outHead);
    const size_t first = std::min(fits, toEnd);
    std::memcpy(port->outHead, from, first);
    if (fits > first) std::memcpy(port->outBuf, from + first, fits - first);
    port->outHead = first < toEnd ? port->outHead + first : port->outBuf + (fits - first);
    port->outCount = static_cast<uint16_t>(port->outCount + fits);
  }
  // What does not fit: each character dropped and reported as WriteChar does it.
  for (size_t k = fits; k < count; ++k) WriteChar(port, from[k]);
}

void StartTransmit(PortRecord* port) {
  if (port->txIdle) TransmitStep(port);
}

bool CharReady(PortRecord* port) { return port->inCount > 0; }

bool TransmitReady(PortRecord* port) {
  if (port->buffered) return port->outCount < port->outSize;
  return (In(port->base, kLsr) & kLsrThrEmpty) != 0;
}

void BufferStatus(PortRecord* port, uint16_t& inFree, uint16_t& outFree, uint16_t& inUsed,
                  uint16_t& outUsed) {
  inFree = static_cast<uint16_t>(port->inSize - port->inCount);
  outFree = static_cast<uint16_t>(port->outSize - port->outCount);
  inUsed = port->inCount;
  outUsed = port->outCount;
}

void FlushBuffers(PortRecord* port, bool flushIn, bool flushOut) {
  if (flushIn) {
    {
      hw::InterruptGuard guard;
      port->inTail = port->inHead;
      port->inCount = 0;
    }
    if (port->hwRxStopped) RaiseReceiveFlowLines(port);
    if (port->swFlowOptions != 0 && port->xoffSent) {
      port->xoffSent = false;
      WriteChar(port, port->xonChar);
    }
  }
  if (flushOut) {
    hw::InterruptGuard guard;
    port->outTail = port->outHead;
    port->outCount = 0;
  }
}
