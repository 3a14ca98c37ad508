// Code page 437 output as UTF-8, from a table built once from the glyphs; the caller's UTF-8 back.
#include "platform/linux/charset.h"

#include <array>
#include <string>
#include <unordered_map>

#include "platform/cp437.h"

namespace charset {

namespace {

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
    for (size_t i = 0; i < glyph.size(); ++i) form.bytes[i] = static_cast<uint8_t>(glyph[i]);
  }
  return table;
}

// The caller's characters back: ASCII arrives as itself, so only the glyphs from 0x80 up.
std::unordered_map<char32_t, uint8_t> BuildReverse() {
  std::unordered_map<char32_t, uint8_t> reverse;
  for (int ch = 0x80; ch < 256; ++ch) reverse[cp437::ToUnicode(static_cast<uint8_t>(ch))] = static_cast<uint8_t>(ch);
  return reverse;
}

// How many bytes a sequence has by its first byte; 0 when the byte cannot start one.
size_t SequenceLength(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

size_t Encode(Charset charset, OutputState& state, uint8_t ch, uint8_t* out) {
  if (charset == Charset::kCp437) {
    out[0] = ch;
    return 1;
  }
  const ByteForm form = Classify(state, ch);
  state = form.next;
  if (!form.glyph || (ch >= 0x20 && ch < 0x7F)) {  // ASCII is its own glyph
    out[0] = ch;
    return 1;
  }
  static const std::array<Utf8Form, 256> table = BuildTable();
  const Utf8Form& glyph = table[ch];
  for (size_t i = 0; i < glyph.length; ++i) out[i] = glyph.bytes[i];
  return glyph.length;
}

void Utf8Decoder::Decode(const uint8_t* in, size_t count, std::vector<uint8_t>& out) {
  for (size_t i = 0; i < count; ++i) Step(in[i], out);
}

void Utf8Decoder::Step(uint8_t byte, std::vector<uint8_t>& out) {
  if (expected_ != 0) {
    if ((byte & 0xC0) == 0x80) {
      pending_[pendingLength_++] = byte;
      code_ = (code_ << 6) | (byte & 0x3F);
      if (pendingLength_ < expected_) return;
      static const std::unordered_map<char32_t, uint8_t> reverse = BuildReverse();
      auto found = reverse.find(code_);
      out.push_back(found != reverse.end() ? found->second : '?');
      expected_ = 0;
      return;
    }
    out.insert(out.end(), pending_, pending_ + pendingLength_);  // a broken sequence as it came
    expected_ = 0;
  }
  expected_ = SequenceLength(byte);
  if (expected_ == 0) {
    out.push_back(byte);
    return;
  }
  pending_[0] = byte;
  pendingLength_ = 1;
  code_ = byte & (0x7F >> expected_);
}

}  // namespace charset
