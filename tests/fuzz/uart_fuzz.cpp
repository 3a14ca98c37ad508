// The UART driver and the 16550A model under arbitrary register traffic, caller bytes, line
// errors, modem-line changes, a stalling peer, a send window that fills and every driver
// operation in any order: nothing may crash, hang or break the ring buffers' invariants, every
// byte the line took from the driver must have been queued by it, and the model must answer
// every access as a plain reference model does (its own invariants are checked too, in this
// checked build): each register read's value, the IRQ line, the bytes on the line, and each run
// the driver hands over sent as the per-character loop would send it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>

#include "device/port.h"
#include "device/uart.h"
#include "platform/bios.h"
#include "platform/hardware.h"
#include "platform/idle.h"
#include "platform/pc/machine.h"
#include "platform/pc/uart16550.h"
#include "platform/runtime.h"
#include "tests/fuzz/uart_reference.h"

namespace {

constexpr uint16_t kBase = 0x3F8;

void Check(bool condition) {
  if (!condition) std::abort();
}

// A scripted peer: the UART's bytes go into a send window while one is open and has room, then
// through Send while the peer takes them. The bytes that reached it are counted and hashed in
// the order they came, the window's as they are collected.
class FuzzLine : public line::Line {
 public:
  FuzzLine() {
    window_.next = window;
    Flush();
  }
  size_t Receive(uint8_t* buffer, size_t max) override {
    size_t n = 0;
    while (n < max && !incoming.empty()) {
      buffer[n++] = incoming.front();
      incoming.pop_front();
    }
    return n;
  }
  size_t Send(const uint8_t* data, size_t count) override {
    Collect();
    const size_t n = count < room ? count : room;
    room -= n;
    Took(data, n);
    return n;
  }
  // The peer read everything: the window opens again at its full size.
  void Flush() override {
    Collect();
    window_.next = window;
    window_.end.store(window + windowSize);
    start = window;
  }
  void SetWindow(size_t size) {
    windowSize = size;
    Flush();
  }
  void Collect() {
    Took(start, static_cast<size_t>(window_.next - start));
    start = window_.next;
  }
  void SetSpeed(int32_t baud) override { speed = baud; }
  void SetModemControl(bool dtrOn, bool rtsOn) override {
    control = (dtrOn ? 1 : 0) | (rtsOn ? 2 : 0);
  }
  bool Carrier() override { return lines & 0x80; }
  bool ClearToSend() override { return lines & 0x10; }
  bool DataSetReady() override { return lines & 0x20; }
  bool Ring() override { return lines & 0x40; }
  int ReadFd() override { return -1; }
  int WriteFd() override { return -1; }
  bool WantsWrite() override { return false; }

  std::deque<uint8_t> incoming;
  size_t room = 1 << 20;
  size_t sent = 0;
  uint64_t hash = 0;
  uint8_t lines = 0xB0;
  int32_t speed = 0;
  int control = 0;

