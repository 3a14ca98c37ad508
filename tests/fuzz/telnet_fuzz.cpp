// The telnet codec on arbitrary caller bytes, split into reads at arbitrary points: it must not
// crash, and it never gives more data or more replies than the bytes it got (a flood of
// requests cannot make the door send more than it receives).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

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
  for (uint8_t ch : decoded) {
    uint8_t wire[telnet::kMaxEncoded];
    if (door.Encode(ch, wire) > telnet::kMaxEncoded) std::abort();
  }
  return 0;
}
