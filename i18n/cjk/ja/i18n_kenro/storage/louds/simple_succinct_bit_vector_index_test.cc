#include "i18n/cjk/ja/i18n_kenro/storage/louds/simple_succinct_bit_vector_index.h"

#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/inputs/guarded_buffer.h"
#include "testing/inputs/random_bits.h"

namespace i18n_kenro {
namespace storage {
namespace louds {
namespace {

using ::tolva_testing::BitAt;
using ::tolva_testing::RandomBits;

// Every rank and select against a bit-by-bit count, for lengths and
// densities that put the answers at word and block edges.
TEST(SimpleSuccinctBitVectorIndexTest, MatchesBitByBitCounts) {
  struct Case {
    size_t bytes;
    double density;
  } cases[] = {
      {1000, 0.5}, {1004, 0.5}, {400, 0.1}, {40, 0.9}, {512, 0.0},
      {512, 1.0},  {260, 0.3},  {12, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bytes " << c.bytes << " density " << c.density);
    const std::string bits = RandomBits(c.bytes, c.density, c.bytes);
    GuardedBuffer guarded(bits);
    SimpleSuccinctBitVectorIndex index;
    ASSERT_TRUE(index.Init(reinterpret_cast<const uint8_t*>(guarded.data()), guarded.size()));
    int ones = 0, zeros = 0;
    for (int i = 0; i < static_cast<int>(c.bytes * 8); ++i) {
      ASSERT_EQ(index.Rank1(i), ones) << i;
      if (BitAt(bits, i)) {
        ++ones;
        ASSERT_EQ(index.Select1(ones), i);
      } else {
        ++zeros;
        ASSERT_EQ(index.Select0(zeros), i);
      }
    }
    EXPECT_EQ(index.Rank1(c.bytes * 8), ones);
    EXPECT_EQ(index.CountOnes(), ones);
    // Past the last 0- or 1-bit: the bit count, nothing read.
    EXPECT_EQ(index.Select1(ones + 1), index.bits());
    EXPECT_EQ(index.Select0(zeros + 1), index.bits());
    EXPECT_EQ(index.Select1(0), -1);
    EXPECT_EQ(index.Rank1(1 << 30), ones);
    EXPECT_EQ(index.Rank1(-5), 0);
  }
}

TEST(SimpleSuccinctBitVectorIndexTest, RefusesPartialWordsAndKeepsTheChunkTable) {
  const std::string bits(40, '\xFF');
  SimpleSuccinctBitVectorIndex index;
  ASSERT_TRUE(index.Init(reinterpret_cast<const uint8_t*>(bits.data()), 40));
  EXPECT_EQ(index.Rank1(0), 0);
  EXPECT_EQ(index.Rank1(256), 256);  // a whole chunk, no partial word
  EXPECT_EQ(index.CountOnes(), 320);
  EXPECT_FALSE(index.Init(reinterpret_cast<const uint8_t*>(bits.data()), 6));
  EXPECT_FALSE(index.Init(reinterpret_cast<const uint8_t*>(bits.data()), -4));
  // A refused or empty index answers without reading.
  EXPECT_EQ(index.Rank1(10), 0);
  EXPECT_EQ(index.Select1(1), 0);
  EXPECT_FALSE(index.Get(0));
}

TEST(SimpleSuccinctBitVectorIndexTest, OnesFromCountsRunsAcrossWords) {
  std::string bits(8, '\0');
  for (int i = 30; i < 40; ++i) bits[i / 8] = static_cast<char>(bits[i / 8] | (1 << (i % 8)));
  bits[7] = '\x80';  // bit 63, the last
  SimpleSuccinctBitVectorIndex index;
  ASSERT_TRUE(index.Init(reinterpret_cast<const uint8_t*>(bits.data()), 8));
  EXPECT_EQ(index.OnesFrom(30), 10);
  EXPECT_EQ(index.OnesFrom(35), 5);
  EXPECT_EQ(index.OnesFrom(40), 0);
  EXPECT_EQ(index.OnesFrom(63), 1);
  EXPECT_EQ(index.OnesFrom(64), 0);
}

}  // namespace
}  // namespace louds
}  // namespace storage
}  // namespace i18n_kenro
