// Any bytes from the sysop's terminal through the key decoder, fed in pieces as reads would
// deliver them: it always makes progress once told nothing more is coming, consumes no more
// than it was given, and a key is never an extended key with scan code 0.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/linux/key_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t piece = data[0] % 16 + 1;
  std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string pending;
  for (size_t at = 0; at < input.size(); at += piece) {
    pending.append(input.substr(at, piece));
    key_decode::Decoded got = key_decode::Decode(pending, false);
    if (got.consumed > pending.size()) __builtin_trap();
    for (const key_decode::PcKey& key : got.keys)
      if (key.extended && key.code == 0) __builtin_trap();
    pending.erase(0, got.consumed);
  }
  key_decode::Decoded last = key_decode::Decode(pending, true);
  if (last.consumed != pending.size()) __builtin_trap();
  return 0;
}
