// The telnet codec and the UTF-8 input decoder on arbitrary caller bytes, split into reads at
// arbitrary points: they must not crash, and never give more data (or replies) than the bytes
// they got (a flood of requests cannot make the door send more than it receives).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/cp437.h"
#include "platform/linux/charset.h"
#include "platform/linux/telnet_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  telnet::Codec door;
  std::vector<uint8_t> offers;
  door.Start(offers);

  // The first byte picks the read size, the rest is the caller's stream.
  size_t step = data[0] % 17 + 1;
  std::vector<uint8_t> decoded;
  std::vector<uint8_t> replies;
  for (size_t at = 1; at < size; at += step) {
    size_t count = size - at < step ? size - at : step;
    door.Decode(data + at, count, decoded, replies);
  }
  if (decoded.size() + replies.size() > size - 1) std::abort();
  std::vector<uint8_t> cp437;
  cp437::Utf8Decoder utf8;
  utf8.Decode(decoded.data(), decoded.size(), cp437);
  if (cp437.size() > decoded.size()) std::abort();
  for (uint8_t ch : decoded) {
    uint8_t wire[telnet::kMaxEncoded];
    if (door.Encode(ch, wire) > telnet::kMaxEncoded) std::abort();
  }
  return 0;
}
