// A caller's line as the simulated UART sees it: bytes in and out, the modem lines, and the
// carrier. The Linux transports (stdio, fd, telnet, tty, tcp) implement it in platform/linux;
// the 16550A model in platform/pc is its only user.
//
// A transport may open a send window: free room of its output buffer that the UART's
// transmitter fills a byte at a time without a call (SendByte). The window's end is atomic so
// that a transport can close it from a signal handler (a hang-up): the next byte then takes the
// call and finds the carrier gone.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/registers.h"

namespace line {

class Line {
 public:
  virtual ~Line() = default;
  // Takes up to `max` received bytes without blocking; 0 when none are waiting.
  virtual size_t Receive(uint8_t* buffer, size_t max) = 0;
  // Accepts bytes to send into the line's buffer; returns how many it took (fewer when the peer
  // reads slowly and the buffer is full: the UART's transmitter then stays busy).
  virtual size_t Send(const uint8_t* data, size_t count) = 0;
  // One byte to send: into the send window while it is open and has room, otherwise Send.
  [[gnu::always_inline]] size_t SendByte(uint8_t ch) {
    const uint8_t* end = window_.end.load(std::memory_order_relaxed);
    if (reinterpret_cast<uintptr_t>(window_.next) < reinterpret_cast<uintptr_t>(end)) [[likely]] {
      *window_.next++ = ch;
      return 1;
    }
    return SendOne(ch);
  }
  // Up to `count` bytes into the send window, as SendByte takes them one after the other while
  // the window has room; returns how many (none while it is closed).
  size_t SendToWindow(const uint8_t* data, size_t count) {
    const uint8_t* end = window_.end.load(std::memory_order_relaxed);
    const uintptr_t next = reinterpret_cast<uintptr_t>(window_.next);
    const size_t room = reinterpret_cast<uintptr_t>(end) > next
                            ? reinterpret_cast<uintptr_t>(end) - next
                            : 0;
    const size_t n = count < room ? count : room;
    if (n != 0) std::memcpy(window_.next, data, n);
    window_.next += n;
    return n;
  }
  // Up to `count` bytes from the UART's handler in one step, taken as SendByte takes them one
  // after the other; returns how many. Into the send window; a transport that never opens one
  // may take runs through Send, which takes what each SendByte would have.
  virtual size_t SendRun(const uint8_t* data, size_t count) { return SendToWindow(data, count); }
  // Writes what the buffer holds, as far as the peer takes it, in one write().
  virtual void Flush() = 0;
  virtual bool Carrier() = 0;  // DCD: the peer is still there
  virtual bool ClearToSend() { return true; }
  virtual bool DataSetReady() { return true; }
  virtual bool Ring() { return false; }
  virtual void SetModemControl(bool dtr, bool rts) {
    (void)dtr;
    (void)rts;
  }
  virtual void SetSpeed(int32_t baud) { (void)baud; }
  // Descriptor to poll for input (-1: none) and whether output is waiting to be written.
  virtual int ReadFd() = 0;
  virtual int WriteFd() = 0;
  virtual bool WantsWrite() = 0;

 protected:
  size_t SendOne(uint8_t ch);  // Send of one byte, out of line
  // [next, end): room in the transport's output buffer; open while next is below end. Closed,
  // end is next or null (what a handler stores: no address is below it). `next` is the
  // buffer's end of data even while closed.
  struct SendWindow {
    uint8_t* next = nullptr;
    std::atomic<uint8_t*> end{nullptr};
  };
  static_assert(std::atomic<uint8_t*>::is_always_lock_free, "a signal handler closes the window");
  SendWindow window_;
};

constexpr int kComPorts = com_ports::kCount;  // COM1..COM8

// COM port n (1..kComPorts) bound to a line, or nullptr.
Line* Bound(int com);
void Bind(int com, Line* line);

}  // namespace line
