/*
 * Pins the byte order, growth and ownership rules of Encoder. Mixed writes are compared with a
 * literal string, then repeated after enough writes to force reallocation. Separate cases measure
 * capacity through avail() and show that borrowed memory is written in place and never grown.
 */
#include "util/coding/encoder.h"

#include <string>
#include <utility>

#include "gtest/gtest.h"

namespace {

TEST(EncoderTest, GrowsOwnedBufferAndKeepsData) {
  Encoder e;
  EXPECT_TRUE(e.ensure_allowed());
  e.put32(0x7AF663FB);
  e.put8(1);
  // 300 is 2 * 128 + 44, so it is written as AC 02.
  e.put_varint32(300);
  e.put64(0x0102030405060708);
  e.putn("xyz", 3);
  const std::string want =
      std::string("\xFB\x63\xF6\x7A\x01\xAC\x02", 7) +
      std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8) + "xyz";
  EXPECT_EQ(std::string(e.base(), e.length()), want);
  for (int i = 0; i < 1000; ++i) e.put16(0xBEEF);
  EXPECT_EQ(e.length(), want.size() + 2000);
  EXPECT_EQ(std::string(e.base(), want.size()), want);

  e.Resize(4);
  EXPECT_EQ(std::string(e.base(), e.length()), "\xFB\x63\xF6\x7A");

  Encoder moved = std::move(e);
  // A moved-from encoder must read as empty.
  EXPECT_EQ(e.length(), 0u);
  EXPECT_EQ(moved.length(), 4u);
}

TEST(EncoderTest, GrowthDoublesTheWrittenLength) {
  Encoder e;
  e.EnsureSlowPath(10);
  // Fills the buffer exactly, so the next request has to reallocate.
  e.putn("0123456789", 10);
  EXPECT_EQ(e.avail(), 0u);
  e.EnsureSlowPath(3);  // max(2 * 10, 10 + 3)
  EXPECT_EQ(e.avail(), 10u);
}

TEST(EncoderTest, CallerMemory) {
  char buf[8];
  Encoder e(buf, sizeof(buf));
  EXPECT_FALSE(e.ensure_allowed());
  e.put32(1);
  EXPECT_EQ(e.avail(), 4u);
  EXPECT_EQ(e.base(), buf);
}

// Four bytes do not fit in the two lent, and Resize cannot extend the data.
TEST(EncoderDeathTest, ContractViolations) {
  EXPECT_DEATH(
      {
        char buf[2];
        Encoder e(buf, sizeof(buf));
        e.put32(1);
      },
      "ensure_allowed\\(\\)");
  EXPECT_DEATH(
      {
        Encoder e;
        e.put8(1);
        e.Resize(2);
      },
      "length\\(\\) >= N");
}

}  // namespace
