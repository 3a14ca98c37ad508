// Words, fitting, and the number and case conversions of the session.
#include "session/text.h"

#include <gtest/gtest.h>

#include "session/session.h"

TEST(WordAt, WordsAndTheLeadingSpace) {
  struct Case {
    const char* text;
    int n;
    const char* word;
  };
  const Case cases[] = {
      {"abc def", 1, "abc"},
      {"abc def", 2, "def"},
      {"abc   def  ghi", 3, "ghi"},
      {" abc", 1, " abc"},  // word 1 starts at position 1, even on a space
      {" abc def", 2, "def"},
      {"  abc", 1, " "},  // the space at position 1 and nothing up to the next space
      {"  abc", 2, "abc"},
      {"abc def", 3, ""},  // beyond the text
      {"abc   ", 2, ""},   // trailing spaces hold no word
      {"", 1, ""},
      {"A.ZIP B.ZIP ", 2, "B.ZIP"},
      {"A.ZIP B.ZIP ", 3, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WordAt(c.text, c.n).View(), c.word) << "'" << c.text << "' word " << c.n;
}

TEST(FitText, CutsAndPads) {
  EXPECT_EQ(FitText("abcdef", 3, false).View(), "abc");
  EXPECT_EQ(FitText("abcdef", 3, true).View(), "abc");
  EXPECT_EQ(FitText("ab", 5, false).View(), "ab");
  EXPECT_EQ(FitText("ab", 5, true).View(), "ab   ");
  EXPECT_EQ(FitText("", 0, true).View(), "");
}

TEST(FirstWord, UpToTheFirstSpace) {
  EXPECT_EQ(FirstWord("FILE.ZIP  1234").View(), "FILE.ZIP");
  EXPECT_EQ(FirstWord(" FILE.ZIP").View(), "");
  EXPECT_EQ(FirstWord("ONE").View(), "ONE");
}

TEST(TextToInt, DecimalHexAndNotANumber) {
  struct Case {
    const char* text;
    int32_t value;
  };
  const Case cases[] = {
      {"255", 255},
      {"$FF", 255},
      {"$ff", 255},
      {"01", 1},
      {"-1", -1},
      {"+7", 7},
      {"0", 0},
      {"abc", 0},
      {"3x", 0},
      {"", 0},
      {"$", 0},
      {"$G", 0},
      {" 1", 0},
      {"-", 0},
      {"$3F8", 0x3F8},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"2147483648", 0},
      {"99999999999999999999", 0},
      {"$FFFFFFFF", -1},
      {"$100000000", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(TextToInt(c.text), c.value) << "'" << c.text << "'";
}

TEST(IntToText, NoPadding) {
  EXPECT_EQ(IntToText(0).View(), "0");
  EXPECT_EQ(IntToText(-42).View(), "-42");
  EXPECT_EQ(IntToText(INT32_MIN).View(), "-2147483648");
}

TEST(UpperCase, OnlyLettersAToZ) {
  EXPECT_EQ(UpperCase("c:\\bbs\\config.1").View(), "C:\\BBS\\CONFIG.1");
  // Bytes above 127 (code page 437 accented letters) stay as they are.
  EXPECT_EQ(UpperCase("\x84"
                      "a{z")
                .View(),
            "\x84"
            "A{Z");
}
