// Code page 437 output as UTF-8, from a table built once from the glyphs.
#include "platform/linux/charset.h"

#include <array>
#include <string>

#include "platform/cp437.h"

namespace charset {

namespace {

// Holds one glyph's UTF-8 bytes; only the first `length` of them count.
struct Utf8Form {
  uint8_t length;
  uint8_t bytes[kMaxEncoded];
};

std::array<Utf8Form, 256> BuildTable() {
  std::array<Utf8Form, 256> table{};
  for (int ch = 0; ch < 256; ++ch) {
    Utf8Form& form = table[ch];
    std::string glyph = cp437::ToUtf8(static_cast<uint8_t>(ch));
    form.length = static_cast<uint8_t>(glyph.size());
    // Nothing here checks the bound, so no glyph may be longer than kMaxEncoded bytes.
    for (size_t i = 0; i < glyph.size(); ++i) form.bytes[i] = static_cast<uint8_t>(glyph[i]);
  }
  return table;
}

// 0x7F is left out because code page 437 draws a house there, so it goes through the table.
constexpr bool IsOwnGlyph(uint8_t ch) { return ch >= 0x20 && ch < 0x7F; }  // ASCII

// The bytes Encode writes as they are from the text state, staying in it.
constexpr std::array<bool, 256> PlainInText() {
  std::array<bool, 256> plain{};
  for (int ch = 0; ch < 256; ++ch) {
    const ByteForm form = Classify(OutputState::kText, static_cast<uint8_t>(ch));
    // Must match the test in Encode, or AsItIs would pass bytes Encode translates. ESC fails
    // because it leaves kText.
    plain[ch] = form.next == OutputState::kText && (!form.glyph || IsOwnGlyph(ch));
  }
  return plain;
}
constexpr std::array<bool, 256> kPlainInText = PlainInText();

}  // namespace

size_t Encode(Charset charset, OutputState& state, uint8_t ch, uint8_t* out) {
  if (charset == Charset::kCp437) {
    out[0] = ch;
    return 1;
  }
  const ByteForm form = Classify(state, ch);
  // Stored before the byte is written, so the next call sees this byte's effect: after ESC, '['
  // opens a sequence.
  state = form.next;
  if (!form.glyph || IsOwnGlyph(ch)) {
    out[0] = ch;
    return 1;
  }
  static const std::array<Utf8Form, 256> table = BuildTable();
  const Utf8Form& glyph = table[ch];
  for (size_t i = 0; i < glyph.length; ++i) out[i] = glyph.bytes[i];
  return glyph.length;
}

size_t AsItIs(Charset charset, OutputState state, const uint8_t* data, size_t count) {
  if (charset == Charset::kCp437) return count;
  // Inside a sequence the caller has to go byte by byte through Encode, which tracks its end.
  if (state != OutputState::kText) return 0;
  size_t n = 0;
  while (n < count && kPlainInText[data[n]]) ++n;
  // For 0x41 0x0A 0xDB this is 2: the block glyph stops the run.
  return n;
}

}  // namespace charset
