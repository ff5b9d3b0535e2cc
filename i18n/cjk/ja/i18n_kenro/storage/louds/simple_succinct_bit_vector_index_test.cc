/*
 * Compares the rank, select and run-length answers of a bit vector index with answers worked out
 * one bit at a time. Two tests load generated bits through Init and check them position by
 * position, the second one also over many chunk sizes and select block counts. The others use
 * small hand-made vectors to pin down which sizes Init refuses and what queries answer afterwards.
 */
#include "i18n/cjk/ja/i18n_kenro/storage/louds/simple_succinct_bit_vector_index.h"

#include <cstdint>
#include <iterator>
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
    SimpleSuccinctBitVectorIndex index(32);
    ASSERT_TRUE(
        index.Init(reinterpret_cast<const uint8_t*>(guarded.data()), guarded.size(), 0, 0));
    int ones = 0, zeros = 0;
    // Rank1(i) counts the 1-bits before position i, so it is compared before bit i joins the
    // totals. Select counts from 1 and returns a position: for bits 1, 0, 1 the walk expects
    // Rank1(2) = 1, Select1(2) = 2 and Select0(1) = 1.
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
    // Arguments outside the vector have fixed answers: the 0th 1-bit is at -1, a rank far past the
    // end is the total, and a negative position has rank 0.
    EXPECT_EQ(index.Select1(0), -1);
    EXPECT_EQ(index.Rank1(1 << 30), ones);
    EXPECT_EQ(index.Rank1(-5), 0);
  }
}

// Chunk sizes and select block counts steer only the select tables'
// sampling: every answer is a plain walk's, and the steps are the counts
// split into the blocks.
TEST(SimpleSuccinctBitVectorIndexTest, ChunkSizesAndBlockCountsKeepTheAnswers) {
  struct Case {
    size_t bytes;
    double density;
  } vectors[] = {{1000, 0.5}, {44, 0.9}, {400, 0.03}, {132, 0.5}, {8, 0.0}, {256, 1.0}};
  // All are positive multiples of 4, and 12 shows that a power of two is not required. 1024
  // exceeds the longest vector, 1000 bytes, which then fits in a single chunk.
  const int chunk_sizes[] = {4, 8, 12, 32, 64, 1024};
  const size_t block_counts[] = {0, 1, 3, 64, 1024, 1 << 20};
  for (const Case& v : vectors) {
    const std::string bits = RandomBits(v.bytes, v.density, 7 * v.bytes + 1);
    GuardedBuffer guarded(bits);
    const uint8_t* data = reinterpret_cast<const uint8_t*>(guarded.data());
    // The walk's answers.
    std::vector<int> rank(v.bytes * 8 + 1, 0), select0, select1;
    for (int i = 0; i < static_cast<int>(v.bytes * 8); ++i) {
      rank[i + 1] = rank[i] + (BitAt(bits, i) ? 1 : 0);
      (BitAt(bits, i) ? select1 : select0).push_back(i);
    }
    const int zeros = static_cast<int>(select0.size());
    const int ones = static_cast<int>(select1.size());
    for (int chunk : chunk_sizes) {
      for (size_t blocks0 : block_counts) {
        const size_t blocks1 = block_counts[(blocks0 + chunk) % std::size(block_counts)];
        SCOPED_TRACE(testing::Message() << "bytes " << v.bytes << " density " << v.density
                                        << " chunk " << chunk << " blocks " << blocks0 << "/"
                                        << blocks1);
        SimpleSuccinctBitVectorIndex index(chunk);
        ASSERT_TRUE(index.Init(data, static_cast<int>(v.bytes), blocks0, blocks1));
        EXPECT_EQ(index.chunk_bytes(), chunk);
        // With 0 blocks the whole count is one step; otherwise the quotient is rounded down but
        // kept at 1 or more. A count of 2048 gives 682 for 3 blocks and 1 for 1 << 20 blocks.
        const auto step = [](int count, size_t blocks) {
          const int s = blocks == 0 ? count : static_cast<int>(count / blocks);
          return s < 1 ? 1 : s;
        };
        EXPECT_EQ(index.select0_step(), step(zeros, blocks0));
        EXPECT_EQ(index.select1_step(), step(ones, blocks1));
        EXPECT_EQ(index.CountOnes(), ones);
        for (int i = 0; i <= static_cast<int>(v.bytes * 8); ++i) {
          ASSERT_EQ(index.Rank1(i), rank[i]) << i;
        }
        for (int n = 1; n <= zeros; ++n) ASSERT_EQ(index.Select0(n), select0[n - 1]) << n;
        for (int n = 1; n <= ones; ++n) ASSERT_EQ(index.Select1(n), select1[n - 1]) << n;
        EXPECT_EQ(index.Select0(zeros + 1), index.bits());
        EXPECT_EQ(index.Select1(ones + 1), index.bits());
      }
    }
  }
}

