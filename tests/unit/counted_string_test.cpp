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

TEST(CountedString, CopyAndPosCountFromOne) {
  CountedString s("hello world");
  EXPECT_EQ(s.Copy(7, 5).View(), "world");
  EXPECT_EQ(s.Copy(10, 50).View(), "ld");
  EXPECT_EQ(s.Pos("o"), 5);
  EXPECT_EQ(s.Pos("zz"), 0);
  EXPECT_EQ(s.At(1), 'h');
}
