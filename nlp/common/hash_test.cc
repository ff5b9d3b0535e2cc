#include "nlp/common/hash.h"

#include <cstdint>
#include <string>
#include <vector>

#include "absl/random/random.h"
#include "gtest/gtest.h"

namespace kestrin_base {
namespace {

// The fingerprint written out from its description, word by word with the
// lane chosen by the word's parity.
uint64_t ReferenceThumbprint(const std::string& s) {
  const uint32_t m = 0x5bd1e995;
  uint32_t lanes[2] = {static_cast<uint32_t>(s.size()), 0};
  const size_t words = s.size() / 4;
  for (size_t w = 0; w < words; ++w) {
    uint32_t k = 0;
    for (int b = 3; b >= 0; --b) k = (k << 8) | static_cast<unsigned char>(s[4 * w + b]);
    k *= m;
    k ^= k >> 24;
    k *= m;
    lanes[w % 2] = (lanes[w % 2] * m) ^ k;
  }
  const size_t rest = s.size() % 4;
  if (rest > 0) {
    for (size_t b = rest; b-- > 0;) {
      lanes[1] ^= static_cast<uint32_t>(static_cast<unsigned char>(s[4 * words + b])) << (8 * b);
    }
    lanes[1] *= m;
  }
  uint32_t h1 = lanes[0], h2 = lanes[1];
  h1 ^= h2 >> 18;
  h1 *= m;
  h2 ^= h1 >> 22;
  h2 *= m;
  h1 ^= h2 >> 17;
  h1 *= m;
  return (uint64_t{h1} << 32) | h2;
}

TEST(ThumbprintTest, KnownValues) {
  EXPECT_EQ(Thumbprint(""), 0u);
  EXPECT_EQ(Thumbprint("abc"), 0xa60d425111fd6928u);
}

// Every length up to a few words, so that each lane and each tail length is
// met, over bytes of all values.
TEST(ThumbprintTest, MatchesTheReferenceAtEveryLength) {
  absl::BitGen gen;
  for (size_t length = 0; length <= 40; ++length) {
    for (int round = 0; round < 20; ++round) {
      std::string s(length, '\0');
      for (char& c : s) c = static_cast<char>(absl::Uniform<int>(gen, 0, 256));
      ASSERT_EQ(Thumbprint(s), ReferenceThumbprint(s)) << "length " << length;
    }
  }
}

}  // namespace
}  // namespace kestrin_base
