// Code page 437 both ways: its glyphs as Unicode and UTF-8 (the local screen for the sysop's
// terminal and the screen dump, the caller's output for VORLIX_CHARSET=utf8, the tools'
// display), and UTF-8 back to code page 437 (the caller's typing, names from drop files, text a
// sysop types into a record).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cp437 {

char32_t ToUnicode(uint8_t ch);  // the glyph a PC shows for the byte (0x00-0x1F as symbols)
std::string ToUtf8(uint8_t ch);
void AppendUtf8(std::string& out, char32_t code);  // any code point below 0x10000

// The byte from 0x80 up whose glyph is `code`; 0 when there is none (ASCII is itself).
uint8_t FromUnicode(char32_t code);

// One UTF-8 character at the start of `bytes`: its length and code point; length 0 when the
// bytes are not UTF-8 there, with `unfinished` set when they may still become a character.
struct Utf8Char {
  size_t length = 0;
  char32_t code = 0;
  bool unfinished = false;
};
Utf8Char ReadUtf8(std::string_view bytes);

// UTF-8 as code page 437, across reads: a character with a code page 437 glyph becomes that
// byte, one without becomes `unknown` (or stays as its UTF-8 bytes when `unknown` is 0), and
// bytes that are not UTF-8 pass as they are.
class Utf8Decoder {
 public:
  explicit Utf8Decoder(uint8_t unknown = '?') : unknown_(unknown) {}
  void Decode(const uint8_t* in, size_t count, std::vector<uint8_t>& out);
  void Finish(std::vector<uint8_t>& out);  // an unfinished character at the end, as it came

 private:
  void Step(uint8_t byte, std::vector<uint8_t>& out);
  uint8_t unknown_;
  std::string pending_;
};

// A whole text from UTF-8 to code page 437 as Utf8Decoder takes it.
std::string FromUtf8(std::string_view text, uint8_t unknown = '?');

}  // namespace cp437
