#include "i18n/succinct/rank_select.h"

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/succinct/louds.h"
#include "testing/inputs/guarded_buffer.h"
#include "testing/inputs/random_bits.h"

namespace i18n_succinct {
namespace {

using ::tolva_testing::BitAt;
using ::tolva_testing::RandomBits;

// Every rank and select against a bit-by-bit count, for lengths that end
// inside a 64-bit unit and a 512-bit block, densities that put the answers
// at block and sample edges, with and without the index.
TEST(RankSelectTest, MatchesBitByBitCounts) {
  enum Index { kBuilt, kRankOnly, kNone };
  struct Case {
    size_t bytes;
    size_t size;  // bits counted, at most 8 * bytes
    double density;
    Index index;
  } cases[] = {
      {0, 0, 0.5, kBuilt},       {4, 32, 0.5, kBuilt},       {12, 96, 0.5, kBuilt},
      {12, 90, 0.5, kBuilt},     {64, 512, 0.5, kBuilt},     {68, 544, 0.3, kBuilt},
      {1000, 8000, 0.5, kBuilt}, {400, 3200, 0.02, kBuilt},  {400, 3200, 0.98, kBuilt},
      {512, 4096, 0.0, kBuilt},  {512, 4096, 1.0, kBuilt},   {260, 2080, 0.3, kRankOnly},
      {260, 2077, 0.7, kNone},   {4000, 32000, 0.5, kBuilt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bytes " << c.bytes << " size " << c.size << " density "
                                    << c.density << " index " << c.index);
    std::string bits = RandomBits(c.bytes, c.density, static_cast<uint32_t>(c.bytes + c.size));
    // Bits past the size are not the vector's: clear them, as writers do.
    for (size_t i = c.size; i < c.bytes * 8; ++i) {
      bits[i / 8] = static_cast<char>(bits[i / 8] & ~(1 << (i % 8)));
    }
    GuardedBuffer guarded(bits);
    const uint8_t* data = reinterpret_cast<const uint8_t*>(guarded.data());
    RankSelect index;
    size_t ones_total = 0;
    for (size_t i = 0; i < c.size; ++i) ones_total += BitAt(bits, i);
    if (c.index == kNone) {
      index.Attach(data, c.bytes, c.size, ones_total);
    } else {
      index.Build(data, c.bytes, c.size, c.index == kBuilt, c.index == kBuilt);
    }
    const RankSelect copy = index;  // copies answer alike
    size_t ones = 0, zeros = 0;
    for (size_t i = 0; i < c.size; ++i) {
      ASSERT_EQ(index.rank1(i), ones) << i;
      ASSERT_EQ(copy.rank1(i), ones) << i;
      ASSERT_EQ(index[i], BitAt(bits, i)) << i;
      if (BitAt(bits, i)) {
        ASSERT_EQ(index.select1(ones++), i);
      } else {
        ASSERT_EQ(index.select0(zeros++), i);
      }
    }
    EXPECT_EQ(index.num_1s(), ones);
    EXPECT_EQ(index.rank1(c.size), ones);
    EXPECT_EQ(index.rank1(c.size + 1000), ones);
    EXPECT_EQ(index.rank0(c.size), zeros);
    // Past the last zero or one: the size, nothing read.
    EXPECT_EQ(index.select1(ones), c.size);
    EXPECT_EQ(index.select0(zeros), c.size);
  }
}

// Select tables sampled at other steps and rounded to granules keep every
// answer; each kept position lies within a granule before its bit.
TEST(RankSelectTest, OtherSamplingsKeepTheAnswers) {
  const size_t steps[] = {1, 3, 64, 100, 512, 5000};
  const size_t granules[] = {1, 32, 96, 256, 8192};
  for (double density : {0.5, 0.05, 0.97}) {
    const size_t bytes = 1500;
    const std::string bits = RandomBits(bytes, density, 99);
    GuardedBuffer guarded(bits);
    std::vector<size_t> zeros, ones;
    for (size_t i = 0; i < 8 * bytes; ++i) (BitAt(bits, i) ? ones : zeros).push_back(i);
    for (size_t step : steps) {
      for (size_t granule : granules) {
        SCOPED_TRACE(testing::Message() << "density " << density << " step " << step
                                        << " granule " << granule);
        RankSelect index;
        index.Build(reinterpret_cast<const uint8_t*>(guarded.data()), bytes, 8 * bytes,
                    SelectSampling{step, step + 1, granule});
        RankSelectTables tables;
        RankSelect::BuildTables(reinterpret_cast<const uint8_t*>(guarded.data()), bytes,
                                8 * bytes, SelectSampling{step, step + 1, granule}, &tables);
        for (auto [kept, positions, every] : {std::tuple(&tables.select0s, &zeros, step),
                                              std::tuple(&tables.select1s, &ones, step + 1)}) {
          ASSERT_EQ(kept->size(), (positions->size() + every - 1) / every + 1);
          for (size_t k = 0; k + 1 < kept->size(); ++k) {
            const size_t at = (*positions)[k * every];
            ASSERT_LE((*kept)[k], at);
            ASSERT_GT((*kept)[k] + granule, at);
          }
          EXPECT_EQ(kept->back(), 8 * bytes);
        }
        for (size_t i = 0; i < zeros.size(); ++i) ASSERT_EQ(index.select0(i), zeros[i]) << i;
        for (size_t i = 0; i < ones.size(); ++i) ASSERT_EQ(index.select1(i), ones[i]) << i;
        EXPECT_EQ(index.select0(zeros.size()), 8 * bytes);
        EXPECT_EQ(index.select1(ones.size()), 8 * bytes);
        // A copy keeps the sampling.
        const RankSelect copy = index;
        if (!zeros.empty()) EXPECT_EQ(copy.select0(zeros.size() - 1), zeros.back());
      }
    }
  }
}

TEST(RankSelectTest, TablesAreMarisasLayout) {
  // 600 ones: two rank blocks and a partial third, a select sample at the
  // first one and at the 513th.
  const std::string bits(1200 / 8, '\xFF');
  RankSelectTables tables;
  EXPECT_EQ(RankSelect::BuildTables(reinterpret_cast<const uint8_t*>(bits.data()), bits.size(),
                                    1200, true, true, &tables),
            1200u);
  ASSERT_EQ(tables.ranks.size(), 4 * RankSelect::kRankEntryBytes);
  uint32_t word;
  std::memcpy(&word, &tables.ranks[RankSelect::kRankEntryBytes], 4);
  EXPECT_EQ(word, 512u);
  std::memcpy(&word, &tables.ranks[3 * RankSelect::kRankEntryBytes], 4);
  EXPECT_EQ(word, 1200u);
  EXPECT_EQ(tables.select1s, (std::vector<uint32_t>{0, 512, 1024, 1200}));
  EXPECT_EQ(tables.select0s, (std::vector<uint32_t>{1200}));
}

TEST(LoudsTest, MovesFollowTheDegreeSequence) {
  // Root with children 1 and 2; node 1 with child 3: 10 110 10 0 0 0.
  const std::vector<int> bit_list = {1, 0, 1, 1, 0, 1, 0, 0, 0, 0};
  std::string bits(2, '\0');
  for (size_t i = 0; i < bit_list.size(); ++i) {
    if (bit_list[i]) bits[i / 8] = static_cast<char>(bits[i / 8] | (1 << (i % 8)));
  }
  RankSelect index;
  index.Build(reinterpret_cast<const uint8_t*>(bits.data()), bits.size(), bit_list.size(), true,
              true);
  const size_t first = louds::FirstChildPos(index, 0);
  EXPECT_EQ(first, 2u);
  EXPECT_EQ(louds::ChildAt(first, 0), 1u);
  EXPECT_EQ(louds::ChildAt(first + 1, 0), 2u);
  EXPECT_EQ(louds::ChildAt(louds::FirstChildPos(index, 1), 1), 3u);
  EXPECT_FALSE(index[louds::FirstChildPos(index, 2)]);  // a leaf
  EXPECT_EQ(louds::Parent(index, 3), 1u);
  EXPECT_EQ(louds::Parent(index, 2), 0u);
  EXPECT_EQ(louds::NodePos(index, 2), 3u);
  // Past the last node: at the end of the bits.
  EXPECT_EQ(louds::FirstChildPos(index, 9), bit_list.size() + 1);
}

}  // namespace
}  // namespace i18n_succinct
