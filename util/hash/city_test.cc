#include "util/hash/city.h"

#include <string>

#include "farmhash.h"
#include "gtest/gtest.h"
#include "testing/inputs/pattern_bytes.h"

namespace TOLVAx_util_hash {
namespace {

// The packaged library's public 64-bit fingerprint is its "na" hash (its
// other public hashes carry a debug-build tweak), so the seeded form can be
// checked against it through the 16-byte mix.
uint64_t Mix16(uint64_t u, uint64_t v) {
  constexpr uint64_t kMul = 0x9DDFEA08EB382D69;
  uint64_t a = (u ^ v) * kMul;
  a ^= a >> 47;
  uint64_t b = (v ^ a) * kMul;
  b ^= b >> 47;
  return b * kMul;
}

TEST(CityHashTest, SeedsAreOffsetFromTheLibrarysOwn) {
  for (size_t n : {0, 5, 16, 33, 100, 1000}) {
    const std::string s = PatternBytes(n, 53, 1);
    EXPECT_EQ(CityHash64WithSeeds(s.data(), n, 11, 22),
              Mix16(util::Fingerprint64(s.data(), n) - 11, 22 + 0x5B))
        << n;
    EXPECT_EQ(CityHash64WithSeed(s.data(), n, 22),
              CityHash64WithSeeds(s.data(), n, 0x9AE16A3B2F90404F, 22));
  }
}

TEST(CityHashTest, OffsetSeparatesFromPlainFarmHash) {
  const std::string s = PatternBytes(50, 53, 1);
  EXPECT_NE(CityHash64(s.data(), s.size()), CityHash64(s.data(), s.size() - 1));
  EXPECT_NE(CityHash32(s.data(), s.size()), CityHash32(s.data(), s.size() - 1));
  EXPECT_NE(CityHash32WithSeed(s.data(), s.size(), 1),
            CityHash32WithSeed(s.data(), s.size(), 2));
  const absl::uint128 fixed = CityHash128(s.data(), s.size());
  EXPECT_EQ(fixed, CityHash128WithSeed(s.data(), s.size(),
                                       absl::MakeUint128(6, 0x22B)));
  EXPECT_NE(fixed, CityHash128WithSeed(s.data(), s.size(), 0));
}

}  // namespace
}  // namespace TOLVAx_util_hash
