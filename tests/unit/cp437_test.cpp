// Code page 437 both ways: every glyph from 0x80 up comes back from its UTF-8, and texts with
// characters the code page lacks, broken sequences and an unfinished end.
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <string>

TEST(Cp437, EveryUpperGlyphComesBackFromItsUtf8) {
  for (int ch = 0x80; ch < 0x100; ++ch) {
    const auto byte = static_cast<uint8_t>(ch);
    EXPECT_EQ(cp437::FromUnicode(cp437::ToUnicode(byte)), byte) << ch;
    EXPECT_EQ(cp437::FromUtf8(cp437::ToUtf8(byte)), std::string(1, static_cast<char>(byte))) << ch;
  }
  EXPECT_EQ(cp437::FromUnicode(U'A'), 0);  // ASCII stands for itself, not through the table
}

TEST(Cp437, TextsFromUtf8) {
  struct Row {
    const char* name;
    std::string utf8;
    uint8_t unknown;
    std::string cp437;
  };
  const Row rows[] = {
      {"glyphs and ASCII", "Caf\xC3\xA9 \xE2\x94\x80!", '?', "Caf\x82 \xC4!"},
      {"no glyph: the stand-in", "\xE2\x82\xAC\xF0\x9F\x98\x80", '?', "??"},
      {"no glyph: kept as it came", "\xE2\x82\xAC", 0, "\xE2\x82\xAC"},
      {"broken sequence passes as it came",
       "\xC3"
       "a\xFF\x80",
       '?',
       "\xC3"
       "a\xFF\x80"},
      {"code page 437 text is not UTF-8 and stays", "\x8E\x99", '?', "\x8E\x99"},
      {"an unfinished character at the end stays", "AB\xE9", '?', "AB\xE9"},
  };
  for (const Row& r : rows) EXPECT_EQ(cp437::FromUtf8(r.utf8, r.unknown), r.cp437) << r.name;
}
