/*
 * Checks the prime search and parameter drawing that the matching relies on, then the matching
 * itself from Init to draining. Fixed random seeds make each run repeatable. The matching tests
 * recompute cells through HashApproxKeyToRHSNodes with the hash functions the solver left behind,
 * so they test the properties of a result and not one particular matching.
 */
#include "nlp/approx_map/ordered_matching.h"

#include <cstdint>
#include <set>
#include <vector>

#include "absl/base/log_severity.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/approx_map/universal_hash.h"
#include "testing/fixtures/log_capture.h"
#include "util/random/mt_random.h"

namespace nlp {
namespace {

using ::testing::Contains;
using Hash = UniversalHash<unsigned long long>;

TEST(UniversalHashPrimesTest, PrimalityAndSearch) {
  const struct {
    uint64_t n;
    // 1 counts as prime here, which lets a three-way hash have a range of a single cell.
    bool prime;
  } kPrimes[] = {{0, false}, {1, true},  {2, true},  {3, true},  {4, false},
                 {5, true},  {25, false}, {49, false}, {97, true}, {65537, true},
                 {Hash::kLargePrime, true}, {Hash::kLargePrime + 2, false}};
  for (const auto& c : kPrimes) EXPECT_EQ(Hash::IsPrime(c.n), c.prime) << c.n;
  const struct {
    uint64_t n, next, previous;
  } kSearch[] = {{24, 29, 23}, {29, 29, 29}, {9, 11, 7}, {2, 2, 1}, {3, 3, 3}};
  for (const auto& c : kSearch) {
    EXPECT_EQ(Hash::GetNextPrime(c.n), c.next) << c.n;
    EXPECT_EQ(Hash::GetPreviousPrime(c.n), c.previous) << c.n;
  }
  EXPECT_EQ(Hash::GetNextPrime(0), 1u);
  EXPECT_EQ(Hash::GetNextPrime(1), 1u);
}

TEST(UniversalHashPrimesTest, RandomParametersStayInRange) {
  MTRandom rnd(3);
  // The nonzero start values show that both parameters are overwritten; with range 1 only 0 is
  // left for them.
  Hash one{7, 7, 1};
  ASSERT_TRUE(one.PickRandomParameters(&rnd));
  EXPECT_EQ(one.a_, 0u);
  EXPECT_EQ(one.b_, 0u);
  Hash two{0, 0, 2};
  ASSERT_TRUE(two.PickRandomParameters(&rnd));
  EXPECT_EQ(two.a_, 1u);
  EXPECT_LT(two.b_, 2u);
  // The multiplier is drawn before the offset.
  MTRandom replay(5), rnd5(5);
  Hash h{0, 0, 1009};
  ASSERT_TRUE(h.PickRandomParameters(&rnd5));
  // Both generators start from seed 5, so the replay sees the same draws. The remainder is at most
  // 1007 and setting the low bit cannot raise it past that, so the multiplier is odd and below the
  // range.
  EXPECT_EQ(h.a_, (replay.Rand64() % 1008) | 1);
  EXPECT_EQ(h.b_, replay.Rand64() % 1009);
}

TEST(OrderedMatchingTest, InitRefusesMismatchedHashCounts) {
  std::vector<uint64_t> keys = {1, 2, 3};
  std::vector<Hash> hashes(3);
  MTRandom rnd(1);
  OrderedMatching m;
  LogCapture log;
  EXPECT_FALSE(m.Init(&keys, 2, hashes.data(), 3, &rnd));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
              Contains("Number of hash functions must equal lhs_degree unless using a single "
                       "three-way hash function."));
  EXPECT_TRUE(m.Init(&keys, 3, hashes.data(), 1, &rnd));
  EXPECT_TRUE(m.Init(&keys, 3, hashes.data(), 3, &rnd));
}

TEST(OrderedMatchingTest, ThreeWayResetNeedsRoomForTheSpread) {
  std::vector<uint64_t> keys = {1, 2, 3};
  std::vector<Hash> hashes(1);
  MTRandom rnd(1);
  OrderedMatching m;
  ASSERT_TRUE(m.Init(&keys, 3, hashes.data(), 1, &rnd));
  LogCapture log;
  // Each count is at most the spread of 65535, so nothing would remain for the first cell.
  for (uint32_t cells : {0u, 2u, 65535u}) EXPECT_FALSE(m.Reset(cells)) << cells;
  // 65636 cells less the spread leave 101, which is prime and so becomes the range itself.
  EXPECT_TRUE(m.Reset(65536 + 100));
  EXPECT_EQ(hashes[0].p_, Hash::GetPreviousPrime(101));
}

TEST(OrderedMatchingTest, DrainsLastMatchedFirstAndEveryCellIsOwnedOnce) {
  std::vector<uint64_t> keys = {11, 22, 33};
  std::vector<Hash> hashes(3);
  MTRandom rnd(9);
  OrderedMatching m;
  ASSERT_TRUE(m.Init(&keys, 3, hashes.data(), 3, &rnd));
  uint32_t key_index;
  uint8_t position;
  LogCapture log;
  EXPECT_FALSE(m.GetNextNodeAndHashFunc(&key_index, &position));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning), Contains("Haven't found a matching yet."));
  // Three keys plus a slack of 100, times 1.5, start the search at 157 cells.
  ASSERT_TRUE(m.SolveMatching(1.5f, 3.0f, 2));
  std::vector<std::pair<uint32_t, uint32_t>> drained;  // key index, owned cell
  while (m.GetNextNodeAndHashFunc(&key_index, &position)) {
    uint32_t cells[3];
    m.HashApproxKeyToRHSNodes(keys[key_index], cells);
    drained.emplace_back(key_index, cells[position]);
  }
  ASSERT_EQ(drained.size(), 3u);
  std::set<uint32_t> indexes, owned;
  for (const auto& [k, cell] : drained) {
    indexes.insert(k);
    owned.insert(cell);
  }
  // Three distinct indexes and three distinct cells mean that no key came out twice and no two
  // keys share an owned cell.
  EXPECT_EQ(indexes.size(), 3u);
  EXPECT_EQ(owned.size(), 3u);
  // A key's owned cell is touched by no key drained before it (matched later).
  for (size_t i = 0; i < drained.size(); ++i) {
    // A builder fills cells in drain order, so writing a later key's owned cell must not disturb a
    // key already settled.
    for (size_t j = 0; j < i; ++j) {
      uint32_t cells[3];
      m.HashApproxKeyToRHSNodes(keys[drained[j].first], cells);
      for (uint32_t c : cells) EXPECT_NE(c, drained[i].second);
    }
  }
}

TEST(OrderedMatchingTest, ThreeWayFirstCellCountUsesTheSlack) {
  std::vector<uint64_t> keys;
  // Multiplying by an odd constant modulo 2^64 keeps the keys distinct, which peeling needs.
  for (uint64_t k = 1; k <= 1000; ++k) keys.push_back(k * 0x9E3779B97F4A7C15ull);
  std::vector<Hash> hashes(1);
  MTRandom rnd(4);
  OrderedMatching m;
  ASSERT_TRUE(m.Init(&keys, 3, hashes.data(), 1, &rnd));
  ASSERT_TRUE(m.SolveMatching(1.0f, 2.0f, 1));
  // 1000 keys plus the slack of 65535 give 66535 at ratio 1. With a step interval of 1 each retry
  // raises the ratio, so the final count may be higher and the exact range is checked only if the
  // first size held.
  const uint32_t first = static_cast<uint32_t>(Hash::GetNextPrime(66535));
  EXPECT_GE(m.rhs_size(), first);
  if (m.rhs_size() == first) {
    EXPECT_EQ(hashes[0].p_, Hash::GetPreviousPrime(first - 65535));
  }
}

}  // namespace
}  // namespace nlp
