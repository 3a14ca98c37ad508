// The character set of the caller's output: code page 437 as it is (the default, what BBS
// terminals expect) or UTF-8 for terminals that do not speak code page 437
// (VORLIX_CHARSET=utf8). Control bytes 0x00-0x1F and 0x7F pass as themselves, so a caller's
// ESC sequences, CR LF and backspaces survive.
#pragma once

#include <cstddef>
#include <cstdint>

namespace charset {

enum class Charset : uint8_t { kCp437, kUtf8 };

constexpr size_t kMaxEncoded = 3;

// The bytes for one code page 437 byte in the charset; returns how many it wrote to `out`.
size_t Encode(Charset charset, uint8_t ch, uint8_t* out);

}  // namespace charset
