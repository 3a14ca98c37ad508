// A caller's line on Linux descriptors, the base of every transport: input is read when the
// idle point's poll says it is there and kept until the UART takes it; output collects in a
// bounded buffer and leaves in one write() per flush (on a code page 437 line without a
// protocol, the buffer's free room is the send window the UART writes into without a call);
// the carrier is "the peer is still there" (EOF, hang-up, reset or EPIPE drop it for good, and
// so do SIGHUP and SIGTERM).
// The descriptors must not block: sockets are used with MSG_DONTWAIT, anything else must have
// O_NONBLOCK set (lines.cpp does that and puts it back at exit).
#pragma once

#include <poll.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/cp437.h"
#include "platform/idle.h"
#include "platform/line.h"
#include "platform/linux/charset.h"

namespace linux_lines {

// Bytes waiting in one direction: appended at the back, taken from the front.
class ByteQueue {
 public:
  const uint8_t* data() const { return bytes_.data() + head_; }
  size_t size() const { return bytes_.size() - head_; }
  void Append(const uint8_t* data, size_t count) {
    bytes_.insert(bytes_.end(), data, data + count);
  }
  void Consume(size_t count);
  void Clear();

 private:
  std::vector<uint8_t> bytes_;
  size_t head_ = 0;
};

class FdLine : public line::Line, public idle::Participant {
 public:
  // What each direction holds at most. A full output buffer makes Send take fewer bytes; a
  // full input buffer (or output the peer does not read) stops reading, so the kernel's own
  // flow control holds a flooding caller back.
  static constexpr size_t kBufferSize = 65536;

  // readFd and writeFd may be the same descriptor. `encodes`: a protocol (EncodeByte) rewrites
  // output bytes, so even code page 437 output goes through it byte by byte.
  FdLine(int readFd, int writeFd, charset::Charset charset, bool encodes = false);
  ~FdLine() override;

  size_t Receive(uint8_t* buffer, size_t max) override;
  size_t Send(const uint8_t* data, size_t count) override;
  // A line whose window never opens (an encoder, or no way to close it at a hang-up) takes
  // runs through Send.
  size_t SendRun(const uint8_t* data, size_t count) override {
    return windowed_ ? SendToWindow(data, count) : Send(data, count);
  }
  // One write() of what the buffer holds; none while the descriptor is full (the last write
  // was short) until the poll says it has room: a slow peer costs no failing write per pass.
  void Flush() override;
  bool Carrier() override;
  int ReadFd() override { return readFd_; }
  int WriteFd() override { return writeFd_; }
  bool WantsWrite() override;

  void AddPollFds(std::vector<pollfd>& fds) override;
  void OnPoll(const std::vector<pollfd>& fds) override;

  // Takes what the peer has sent so far into the input buffer; returns the bytes read from
  // the descriptor (0 when nothing was waiting or the line has dropped).
  size_t ReadAvailable();
  // write() calls made so far (the batching is watched by tests and benchmarks).
  size_t Writes() const { return writes_; }
  // Writes what is buffered, waiting at most `timeoutMs` for a slow peer (used at exit);
  // a line whose carrier has dropped is not waited for.
  void Drain(int timeoutMs);

 protected:
  static constexpr size_t kMaxEncoded = 6;

  // Turns bytes from the wire into the door's input (a protocol decodes here).
  virtual void TakeInput(const uint8_t* data, size_t count);
  // The wire bytes for one byte of the door's output; returns how many it wrote to `out`.
  virtual size_t EncodeByte(uint8_t ch, uint8_t* out);
  // How many of the bytes from `data` on EncodeByte would put on the wire as they are, one
  // each, changing no state: they go in one append.
  virtual size_t PlainPrefix(const uint8_t* data, size_t count) const;

  // The caller's bytes for the door, in its character set.
  void AddInput(const uint8_t* data, size_t count);
  // Protocol replies: they go out whatever the buffer holds.
  void AddOutput(const uint8_t* data, size_t count) { AppendOutput(data, count); }
  void DropCarrier();

 private:
  bool WantsRead() const;
  size_t SendAsItIs(const uint8_t* data, size_t count);
  size_t SendEncoded(const uint8_t* data, size_t count);
  // The room under the bound for `length` more bytes, after one write to make some the first
  // time they do not fit in one Send (`flushed`).
  size_t RoomFor(size_t length, bool& flushed);
  long ReadSome(uint8_t* buffer, size_t max);
  long WriteSome(const uint8_t* data, size_t count);
  // The output buffer: bytes from out_ + outHead_ up to window_.next.
  const uint8_t* OutputData() const { return out_.get() + outHead_; }
  size_t OutputSize() const { return static_cast<size_t>(window_.next - OutputData()); }
  size_t Room() const {
    return kBufferSize - std::min(kBufferSize, OutputSize());
  }  // under the bound
  void AppendOutput(const uint8_t* data, size_t count);
  void ConsumeOutput(size_t count);
  // Opens the send window over the room the bound leaves (code page 437 without a protocol, the
  // peer there, no hang-up), or closes it.
  void SetWindow();

  int readFd_;
  int writeFd_;
  bool readIsSocket_;
  bool writeIsSocket_;
  charset::Charset charset_;
  bool asItIs_;    // code page 437 without a protocol: output bytes go on the wire unchanged
  bool windowed_;  // as it is, and a hang-up closes the send window (signals::CloseAtHangup)
  charset::OutputState outputState_ = charset::OutputState::kText;
  cp437::Utf8Decoder decoder_;
  std::vector<uint8_t> decoded_;
  ByteQueue input_;
  std::unique_ptr<uint8_t[]> out_;
  size_t outCapacity_ = kBufferSize;  // more only for protocol replies past the bound
  size_t outHead_ = 0;
  bool peerGone_ = false;
  bool full_ =
      false;  // the descriptor took less than it was given: wait for POLLOUT to write again
  size_t writes_ = 0;
};

}  // namespace linux_lines
