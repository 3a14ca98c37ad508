// The descriptor line: buffers, non-blocking reads and writes, carrier as the peer's presence.
#include "platform/linux/fd_line.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/linux/signals.h"

namespace linux_lines {

namespace {

constexpr size_t kReadChunk = 16384;
constexpr size_t kCompactAt = 16384;

bool IsSocket(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

bool Transient(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

long MonotonicMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

}  // namespace

void ByteQueue::Consume(size_t count) {
  head_ += std::min(count, size());
  if (head_ == bytes_.size()) {
    Clear();
  } else if (head_ >= kCompactAt) {
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<long>(head_));
    head_ = 0;
  }
}

void ByteQueue::Clear() {
  bytes_.clear();
  head_ = 0;
}

FdLine::FdLine(int readFd, int writeFd, charset::Charset charset, bool encodes)
    : readFd_(readFd),
      writeFd_(writeFd),
      readIsSocket_(IsSocket(readFd)),
      writeIsSocket_(readFd == writeFd ? readIsSocket_ : IsSocket(writeFd)),
      charset_(charset),
      asItIs_(charset == charset::Charset::kCp437 && !encodes),
      windowed_(asItIs_ && signals::CloseAtHangup(&window_.end)),
      out_(new uint8_t[kBufferSize]) {
  window_.next = out_.get();
  SetWindow();
}

FdLine::~FdLine() {
  if (windowed_) signals::ForgetWindow(&window_.end);
}

void FdLine::SetWindow() {
  if (!windowed_ || peerGone_) {
    // Closed (no address is below null): stored once, not again with every byte appended.
    if (window_.end.load(std::memory_order_relaxed) != nullptr) window_.end.store(nullptr);
    return;
  }
  window_.end.store(out_.get() + std::min(outCapacity_, outHead_ + kBufferSize));
  // The flag after the store (both in order): a hang-up before the store is seen here, one after
  // it closes the window itself.
  if (signals::HangupReceived()) window_.end.store(nullptr);
}

void FdLine::AppendOutput(const uint8_t* data, size_t count) {
  size_t size = OutputSize();
  if (outHead_ + size + count > outCapacity_) {
    if (size + count > outCapacity_) {  // protocol replies past the bound: a bigger block
      std::unique_ptr<uint8_t[]> bigger(new uint8_t[size + count]);
      std::memcpy(bigger.get(), OutputData(), size);
      out_ = std::move(bigger);
      outCapacity_ = size + count;
    } else {
      std::memmove(out_.get(), OutputData(), size);
    }
    outHead_ = 0;
  }
  std::memcpy(out_.get() + outHead_ + size, data, count);
  window_.next = out_.get() + outHead_ + size + count;
  SetWindow();
}

void FdLine::ConsumeOutput(size_t count) {
  outHead_ += std::min(count, OutputSize());
  if (OutputData() == window_.next) {
    outHead_ = 0;
    window_.next = out_.get();
  }
  SetWindow();
}

size_t FdLine::Receive(uint8_t* buffer, size_t max) {
  size_t count = std::min(max, input_.size());
  if (count == 0) return 0;
  std::memcpy(buffer, input_.data(), count);
  input_.Consume(count);
  return count;
}

size_t FdLine::Send(const uint8_t* data, size_t count) {
  // Nobody to send to: the bytes are dropped. (The peer's presence only: a serial line's DCD
  // is the driver's business, and asking the device for it on every byte would cost a call.)
  if (!FdLine::Carrier()) return count;
  if (asItIs_ && OutputSize() + count <= kBufferSize) {  // the common case: room, no encoder
    AppendOutput(data, count);
    return count;
  }
  return asItIs_ ? SendAsItIs(data, count) : SendEncoded(data, count);
}

size_t FdLine::SendEncoded(const uint8_t* data, size_t count) {
  uint8_t wire[kMaxEncoded];
  bool flushed = false;
  size_t taken = 0;
  while (taken < count) {
    // A stretch the encoder passes as it is: one append, as far as the bound lets it.
    if (const size_t plain = PlainPrefix(data + taken, count - taken); plain != 0) {
      const size_t n = std::min(plain, RoomFor(1, flushed));
      if (n == 0) break;
      AppendOutput(data + taken, n);
      taken += n;
      continue;
    }
    const charset::OutputState before = outputState_;
    const size_t length = EncodeByte(data[taken], wire);
    if (RoomFor(length, flushed) < length) {
      outputState_ = before;  // the byte comes again with the next Send
      break;
    }
    AppendOutput(wire, length);
    ++taken;
  }
  return taken;
}

size_t FdLine::RoomFor(size_t length, bool& flushed) {
  if (Room() < length && !flushed) {
    Flush();  // a full buffer first makes room with one write
    flushed = true;
  }
  return Room();
}

// Send without an encoder: what fits, then one write to make room, then what fits after it.
size_t FdLine::SendAsItIs(const uint8_t* data, size_t count) {
  size_t taken = std::min(count, Room());
  AppendOutput(data, taken);
  if (taken < count) {
    Flush();
    const size_t more = std::min(count - taken, Room());
    AppendOutput(data + taken, more);
    taken += more;
  }
  return taken;
}

void FdLine::Flush() {
  const size_t size = OutputSize();
  if (size == 0 || peerGone_ || full_) return;
  long written = WriteSome(OutputData(), size);
  if (written > 0) ConsumeOutput(static_cast<size_t>(written));
  if (written < 0 && !Transient(errno)) {
    DropCarrier();  // EPIPE, ECONNRESET, EIO: the peer is gone
  } else if (written < 0 ? errno != EINTR : static_cast<size_t>(written) < size) {
    full_ = true;
  }
}

bool FdLine::Carrier() { return !peerGone_ && !signals::HangupReceived(); }

bool FdLine::WantsWrite() { return OutputSize() != 0 && !peerGone_; }

bool FdLine::WantsRead() const { return input_.size() < kBufferSize && OutputSize() < kBufferSize; }

void FdLine::AddPollFds(std::vector<pollfd>& fds) {
  if (peerGone_) return;
  // Asked for nothing, a descriptor still reports hang-up and errors.
  short readEvents = WantsRead() ? POLLIN : 0;
  short writeEvents = WantsWrite() ? POLLOUT : 0;
  if (readFd_ == writeFd_) {
    fds.push_back({readFd_, static_cast<short>(readEvents | writeEvents), 0});
  } else {
    fds.push_back({readFd_, readEvents, 0});
    fds.push_back({writeFd_, writeEvents, 0});
  }
}

void FdLine::OnPoll(const std::vector<pollfd>& fds) {
  for (const pollfd& p : fds) {
    if (peerGone_) return;
    if (p.revents == 0) continue;
    bool hangup = (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    if (p.fd == writeFd_ && (p.revents & POLLOUT) != 0) {
      full_ = false;
      Flush();
    }
    if (p.fd == readFd_ && ((p.revents & POLLIN) != 0 || hangup)) {
      // After a hang-up, read what is still there; once nothing comes, the peer is gone.
      if (ReadAvailable() == 0 && hangup) DropCarrier();
    } else if (p.fd == writeFd_ && hangup) {
      DropCarrier();
    }
  }
}

size_t FdLine::ReadAvailable() {
  if (peerGone_) return 0;
  size_t room = std::min(kReadChunk, kBufferSize - std::min(kBufferSize, input_.size()));
  if (room == 0) return 0;
  uint8_t chunk[kReadChunk];
  long got = ReadSome(chunk, room);
  if (got > 0) {
    TakeInput(chunk, static_cast<size_t>(got));
    return static_cast<size_t>(got);
  }
  if (got == 0 || !Transient(errno)) DropCarrier();  // EOF, ECONNRESET, EIO
  return 0;
}

void FdLine::Drain(int timeoutMs) {
  long deadline = MonotonicMs() + timeoutMs;
  for (;;) {
    Flush();
    long left = deadline - MonotonicMs();
    if (!WantsWrite() || !Carrier() || left <= 0) return;
    pollfd p = {writeFd_, POLLOUT, 0};
    if (poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) return;
    if ((p.revents & POLLOUT) != 0) full_ = false;
    if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) DropCarrier();
  }
}

void FdLine::TakeInput(const uint8_t* data, size_t count) { AddInput(data, count); }

void FdLine::AddInput(const uint8_t* data, size_t count) {
  if (charset_ == charset::Charset::kCp437) {
    input_.Append(data, count);
    return;
  }
  decoder_.Decode(data, count, decoded_);
  input_.Append(decoded_.data(), decoded_.size());
  decoded_.clear();
}

size_t FdLine::EncodeByte(uint8_t ch, uint8_t* out) {
  return charset::Encode(charset_, outputState_, ch, out);
}

size_t FdLine::PlainPrefix(const uint8_t* data, size_t count) const {
  return charset::AsItIs(charset_, outputState_, data, count);
}

void FdLine::DropCarrier() {
  peerGone_ = true;
  outHead_ = 0;
  window_.next = out_.get();
  SetWindow();
}

long FdLine::ReadSome(uint8_t* buffer, size_t max) {
  if (readIsSocket_) return recv(readFd_, buffer, max, MSG_DONTWAIT);
  return read(readFd_, buffer, max);
}

long FdLine::WriteSome(const uint8_t* data, size_t count) {
  ++writes_;
  if (writeIsSocket_) return send(writeFd_, data, count, MSG_DONTWAIT | MSG_NOSIGNAL);
  return write(writeFd_, data, count);
}

}  // namespace linux_lines
