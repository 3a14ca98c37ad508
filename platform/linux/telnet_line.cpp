// The telnet line: decoding input, escaping output, sending the codec's replies.
#include "platform/linux/telnet_line.h"

namespace linux_lines {

// Received bytes pass through the codec, which splits them into the caller's data and protocol
// replies, and both are queued on the base line. The two buffers are kept between calls and left
// empty by each one.
TelnetLine::TelnetLine(int fd, charset::Charset charset) : FdLine(fd, fd, charset, true) {
  codec_.Start(replies_);
  AddOutput(replies_.data(), replies_.size());
  replies_.clear();
}

void TelnetLine::TakeInput(const uint8_t* data, size_t count) {
  codec_.Decode(data, count, data_, replies_);
  AddInput(data_.data(), data_.size());
  AddOutput(replies_.data(), replies_.size());
  data_.clear();
  replies_.clear();
}

size_t TelnetLine::EncodeByte(uint8_t ch, uint8_t* out) {
  uint8_t glyph[charset::kMaxEncoded];
  size_t glyphLength = FdLine::EncodeByte(ch, glyph);
  size_t length = 0;
  for (size_t i = 0; i < glyphLength; ++i) length += codec_.Encode(glyph[i], out + length);
  return length;
}

// A byte may skip encoding only when both the charset and the codec leave it unchanged.
size_t TelnetLine::PlainPrefix(const uint8_t* data, size_t count) const {
  return codec_.AsItIs(data, FdLine::PlainPrefix(data, count));
}

}  // namespace linux_lines
