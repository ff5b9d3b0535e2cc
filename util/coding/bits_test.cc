/*
 * Checks the bit utilities against hand-computed values and runs the encoder and decoder against
 * each other. The round-trip tests keep the encoder in an inner scope, so that its destructor
 * writes the last partial byte before the string is read. Other cases cover malformed gamma codes,
 * skips across buffer refills and the edge entries of the tables.
 */
#include <string>

#include "gtest/gtest.h"
#include "util/coding/bit_decoder.h"
#include "util/coding/bit_encoder.h"
#include "util/coding/bits.h"

namespace {

TEST(BitsTest, Log2Ceiling) {
  // The wanted values are indexed by v, from the special case -1 for 0 up to 3 for 5.
  const int kWant[] = {-1, 0, 1, 2, 2, 3};
  for (uint32_t v = 0; v < 6; ++v) {
    EXPECT_EQ(Bits::Log2Ceiling(v), kWant[v]);
    EXPECT_EQ(Bits::Log2Ceiling64(v), kWant[v]);
    EXPECT_EQ(Bits::Log2Ceiling128(v), kWant[v]);
  }
  EXPECT_EQ(Bits::Log2Ceiling(257), 9);
  EXPECT_EQ(Bits::Log2Ceiling(512), 9);
  EXPECT_EQ(Bits::Log2Ceiling(UINT32_MAX), 32);
  EXPECT_EQ(Bits::Log2Ceiling64(uint64_t{1} << 40), 40);
  EXPECT_EQ(Bits::Log2Ceiling64(UINT64_MAX), 64);
  EXPECT_EQ(Bits::Log2Ceiling128(absl::MakeUint128(1, 0)), 64);
  EXPECT_EQ(Bits::Log2Ceiling128(absl::MakeUint128(1, 1)), 65);
  EXPECT_EQ(Bits::Log2Ceiling128(absl::Uint128Max()), 128);
}

TEST(BitsTest, CountAndCappedDifference) {
  // Nine bytes make Count() use both its eight-byte step and its single-byte tail.
  const std::string a("\xFF\x0F\x00\x01\x80\xFF\xFF\xFF\x03", 9);
  EXPECT_EQ(Bits::Count(a.data(), a.size()), 8 + 4 + 0 + 1 + 1 + 24 + 2);
  const std::string b(a.size(), '\0');
  EXPECT_EQ(Bits::CappedDifference(a.data(), b.data(), a.size(), 100), 40);
  // Stops once the running sum exceeds the cap: a lower bound above it.
  const int capped = Bits::CappedDifference(a.data(), b.data(), a.size(), 10);
  // The first two bytes add 8 and 4, and the sum of 12 ends the loop.
  EXPECT_GT(capped, 10);
  EXPECT_LT(capped, 40);
}

TEST(BitCodingTest, FixedWidthRoundTrip) {
  std::string out;
  {
    BitEncoder be(&out);
    be.PutBits(5, 3);
    be.PutBits(0x1234, 13);
    be.PutBits(0xDEADBEEFCAFEF00D, 64);
    be.PutBits(1, 1);
  }
  EXPECT_EQ(out.size(), 11u);  // 81 bits
  EXPECT_EQ(static_cast<unsigned char>(out[0]) & 7, 5);  // LSB first
  BitDecoder bd(out.data(), out.size());
  uint32_t v = 0;
  ASSERT_TRUE(bd.GetBits(3, &v));
  EXPECT_EQ(v, 5u);
  ASSERT_TRUE(bd.GetBits(13, &v));
  EXPECT_EQ(v, 0x1234u);
  uint64_t v64 = 0;
  // After the first 16 bits the buffer holds 48, so this read takes those, refills from the last
  // three bytes and takes 16 more.
  ASSERT_TRUE(bd.GetBits64(64, &v64));
  EXPECT_EQ(v64, 0xDEADBEEFCAFEF00Du);
  ASSERT_TRUE(bd.GetBits(1, &v));
  EXPECT_EQ(v, 1u);
  // Eleven bytes hold 88 bits, and the 7 padding bits read like data, so it takes a request for 8
  // to fail.
  EXPECT_EQ(bd.bits_remaining(), 7u);
  EXPECT_FALSE(bd.GetBits(8, &v));
}

TEST(BitCodingTest, GammaCodes) {
  // 5 = n 2: ones "11", zero, low bits "10" (LSB first: 1 then 0).
  EXPECT_EQ(BitEncoder::gamma_[5] >> 24, 5u);
  char text[8];
  BitEncoder::UnparseLSBFirst(text, BitEncoder::gamma_[5] & 0xFFFFFF, 5);
  EXPECT_STREQ(text, "11010");

  std::string out;
  // 255 is the last value served from the table and 256 the first that is encoded piece by piece;
  // 0xFFFFFFFF needs the longest code, 63 bits.
  const uint32_t kValues[] = {1, 2, 3, 255, 256, 1000, 65535, 0x7FFFFFFF,
                              0xFFFFFFFF};
  {
    BitEncoder be(&out);
    for (uint32_t v : kValues) be.PutGamma(v);
  }
  BitDecoder bd(out.data(), out.size());
  for (uint32_t want : kValues) {
    uint32_t v = 0;
    ASSERT_TRUE(bd.GetGamma(&v));
    EXPECT_EQ(v, want);
  }
}

TEST(BitCodingTest, GammaFailures) {
  // 32 leading ones: longer than any code of a 32-bit value.
  const std::string ones(5, '\xFF');
  BitDecoder too_long(ones.data(), ones.size());
  uint32_t v;
  // The ones are counted eight at a time, so the limit of 31 is passed at 32, before the fifth
  // byte is looked at.
  EXPECT_FALSE(too_long.GetGamma(&v));
  // The data ends inside the code: seven ones, the zero, then no low bits.
  const std::string cut = "\x7F";
  BitDecoder truncated(cut.data(), cut.size());
  EXPECT_FALSE(truncated.GetGamma(&v));
}

TEST(BitCodingTest, SkipAndTables) {
  const std::string data = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A";
  BitDecoder bd(data.data(), data.size());
  bd.SkipBits(12);
  uint32_t v = 0;
  ASSERT_TRUE(bd.GetBits(8, &v));
  // Bit 12 is the middle of the second byte: its high half, 0, becomes the low half of the result
  // and the 3 of the next byte the high half.
  EXPECT_EQ(v, 0x30u);
  bd.SkipBits(46);  // to bit 66: the top 6 bits of 0x09, 2 bits of 0x0A
  ASSERT_TRUE(bd.GetBits(8, &v));
  // 0x09 >> 2 is 2, and the low two bits of 0x0A, binary 10, land in bits 6 and 7 as 0x80. Six
  // bits are left in the buffer at this point, so the read also crosses a refill.
  EXPECT_EQ(v, 0x82u);

  EXPECT_EQ(BitDecoder::unary_decode_table[0], 1);
  EXPECT_EQ(BitDecoder::unary_decode_table[0x0B], 3);
  EXPECT_EQ(BitDecoder::unary_decode_table[255], 9);
  EXPECT_EQ(BitEncoder::log2_table_[0], 0);
  EXPECT_EQ(BitEncoder::log2_table_[255], 7);
  EXPECT_EQ(BitEncoder::mask_[64], UINT64_MAX);
  EXPECT_EQ(BitEncoder::ReverseBits(3, 0b110), 0b011u);
  EXPECT_EQ(BitEncoder::ReverseBits(0, 5), 0u);
  EXPECT_EQ(BitEncoder::ReverseBits(32, 1), 0x80000000u);
}

}  // namespace
