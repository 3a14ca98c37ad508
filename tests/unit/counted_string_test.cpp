// CountedString: capacity cuts silently; 1-based positions.
#include "platform/counted_string.h"

#include <gtest/gtest.h>

TEST(CountedString, AssignmentCutsAtTheTargetsCapacity) {
  CountedString field(3);
  field = "ANSI";
  EXPECT_EQ(field.View(), "ANS");
  CountedString wide = field + "-more";
  EXPECT_EQ(wide.View(), "ANS-more");
  EXPECT_EQ(wide.Capacity(), 255);
  field = wide;
  EXPECT_EQ(field.View(), "ANS");
}

TEST(CountedString, AppendAndPrependStopAtCapacity) {
  CountedString s(2);
  s.Append("abc");
  EXPECT_EQ(s.View(), "ab");
  s.Prepend('x');
  EXPECT_EQ(s.View(), "xa");
  CountedString full(std::string(300, 'z'));
  EXPECT_EQ(full.Length(), 255);
}

// Pieces of every length around the word sizes, after texts of a few lengths, and a string's
// own text appended to itself: each ends as the two texts one after the other.
TEST(CountedString, AppendJoinsPiecesOfEveryLength) {
  const std::string letters = "abcdefghijklmnopqrstu";
  for (size_t before : {0, 1, 7, 250}) {
    for (size_t length = 0; length <= letters.size(); ++length) {
      SCOPED_TRACE(std::to_string(before) + " then " + std::to_string(length));
      CountedString s(std::string(before, '-'));
      s.Append(std::string_view(letters).substr(0, length));
      EXPECT_EQ(s.View(), (std::string(before, '-') + letters.substr(0, length)).substr(0, 255));
      CountedString self(letters.substr(0, length));
      self.Append(self.View());
      EXPECT_EQ(self.View(), letters.substr(0, length) + letters.substr(0, length));
    }
  }
}

TEST(CountedString, CopyAndPosCountFromOne) {
  CountedString s("hello world");
  EXPECT_EQ(s.Copy(7, 5).View(), "world");
  EXPECT_EQ(s.Copy(10, 50).View(), "ld");
  EXPECT_EQ(s.Pos("o"), 5);
  EXPECT_EQ(s.Pos("zz"), 0);
  EXPECT_EQ(s.At(1), 'h');
}
