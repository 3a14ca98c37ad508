// The character set of the caller's terminal: code page 437 as it is (the default, what BBS
// terminals expect) or UTF-8 for terminals that do not speak code page 437
// (VORLIX_CHARSET=utf8). In UTF-8 every byte the door writes as text goes out as its code page
// 437 glyph, those below 0x20 included (the prompt's down and up triangles are 0x1F and 0x1E);
// the controls the door means as controls (BEL, BS, TAB, LF, CR, ESC) and the bytes of an ANSI
// sequence go out as themselves. The caller's UTF-8 typing comes in as code page 437 through
// cp437::Utf8Decoder.
#pragma once

#include <cstddef>
#include <cstdint>

namespace charset {

enum class Charset : uint8_t { kCp437, kUtf8 };

constexpr size_t kMaxEncoded = 3;

// Where the door's output stands: in text, right after an ESC, or inside an ESC [ sequence.
enum class OutputState : uint8_t { kText, kEscape, kSequence };

// The controls the door means as controls wherever they stand.
constexpr bool IsControl(uint8_t ch) {
  return ch == 7 || ch == 8 || ch == 9 || ch == 10 || ch == 13 || ch == 27;
}

// How one byte of output goes out from `state`: as its glyph, or as itself; and the state
// after it. A sequence broken off by a byte that cannot belong to it ends there, and that byte
// is taken as in text.
struct ByteForm {
  bool glyph;
  OutputState next;
};
constexpr ByteForm Classify(OutputState state, uint8_t ch) {
  switch (state) {
    case OutputState::kEscape:
      if (ch == '[') return {false, OutputState::kSequence};
      if (ch >= 0x20 && ch <= 0x7E) return {false, OutputState::kText};  // ESC and one byte
      break;
    case OutputState::kSequence:
      if (ch >= 0x20 && ch <= 0x3F) return {false, OutputState::kSequence};   // parameters
      if (ch >= 0x40 && ch <= 0x7E) return {false, OutputState::kText};       // the final byte
      if (IsControl(ch) && ch != 27) return {false, OutputState::kSequence};  // acted on inside
      break;
    case OutputState::kText: break;
  }
  if (ch == 27) return {false, OutputState::kEscape};
  return {!IsControl(ch), OutputState::kText};
}

// The bytes for one code page 437 byte in the charset; returns how many it wrote to `out`.
// `state` follows the output (only UTF-8 needs it).
size_t Encode(Charset charset, OutputState& state, uint8_t ch, uint8_t* out);
// How many of the bytes from `data` on Encode writes as they are from `state`, leaving it as it
// is: every byte in code page 437; in UTF-8, ASCII text and the controls other than ESC.
size_t AsItIs(Charset charset, OutputState state, const uint8_t* data, size_t count);

}  // namespace charset