TEST(SimpleSuccinctBitVectorIndexTest, RefusesChunksOfPartialWords) {
  const std::string bits(64, '\x5A');
  for (int chunk : {0, -4, 2, 6, 33}) {
    SCOPED_TRACE(chunk);
    SimpleSuccinctBitVectorIndex index(chunk);
    EXPECT_FALSE(index.Init(reinterpret_cast<const uint8_t*>(bits.data()), 64, 0, 0));
    // The refused index answers as if empty. Each byte 0x5A has four 1-bits, so an index over this
    // data would give 50 here.
    EXPECT_EQ(index.Rank1(100), 0);
    EXPECT_EQ(index.CountOnes(), 0);
  }
}

TEST(SimpleSuccinctBitVectorIndexTest, RefusesPartialWordsAndKeepsTheChunkTable) {
  const std::string bits(40, '\xFF');
  SimpleSuccinctBitVectorIndex index(32);
  ASSERT_TRUE(index.Init(reinterpret_cast<const uint8_t*>(bits.data()), 40, 0, 0));
  EXPECT_EQ(index.Rank1(0), 0);
  EXPECT_EQ(index.Rank1(256), 256);  // a whole chunk, no partial word
  EXPECT_EQ(index.CountOnes(), 320);
  // 6 is not a multiple of 4 and -4 is negative. A refusal also drops the vector loaded above, or
  // Rank1(10) below would be 10.
  EXPECT_FALSE(index.Init(reinterpret_cast<const uint8_t*>(bits.data()), 6, 0, 0));
  EXPECT_FALSE(index.Init(reinterpret_cast<const uint8_t*>(bits.data()), -4, 0, 0));
  // A refused or empty index answers without reading.
  EXPECT_EQ(index.Rank1(10), 0);
  EXPECT_EQ(index.Select1(1), 0);
  EXPECT_FALSE(index.Get(0));
}

TEST(SimpleSuccinctBitVectorIndexTest, OnesFromCountsRunsAcrossWords) {
  std::string bits(8, '\0');
  // Bits are numbered from the lowest bit of each byte. The run fills the top two bits of byte 3
  // and all of byte 4, so it crosses the 32-bit word edge.
  for (int i = 30; i < 40; ++i) bits[i / 8] = static_cast<char>(bits[i / 8] | (1 << (i % 8)));
  bits[7] = '\x80';  // bit 63, the last
  SimpleSuccinctBitVectorIndex index(32);
  ASSERT_TRUE(index.Init(reinterpret_cast<const uint8_t*>(bits.data()), 8, 0, 0));
  EXPECT_EQ(index.OnesFrom(30), 10);
  // The count starts at the given position, not at the start of the run: bits 35 to 39 are five.
  EXPECT_EQ(index.OnesFrom(35), 5);
  EXPECT_EQ(index.OnesFrom(40), 0);
  EXPECT_EQ(index.OnesFrom(63), 1);
  EXPECT_EQ(index.OnesFrom(64), 0);
}

}  // namespace
}  // namespace louds
}  // namespace storage
}  // namespace i18n_kenro
