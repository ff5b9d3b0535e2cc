#include "util/hash/murmur.h"

#include <string>

#include "gtest/gtest.h"
#include "testing/inputs/pattern_bytes.h"

namespace TOLVAx_util_hash {
namespace {

TEST(MurmurTest, ReferenceValues) {
  EXPECT_EQ(MurmurHash64WithSeed("", 0, 0), 0u);
  EXPECT_EQ(MurmurHash64WithSeed("a", 1, 0), 0x071717D2D36B6B11u);
  EXPECT_EQ(MurmurHash64WithSeed("abc", 3, 0), 0x9CC9C33498A95EFBu);
  EXPECT_EQ(MurmurHash64WithSeed("hello world", 11, 0), 0xD3BA2368A832AFCEu);
}

TEST(MurmurTest, TwoLaneReferenceValues) {
  // From an independent implementation of the two-lane rounds; "abcd" has
  // one word and no tail, "hello world" two words and a 3-byte tail.
  const struct {
    const char* text;
    uint64_t hash;
  } kCases[] = {{"", 0},
                {"a", 0x716E41E33890701Cu},
                {"abc", 0xA60D425111FD6928u},
                {"abcd", 0x605322FEB3B36DFEu},
                {"hello world", 0x626031FA77D5262Cu}};
  for (const auto& c : kCases) {
    EXPECT_EQ(MurmurHash64TwoLanes(c.text, std::string(c.text).size(), 0), c.hash) << c.text;
  }
  EXPECT_NE(MurmurHash64TwoLanes("abc", 3, 1), MurmurHash64TwoLanes("abc", 3, 0));
  EXPECT_NE(MurmurHash64TwoLanes("abc", 3, uint64_t{1} << 32), MurmurHash64TwoLanes("abc", 3, 0));
}

TEST(MurmurTest, Hash128LowHalfFollowsTheSameRounds) {
  // With a zero high seed the rounds on h are those of the 64-bit hash, so
  // the low half equals it.
  for (size_t n : {0, 3, 8, 11, 16, 21}) {
    const std::string s = PatternBytes(n, 29, 3);
    const absl::uint128 h = MurmurHash128WithSeed(s.data(), n, 0);
    EXPECT_EQ(absl::Uint128Low64(h), MurmurHash64WithSeed(s.data(), n, 0)) << n;
  }
  // The low seed only reaches the high half.
  const absl::uint128 a = MurmurHash128WithSeed("abc", 3, absl::MakeUint128(0, 1));
  const absl::uint128 b = MurmurHash128WithSeed("abc", 3, absl::MakeUint128(0, 2));
  EXPECT_EQ(absl::Uint128Low64(a), absl::Uint128Low64(b));
  EXPECT_NE(absl::Uint128High64(a), absl::Uint128High64(b));
}

TEST(MurmurCatTest, AnyDivisionGivesTheOneShotValue) {
  for (size_t n : {0, 1, 7, 8, 9, 15, 16, 17, 40}) {
    const std::string s = PatternBytes(n, 29, 3);
    const uint64_t want = MurmurHash64WithSeed(s.data(), n, 1234);
    for (size_t step : {1, 3, 7, 8, 9, 64}) {
      MurmurCat cat;
      cat.Init(1234, n);
      for (size_t i = 0; i < n; i += step) {
        cat.Append(s.data() + i, std::min(step, n - i));
        cat.Append(s.data(), 0);
      }
      EXPECT_EQ(cat.GetHash(), want) << n << "/" << step;
      EXPECT_EQ(cat.GetHash(), want);  // GetHash leaves the state alone
    }
  }
}

TEST(MurmurCatTest, AlignedWordsContinueTheHash) {
  const std::string s = PatternBytes(27, 29, 3);
  uint64_t words[2];
  std::memcpy(words, s.data() + 3, 16);
  MurmurCat cat;
  cat.Init(0, s.size());
  cat.Append(s.data(), 3);
  cat.Append(s.data() + 3, 5);  // completes the first word: nothing pending
  MurmurCat expected = cat;
  std::memcpy(words, s.data() + 8, 16);
  cat.AppendAligned(words, 2);
  cat.Append(s.data() + 24, 3);
  EXPECT_EQ(cat.GetHash(), MurmurHash64WithSeed(s.data(), s.size(), 0));
  expected.Append(s.data() + 8, 19);
  EXPECT_EQ(expected.GetHash(), cat.GetHash());
}

}  // namespace
}  // namespace TOLVAx_util_hash
