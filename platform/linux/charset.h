// The character set of the caller's terminal: code page 437 as it is (the default, what BBS
// terminals expect) or UTF-8 for terminals that do not speak code page 437
// (VORLIX_CHARSET=utf8). On output, control bytes 0x00-0x1F and 0x7F pass as themselves, so
// ESC sequences, CR LF and backspaces survive; the caller's UTF-8 typing comes in as code page 437.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace charset {

enum class Charset : uint8_t { kCp437, kUtf8 };

constexpr size_t kMaxEncoded = 3;

// The bytes for one code page 437 byte in the charset; returns how many it wrote to `out`.
size_t Encode(Charset charset, uint8_t ch, uint8_t* out);

// The caller's UTF-8 as code page 437, across reads: a character with a code page 437 glyph
// becomes that byte, one without becomes '?', and bytes that are not UTF-8 pass as they are.
class Utf8Decoder {
 public:
  void Decode(const uint8_t* in, size_t count, std::vector<uint8_t>& out);

 private:
  void Step(uint8_t byte, std::vector<uint8_t>& out);
  uint8_t pending_[4] = {};
  size_t pendingLength_ = 0;
  size_t expected_ = 0;
  char32_t code_ = 0;
};

}  // namespace charset