 private:
  void Took(const uint8_t* data, size_t n) {
    for (size_t i = 0; i < n; ++i) hash = hash * 1099511628211u + data[i] + 1;
    sent += n;
  }
  uint8_t window[64] = {};
  uint8_t* start = window;
  size_t windowSize = sizeof window;
};

// The model's line and the reference's, given the same peer.
FuzzLine* modelLine = nullptr;
FuzzLine* referenceLine = nullptr;
ReferenceUart* reference = nullptr;

bool SameLines() {
  modelLine->Collect();
  referenceLine->Collect();
  return modelLine->sent == referenceLine->sent && modelLine->hash == referenceLine->hash &&
         modelLine->speed == referenceLine->speed && modelLine->control == referenceLine->control &&
         modelLine->incoming.size() == referenceLine->incoming.size();
}

// Every access of the model, done to the reference too, and the two compared.
void Follow(const pc::Uart16550& uart, const pc::UartAccess& access) {
  using Kind = pc::UartAccess::Kind;
  switch (access.kind) {
    case Kind::kRead: Check(reference->Read(access.offset) == access.value); break;
    case Kind::kWrite: reference->Write(access.offset, access.value); break;
    case Kind::kRun:
      Check(access.taken <= access.count &&
            reference->SendAsTheLoopDoes(access.bytes, access.taken));
      break;
    case Kind::kPump: reference->Pump(); break;
    case Kind::kFlush: reference->Flush(); break;
    case Kind::kLineError: reference->InjectLineError(access.value); break;
  }
  // After a flush the line waits for the pump that follows it.
  if (access.kind != Kind::kFlush) Check(uart.IrqRaised() == reference->IrqLine());
  Check(SameLines());
}

// The peer's side, done to both lines.
template <typename Change>
void Peer(Change change) {
  change(*modelLine);
  change(*referenceLine);
}

uint32_t ticks = 0;
uint32_t Ticks() { return ticks; }
// Time moves only through this function, which is also the idle hook, so a driver wait that idles
// sees the clock advance and can time out. The count wraps to 0 at the end of a day.
void NextTick() { ticks = (ticks + 1) % bios::kTicksPerDay; }

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool More() const { return at_ < size_; }
  // Past the end of the input this gives 0, so an operation cut off in the middle of its arguments
  // still runs with defined values.
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t Word() { return static_cast<uint16_t>(Byte() | Byte() << 8); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Head and tail are equal both when the ring is empty and when it is full, so the distance is
// compared with the count modulo the size. With size 10, head at 2 and tail at 7, (2 - 7 + 10) %
// 10 = 5 bytes must be counted.
void CheckRing(const uint8_t* buf, const uint8_t* head, const uint8_t* tail, const uint8_t* end,
               uint16_t size, uint16_t count) {
  Check(end == buf + size && count <= size);
  Check(head >= buf && head < end && tail >= buf && tail < end);
  Check(static_cast<uint16_t>((head - tail + size) % size) == count % size);
}

void CheckPort(PortRecord* port) {
  if (port == nullptr) return;
  CheckRing(port->inBuf, port->inHead, port->inTail, port->inEnd, port->inSize, port->inCount);
  CheckRing(port->outBuf, port->outHead, port->outTail, port->outEnd, port->outSize,
            port->outCount);
}

// Sizes run from 10 to 49, small enough for short inputs to fill the rings and wrap them.
uint16_t SmallSize(Input& in) { return static_cast<uint16_t>(10 + in.Byte() % 40); }

void Open(PortRecord*& port, Input& in) {
  const uint8_t how = in.Byte();
  if (how & 1) {
    static constexpr int32_t kBauds[] = {0, 110, 2400, 9600, 38400, 115200, 50, 200000};
    OpenPortWithLine(port, 0, kBauds[in.Byte() % 8], in.Byte() % 6,
                     static_cast<uint8_t>(4 + in.Byte() % 6), in.Byte() % 3, SmallSize(in),
                     SmallSize(in), in.Word());
  } else {
    Driver.OpenPort(port, 0, SmallSize(in), SmallSize(in));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  pc::Machine.Reset();
  bios::Reset();
  ticks = 1000;
  bios::SetTickSource(Ticks);
  bios::PumpAndReadTicks();
  bios::SetTickHook(idle::PumpAndDeliver);
  idle::SetIdleHook(NextTick);
  runtime::Reset();
  InstallDefaultDriver();
  InstallUartDriver();
  FuzzLine line;
  FuzzLine otherLine;
  ReferenceUart plain(otherLine);
  modelLine = &line;
  referenceLine = &otherLine;
  reference = &plain;
  pc::WatchUarts(Follow);
  pc::Uart16550 uart(line, 4);
  hw::MapPorts(kBase, 8, &uart);
  idle::Register(&uart);

  size_t queued = 0;  // bytes the driver was asked to send, XON/XOFF and breaks included
  PortRecord* port = nullptr;
  Open(port, in);
  for (int step = 0; in.More() && step < 2000; ++step) {
    const uint8_t op = in.Byte();
    if (port == nullptr && op % 27 > 5) {
      Open(port, in);
      continue;
    }
    uint8_t ch = 0;
    switch (op % 27) {
      case 0: {
        const uint8_t reg = in.Byte() % 8;
        hw::Out(static_cast<uint16_t>(kBase + reg), in.Byte());
        if (reg == 0) ++queued;
        break;
      }
      case 1: hw::In(static_cast<uint16_t>(kBase + in.Byte() % 8)); break;
      case 2:
        for (uint8_t n = in.Byte() % 32; n > 0; --n) {
          const uint8_t b = in.Byte();
          Peer([b](FuzzLine& l) { l.incoming.push_back(b); });
        }
        break;
      case 3: uart.InjectLineError(in.Byte()); break;
      case 4: {
        const uint8_t lines = in.Byte() & 0xF0;
        Peer([lines](FuzzLine& l) { l.lines = lines; });
        break;
      }
      case 5: {
        const uint8_t r = in.Byte();
        const size_t room = r < 64 ? r % 4 : 1 << 20;
        const size_t window = in.Byte() % 65;  // 0: no window
        Peer([room, window](FuzzLine& l) {
          l.room = room;
          l.SetWindow(window);
        });
        for (uint8_t n = in.Byte() % 4; n > 0; --n) bios::PumpAndReadTicks(), NextTick();
        break;
      }
      case 6: WriteChar(port, in.Byte()), ++queued; break;
      case 7: ReadChar(port, ch); break;
      case 8: PeekChar(port, ch, in.Byte() % 64); break;
      case 9:
        SetLine(port, static_cast<int32_t>(in.Word()) * (in.Byte() % 4), in.Byte() % 6,
                static_cast<uint8_t>(4 + in.Byte() % 6), in.Byte() % 3);
        break;
      case 10: {
        int32_t baud = 0;
        uint8_t parity = 0, bits = 0, stop = 0;
        GetLine(port, baud, parity, bits, stop, in.Byte() & 1);
        break;
      }
      case 11:
        SetSoftwareFlow(port, in.Byte() & 1, in.Byte() % 60, in.Byte() % 60, in.Byte() % 4);
        break;
      case 12:
        SetHardwareFlow(port, in.Byte() & 1, in.Byte() % 60, in.Byte() % 60, in.Byte());
        break;
      case 13: FlushBuffers(port, in.Byte() & 1, in.Byte() & 1); break;
      case 14: SetFlowChars(port, in.Byte(), in.Byte(), in.Byte() & 1); break;
      case 15: DrainOutput(port, in.Byte() % 8); break;
      case 16: SendBreak(port), ++queued; break;
      case 17: ClosePort(port); break;
      case 18: DeactivatePort(port, in.Byte() & 1); break;
      case 19: ActivatePort(port, true); break;
      case 20: SetModemControl(port, in.Byte() & 1, in.Byte() & 1); break;
      case 21: ModemStatus(port, in.Byte()), CarrierDetect(port); break;
      case 22: hw::Out(0x21, in.Byte()); break;
      case 23: {
        UartSavedState state;
        SaveUartState(port, state);
        RestoreUartState(port, state);
        break;
      }
      case 24: StartTransmit(port); break;
      case 25: {  // a run queued at once, then the program waits
        uint8_t run[64];
        const size_t n = in.Byte() % sizeof run;
        for (size_t i = 0; i < n; ++i) run[i] = in.Byte();
        WriteChars(port, run, n);
        queued += n;
        hw::DeliverInterrupts();
        break;
      }
      default: ClearPortOptions(port, in.Word()); break;
    }
    CheckPort(port);
  }
  // XON and XOFF go out besides the queued bytes: at most one per received or read byte.
  line.Collect();
  Check(line.sent <= queued + size);
  CloseAllPorts();
  Check(HeapBytesInUse() == 0);
  idle::Unregister(&uart);
  hw::MapPorts(kBase, 8, nullptr);
  pc::WatchUarts(nullptr);
  bios::Reset();
  idle::Reset();
  return 0;
}
