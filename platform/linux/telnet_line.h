// A caller's line on a socket that speaks telnet: the descriptor line with the telnet codec
// between the wire and the door. Our option offers go out as soon as the line is made.
#pragma once

#include "platform/linux/fd_line.h"
#include "platform/linux/telnet_codec.h"

namespace linux_lines {

class TelnetLine : public FdLine {
 public:
  TelnetLine(int fd, charset::Charset charset);
  const telnet::Codec& Codec() const { return codec_; }

 protected:
  void TakeInput(const uint8_t* data, size_t count) override;
  size_t EncodeByte(uint8_t ch, uint8_t* out) override;
  size_t PlainPrefix(const uint8_t* data, size_t count) const override;

 private:
  telnet::Codec codec_;
  std::vector<uint8_t> data_;
  std::vector<uint8_t> replies_;
};

}  // namespace linux_lines
