/*
 * Pins the exact excerpt text at the 64-byte boundary and the once-until-reset behaviour of the
 * rate limit.
 */
#include "strings/encoding/log_excerpt.h"

#include <string>

#include "gtest/gtest.h"

namespace TOLVAx_strings {
namespace {

TEST(LogExcerptTest, EscapesAndBoundsTheInput) {
  const std::string exactly(64, 'a');
  struct Case {
    std::string text;
    std::string shown;
  };
  // The explicit length 6 keeps the NUL in the second case, where a plain literal would end.
  for (const Case& c : {
           Case{"", "\"\" (0 bytes)"},
           Case{std::string("q\"\\\n\x00\xff", 6), "\"q\\\"\\\\\\n\\x00\\xff\" (6 bytes)"},
           Case{exactly, "\"" + exactly + "\" (64 bytes)"},
           Case{exactly + "bc", "\"" + exactly + "\"... (66 bytes)"},
       }) {
    EXPECT_EQ(LogExcerpt(c.text), c.shown);
  }
  // However long the input, the line shows 64 bytes of it.
  std::string escaped;
  for (int i = 0; i < 64; ++i) escaped += "\\x01";
  // 1 << 20 is 1048576 bytes, of which 64 are shown at four characters each.
  EXPECT_EQ(LogExcerpt(std::string(1 << 20, '\x01')),
            "\"" + escaped + "\"... (1048576 bytes)");
}

TEST(LogRateLimitTest, DueOnceUntilReset) {
  static LogRateLimit limit;
  // Brings the limit to a known state first.
  LogRateLimit::ResetAllForTesting();
  EXPECT_TRUE(limit.Due());
  // The loop takes far less than the 60 seconds after which the limit would be due again.
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(limit.Due());
  LogRateLimit::ResetAllForTesting();
  EXPECT_TRUE(limit.Due());
  EXPECT_FALSE(limit.Due());
  // Another site has its own limit.
  static LogRateLimit other;
  EXPECT_TRUE(other.Due());
}

}  // namespace
}  // namespace TOLVAx_strings
