// Argument 2 as the lister reads it: the private area's minimum security level.
#include <gtest/gtest.h>

#include "lister/lister.h"

TEST(PrivateMinLevel, OnlyADecimalNumberFrom0To255) {
  struct Case {
    const char* argument;
    std::optional<uint8_t> level;
  };
  // An empty optional means rejected, which keeps it apart from the valid level 0. Leading zeros
  // are accepted. Cutting large numbers to a byte would wrongly pass: 256 would become 0, and
  // 99999999999 would become 255.
  const Case cases[] = {
      {"0", 0},
      {"255", 255},
      {"007", 7},
      {"0255", 255},
      {"256", std::nullopt},
      {"-1", std::nullopt},
      {"", std::nullopt},
      {"$10", std::nullopt},
      {"1a", std::nullopt},
      {" 5", std::nullopt},
      {"99999999999", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PrivateMinLevel(c.argument), c.level) << "'" << c.argument << "'";
}
