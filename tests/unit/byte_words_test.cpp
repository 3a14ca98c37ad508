// Eight bytes at a time: the first byte a scan seeks is found exactly, whatever the bytes after
// it make of the marks.
#include "platform/byte_words.h"

#include <gtest/gtest.h>

#include <string>

namespace {

uint64_t Word(const std::string& eight) { return byte_words::Load(eight.data()); }

TEST(ByteWords, TheFirstMarkedByteIsTheFirstThatMatches) {
  const struct {
    const char* text;  // eight bytes
    bool below;        // below `value`, or equal to it
    uint8_t value;
    size_t first;
  } cases[] = {
      {"@Aaaaaaa", false, '@', 0},  // the byte after a match can be marked by the borrow
      {"abc@A@zz", false, '@', 3},
      {"abcdefg@", false, '@', 7},
      {"ab\x01"
       "cdefg",
       false, 1, 2},
      {"abcdef\r\n", true, 14, 6},
      {"\nabcdefg", true, 14, 0},
      {"abc\x0d\x01"
       "def",
       true, 14, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const uint64_t word = Word(std::string(c.text, 8));
    const uint64_t marks = c.below ? byte_words::BelowMarks(word, c.value)
                                   : byte_words::EqualMarks(word, c.value);
    ASSERT_NE(marks, 0u);
    EXPECT_EQ(byte_words::FirstMarked(marks), c.first);
  }
  EXPECT_EQ(byte_words::EqualMarks(Word("abcdefgh"), '@'), 0u);
  EXPECT_EQ(byte_words::BelowMarks(Word("abcdefgh"), 14), 0u);
}

}  // namespace
