/*
 * Checks the varint and two-values codecs against fixed byte strings, by round trips and with
 * malformed input. The round trips compare the coding paths with one another, so the string
 * appenders, the raw encoder and the length functions of Encoder have to agree. The failure cases
 * place one bit too many, or a limit one byte too early, right at the boundary where a parser must
 * refuse.
 */
#include "util/coding/varint.h"

#include <string>

#include "gtest/gtest.h"
#include "util/coding/encoder.h"
#include "util/coding/two_values_varint.h"

namespace {

std::string Enc32(uint32_t v) {
  std::string s;
  Varint::Append32(&s, v);
  return s;
}

std::string Enc64(uint64_t v) {
  std::string s;
  Varint::Append64(&s, v);
  return s;
}

TEST(VarintTest, KnownEncodings) {
  EXPECT_EQ(Enc32(300), "\xAC\x02");
  // Built by count, because a literal holding only a zero byte would compare as an empty string.
  EXPECT_EQ(Enc32(0), std::string(1, '\0'));
  EXPECT_EQ(Enc32(127), "\x7F");
  // Four bytes carry 28 bits, and the last holds the remaining four, 0F.
  EXPECT_EQ(Enc32(UINT32_MAX), "\xFF\xFF\xFF\xFF\x0F");
  EXPECT_EQ(Enc64(UINT64_MAX), "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01");
  EXPECT_EQ(Enc64(300), "\xAC\x02");
}

TEST(VarintTest, RoundTripsAndLengths) {
  for (int bit = 0; bit < 64; ++bit) {
    // Values next to each power of two cover the places where the length changes, such as 127 with
    // one byte and 128 with two.
    for (uint64_t v : {(uint64_t{1} << bit) - 1, uint64_t{1} << bit,
                       (uint64_t{1} << bit) + 1}) {
      const std::string s = Enc64(v);
      EXPECT_EQ(static_cast<int>(s.size()), Encoder::varint64_length(v)) << v;
      char buf[Varint::kMax64];
      // The raw encoder must return a position that matches the length of the appended string.
      EXPECT_EQ(Varint::Encode64(buf, v) - buf, static_cast<ptrdiff_t>(s.size()));
      EXPECT_EQ(std::string(buf, s.size()), s);
      uint64_t back = 0;
      EXPECT_EQ(Varint::Parse64(s.data(), &back), s.data() + s.size());
      EXPECT_EQ(back, v);
      // With the limit exactly at the end, encodings under ten bytes go through the bounded loop
      // and ten-byte ones through Parse64.
      EXPECT_EQ(Varint::Parse64WithLimit(s.data(), s.data() + s.size(), &back),
                s.data() + s.size());
      if (v <= UINT32_MAX) {
        const uint32_t v32 = static_cast<uint32_t>(v);
        // A value that fits in 32 bits has the same bytes from either encoder.
        EXPECT_EQ(Enc32(v32), s);
        EXPECT_EQ(static_cast<int>(s.size()), Encoder::varint32_length(v32));
        uint32_t back32 = 0;
        EXPECT_EQ(Varint::Parse32(s.data(), &back32), s.data() + s.size());
        EXPECT_EQ(back32, v32);
      }
    }
  }
}

TEST(VarintTest, RejectsBitsBeyondTheWidth) {
  uint32_t v32 = 7;
  // 0x10 in the fifth byte would be bit 32 of the value.
  EXPECT_EQ(Varint::Parse32("\xFF\xFF\xFF\xFF\x10", &v32), nullptr);
  // The earlier 7 shows that a refused parse does not write its output.
  EXPECT_EQ(v32, 7u);
  // The low bits of 8F would fit, but its continuation bit asks for a sixth byte.
  EXPECT_EQ(Varint::Parse32("\xFF\xFF\xFF\xFF\x8F", &v32), nullptr);
  uint64_t v64 = 7;
  // 2 in the tenth byte would be bit 64.
  EXPECT_EQ(Varint::Parse64("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x02", &v64),
            nullptr);
  EXPECT_EQ(v64, 7u);
}

TEST(VarintTest, ParseWithLimit) {
  const char two[] = "\xAC\x02";
  uint64_t v = 0;
  // The limit falls after AC, which still continues.
  EXPECT_EQ(Varint::Parse64WithLimit(two, two + 1, &v), nullptr);
  EXPECT_EQ(Varint::Parse64WithLimit(two, two + 2, &v), two + 2);
  EXPECT_EQ(v, 300u);
  EXPECT_EQ(Varint::Parse64WithLimit(two, two, &v), nullptr);
  // Nine continuing bytes with fewer than ten bytes available.
  const std::string nine(9, '\x80');
  EXPECT_EQ(Varint::Parse64WithLimit(nine.data(), nine.data() + 9, &v), nullptr);
}

TEST(VarintTest, BackwardParse) {
  const char bytes[] = "\x05\xAC\x02";
  const char* end = bytes + 3;
  uint32_t v = 0;
  EXPECT_EQ(Varint::Parse32BackwardSlow(end, bytes + 1, &v), bytes + 1);
  EXPECT_EQ(v, 300u);
  // With an earlier base the scan has to stop by itself at 05, whose continuation bit is clear.
  EXPECT_EQ(Varint::Parse32BackwardSlow(end, bytes, &v), bytes + 1);
  // An empty range has no last byte to examine.
  EXPECT_EQ(Varint::Parse32BackwardSlow(end, end, &v), nullptr);
  // Here the byte before the end is AC, which cannot end a varint.
  EXPECT_EQ(Varint::Parse32BackwardSlow(bytes + 2, bytes, &v), nullptr);
  EXPECT_EQ(Varint::Parse32BackwardSlow(bytes + 1, bytes, &v), bytes);
  EXPECT_EQ(v, 5u);
  uint64_t v64 = 0;
  EXPECT_EQ(Varint::Parse64BackwardSlow(end, bytes, &v64), bytes + 1);
  EXPECT_EQ(v64, 300u);
  EXPECT_EQ(Varint::Skip64BackwardSlow(end, bytes), bytes + 1);

  // Five continuation bytes are too many for 32 bits, not for 64.
  const std::string six = "\x80\x80\x80\x80\x80\x01";
  const char* six_end = six.data() + six.size();
  // The 32-bit form accepts at most four continuing bytes, the 64-bit form nine.
  EXPECT_EQ(Varint::Skip32BackwardSlow(six_end, six.data()), nullptr);
  EXPECT_EQ(Varint::Skip64BackwardSlow(six_end, six.data()), six.data());
  // Sequences locating fine but carrying more than 32 bits are refused.
  const std::string wide = "\xFF\xFF\xFF\xFF\x7F";
  // Four continuing bytes pass the backward scan, but 7F in fifth place exceeds 15, so the forward
  // parse fails.
  EXPECT_EQ(Varint::Parse32BackwardSlow(wide.data() + 5, wide.data(), &v),
            nullptr);
}

TEST(TwoValuesVarintTest, KnownEncodings) {
  const struct {
    uint32_t a, b;
    // A std::string, so that the encoding of the pair 0, 0 can hold its zero byte.
    std::string bytes;
  } kCases[] = {
      {0x12, 0x34, "\xC2\x62"},
      {0, 0, std::string(1, '\0')},
      {1, 2, "\x21"},
  };
  for (const auto& c : kCases) {
    std::string s;
    // The forwarding function in Varint and the direct call must give the same bytes.
    Varint::EncodeTwo32Values(&s, c.a, c.b);
    EXPECT_EQ(s, c.bytes);
    std::string t;
    util::coding::TwoValuesVarint::Encode32(&t, c.a, c.b);
    EXPECT_EQ(t, c.bytes);
    uint32_t a = 99, b = 99;
    EXPECT_EQ(util::coding::TwoValuesVarint::Decode32(s.data(), &a, &b),
              s.data() + s.size());
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(b, c.b);
  }
}

TEST(TwoValuesVarintTest, RoundTripsAtTheExtremes) {
  using util::coding::TwoValuesVarint;
  // The values sit on both sides of the 4-bit and 32-bit boundaries, so the pairs reach the
  // one-byte, 64-bit and 128-bit paths of Encode64.
  const uint64_t kValues[] = {0, 1, 15, 16, 0xFFFF, 0xFFFFFFFF, 0x100000000,
                              0x123456789ABCDEF0, UINT64_MAX};
  for (uint64_t a : kValues) {
    for (uint64_t b : kValues) {
      std::string s;
      TwoValuesVarint::Encode64(&s, a, b);
      EXPECT_LE(s.size(), 19u);
      uint64_t da = 0, db = 0;
      EXPECT_EQ(TwoValuesVarint::Decode64Slow(s.data(), &da, &db),
                s.data() + s.size());
      EXPECT_EQ(da, a);
      EXPECT_EQ(db, b);
      EXPECT_EQ(TwoValuesVarint::Decode64WithLimit(s.data(), s.data() + s.size(),
                                                   &da, &db),
                s.data() + s.size());
      // One byte less must fail for every length. A one-byte encoding leaves an empty range, and a
      // 19-byte one stops at its eighteenth byte, which continues.
      EXPECT_EQ(TwoValuesVarint::Decode64WithLimit(s.data(),
                                                   s.data() + s.size() - 1,
                                                   &da, &db),
                nullptr);
      if (a <= UINT32_MAX && b <= UINT32_MAX) {
        std::string s32;
        TwoValuesVarint::Encode32(&s32, a, b);
        EXPECT_EQ(s32, s);  // the same interleaving
        uint32_t a32 = 0, b32 = 0;
        // Pairs that need all ten bytes take the unbounded branch, shorter ones the bounded loop.
        EXPECT_EQ(TwoValuesVarint::Decode32WithLimit(
                      s32.data(), s32.data() + s32.size(), &a32, &b32),
                  s32.data() + s32.size());
        EXPECT_EQ(a32, a);
        EXPECT_EQ(b32, b);
      }
    }
  }
}

TEST(TwoValuesVarintTest, RejectsOverlongInput) {
  using util::coding::TwoValuesVarint;
  uint32_t a = 0, b = 0;
  // Nine bytes fill bits 0 to 62, so 2 in the tenth would be bit 64.
  const std::string ten = std::string(9, '\xFF') + "\x02";
  EXPECT_EQ(TwoValuesVarint::Decode32Slow(ten.data(), &a, &b), nullptr);
  uint64_t a64 = 0, b64 = 0;
  // Eighteen bytes fill 126 bits, so 4 in the last would be bit 128.
  const std::string nineteen = std::string(18, '\xFF') + "\x04";
  EXPECT_EQ(TwoValuesVarint::Decode64Slow(nineteen.data(), &a64, &b64), nullptr);
}

}  // namespace
