/*
 * Exercises the hybrid vector's construction, lazy sorting, arithmetic and conversions on small
 * literal inputs, then the free helpers for bytes and doubles. Most vectors come from Make, which
 * pushes pairs one by one, so the order written in a literal decides the sorted flag and whether a
 * later DotProduct or AssignOpT has to reorder the pairs. Those calls sort even const operands in
 * place, so checks on stored order depend on what ran before them. The tables run through one loop
 * each and stream a field of the case to identify a failing row.
 */
#include "nlp/kestrin/base/hybrid_vector.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace kestrin_base {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;
using Pairs = std::vector<std::pair<uint64_t, double>>;

// Replaces the empty dense part whole, then pushes each pair, so the flag follows from the order
// of `sparse` and pairs with value zero vanish.
HybridVector Make(std::vector<double> dense, const Pairs& sparse) {
  HybridVector v(0, sparse.size());
  *v.mutable_dense() = std::move(dense);
  for (const auto& p : sparse) v.PushBackSparse(p);
  return v;
}

TEST(HybridVectorTest, ConstructorFromSizes) {
  const HybridVector v(3, 16);
  EXPECT_THAT(v.dense(), ElementsAre(0.0, 0.0, 0.0));
  EXPECT_TRUE(v.sparse().empty());
  EXPECT_TRUE(v.sorted());
}

TEST(HybridVectorTest, PushBackSparseKeepsTheSortedFlagOnlyForRisingKeys) {
  struct Case {
    const char* name;
    Pairs pushes;
    size_t size;
    bool sorted;
  };
  // After 9 and 3, key 10 is above its predecessor, yet the flag stays false because it also needs
  // the old flag. A dropped zero returns before the flag is touched.
  const Case cases[] = {
      {"zero value dropped", {{7, 0.0}}, 0, true},
      {"negative zero dropped", {{7, -0.0}}, 0, true},
      {"rising", {{3, 1}, {9, 1}}, 2, true},
      {"repeated key clears", {{5, 1}, {5, 2}}, 2, false},
      {"falling key clears", {{9, 1}, {3, 1}}, 2, false},
      {"cleared stays cleared", {{9, 1}, {3, 1}, {10, 1}}, 3, false},
      // Keys compare as unsigned 64-bit values.
      {"top bit is large", {{1, 1}, {uint64_t{1} << 63, 1}}, 2, true},
      {"zero after unsorted keeps flag", {{9, 1}, {3, 1}, {1, 0.0}}, 2, false},
  };
  for (const Case& c : cases) {
    HybridVector v(0, 0);
    for (const auto& p : c.pushes) v.PushBackSparse(p);
    EXPECT_EQ(v.sparse().size(), c.size) << c.name;
    EXPECT_EQ(v.sorted(), c.sorted) << c.name;
  }
}

TEST(HybridVectorTest, SortKeepsDuplicatesAndOrdersUnsigned) {
  const HybridVector v = Make({}, {{uint64_t{1} << 63, 1}, {5, 2}, {5, 3}, {2, 4}});
  v.Sort();
  EXPECT_TRUE(v.sorted());
  ASSERT_EQ(v.sparse().size(), 4u);
  // std::sort is not stable, so the two values under key 5 may come out in either order; only the
  // keys are checked.
  EXPECT_EQ(v.sparse()[0].first, 2u);
  EXPECT_EQ(v.sparse()[1].first, 5u);
  EXPECT_EQ(v.sparse()[2].first, 5u);
  EXPECT_EQ(v.sparse()[3].first, uint64_t{1} << 63);
}

TEST(HybridVectorTest, DotProductAndIntersection) {
  struct Case {
    const char* name;
    HybridVector a, b;
    double expected;
  };
  // With shared keys the dense part gives 1 * 2, key 2 gives 3 * 1 and key 5 gives 7 * 2. With key
  // 4 repeated on one side, the first match moves past the only 4 opposite, so the second 4 finds
  // key 6 and adds nothing.
  const Case cases[] = {
      {"dense only", Make({1, 2}, {}), Make({3, 4}, {}), 11},
      {"disjoint keys, no dense", Make({}, {{1, 2}}), Make({}, {{3, 4}}), 0},
      {"empty sparse side", Make({}, {}), Make({}, {{3, 4}}), 0},
      {"shared keys", Make({1}, {{2, 3}, {5, 7}}), Make({2}, {{5, 2}, {9, 1}, {2, 1}}), 2 + 3 + 14},
      // Each occurrence of a repeated key matches once, in order.
      {"repeated key one side", Make({}, {{4, 1}, {4, 10}}), Make({}, {{4, 2}, {6, 1}, {7, 1}}), 2},
      {"repeated key both sides", Make({}, {{4, 1}, {4, 10}}), Make({}, {{4, 2}, {4, 3}, {7, 1}}),
       2 + 30},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(c.a.DotProduct(c.b), c.expected) << c.name;
    // Swapping the operands must not matter, as Intersection walks the shorter sparse part
    // whichever side it is on.
    EXPECT_DOUBLE_EQ(c.b.DotProduct(c.a), c.expected) << c.name << " (swapped)";
    EXPECT_TRUE(c.a.sorted() && c.b.sorted()) << c.name;
  }
}

TEST(HybridVectorDeathTest, DenseLengthsMustMatch) {
  const HybridVector a(2, 0), b(3, 0);
  // CHECK_EQ prints both expressions and their values; the parentheses are escaped because the
  // expected text is a regular expression.
  EXPECT_DEATH(a.DotProduct(b), "dense_.size\\(\\) == hybrid.dense_.size\\(\\) \\(2 vs. 3\\)");
  HybridVector c(2, 0);
  EXPECT_DEATH(c.AssignOpT(b, &HybridVector::Plus), "dense_.size\\(\\) == hybrid.dense_.size\\(\\)");
}

TEST(HybridVectorTest, PlusMergesDropsZeroSumsAndSorts) {
  HybridVector a = Make({1, 2}, {{4, 1}, {9, 2}});
  // Key 4 sums to 1 - 1 = 0 and is dropped, while 7 and 9 each exist on one side and are combined
  // with zero.
  a.AssignOpT(Make({0.5, 0.5}, {{4, -1}, {7, 3}}), &HybridVector::Plus);
  EXPECT_THAT(a.dense(), ElementsAre(1.5, 2.5));
  EXPECT_THAT(a.sparse(), ElementsAre(Pair(7u, 3.0), Pair(9u, 2.0)));
  EXPECT_TRUE(a.sorted());

  // Unsorted operands are sorted first; duplicates meet the other side once.
  HybridVector b = Make({}, {{9, 1}, {3, 1}, {3, 5}});
  const HybridVector c = Make({}, {{9, 2}, {3, 1}});
  b.AssignOpT(c, &HybridVector::Plus);
  EXPECT_TRUE(c.sorted());
  ASSERT_EQ(b.sparse().size(), 3u);
  EXPECT_EQ(b.sparse()[0].first, 3u);
  EXPECT_EQ(b.sparse()[1].first, 3u);
  // Either 3 may come first after the sort and take c's 1, so only the total is fixed: 1 + 5 + 1 =
  // 7.
  EXPECT_DOUBLE_EQ(b.sparse()[0].second + b.sparse()[1].second, 7);
  EXPECT_EQ(b.sparse()[2], std::make_pair(uint64_t{9}, 3.0));

  // NaN is kept, an exact zero is not.
  HybridVector n = Make({}, {{1, std::numeric_limits<double>::quiet_NaN()}, {2, 1}});
  // Key 1 has no partner, and NaN + 0 stays NaN, which compares unequal to zero and so passes the
  // filter.
  n.AssignOpT(Make({}, {{2, -1}}), &HybridVector::Plus);
  ASSERT_EQ(n.sparse().size(), 1u);
  EXPECT_TRUE(std::isnan(n.sparse()[0].second));
}

TEST(HybridVectorTest, SelfPlusDoublesEveryValue) {
  HybridVector a = Make({1}, {{4, 1}, {2, 3}});
  // With both operands the same object, the two iterators move in step and each key meets itself.
  // The sums go into a separate vector that replaces the pairs only after the walk.
  a.AssignOpT(a, &HybridVector::Plus);
  EXPECT_THAT(a.dense(), ElementsAre(2.0));
  EXPECT_THAT(a.sparse(), ElementsAre(Pair(2u, 6.0), Pair(4u, 2.0)));
}

TEST(HybridVectorTest, SerializeWritesBothPartsInStoredOrder) {
  const HybridVector empty(2, 4);
  HybridVectorPB pb;
  pb.add_dense(9);  // cleared first
  empty.Serialize(&pb);
  EXPECT_EQ(pb.sparse_size(), 0);
  EXPECT_THAT(pb.dense(), ElementsAre(0.0, 0.0));

  const HybridVector v = Make({0.1, -2}, {{9, 1.0 / 3}, {3, -0.0 + 1e-300}});
  v.Serialize(&pb);
  HybridVector back(0, 0);
  back.Deserialize(pb);
  EXPECT_EQ(back.dense(), v.dense());
  EXPECT_EQ(back.sparse(), v.sparse());
  // The flag is not part of the message; Deserialize works it out again from the ids, here 9
  // before 3.
  EXPECT_FALSE(back.sorted());

  // Dense values are unpacked: one tag 0x11 and eight bytes each.
  HybridVectorPB dense_only;
  dense_only.add_dense(1);
  dense_only.add_dense(2);
  const std::string bytes = dense_only.SerializeAsString();
  ASSERT_EQ(bytes.size(), 18u);
  EXPECT_EQ(bytes[0], '\x11');
  // A packed field would also take 18 bytes (tag, length, 16 of data), so the size alone proves
  // nothing; the second tag at 1 + 8 = 9 does.
  EXPECT_EQ(bytes[9], '\x11');
}

TEST(HybridVectorTest, DeserializeSetsTheFlagFromTheInputOrder) {
  struct Case {
    std::vector<uint64_t> ids;
    bool sorted;
  };
  const Case cases[] = {{{}, true}, {{5}, true}, {{3, 9}, true}, {{5, 5}, false}, {{9, 3}, false}};
  for (const Case& c : cases) {
    HybridVectorPB pb;
    for (uint64_t id : c.ids) {
      auto* s = pb.add_sparse();
      s->set_id(id);
      s->set_value(1);
    }
    // A previous state must not leak into the result.
    HybridVector v = Make({7}, {{9, 1}, {1, 1}});
    // v starts unsorted and with a dense value, so a rising input passes only if the flag is reset
    // and both parts are replaced.
    v.Deserialize(pb);
    EXPECT_EQ(v.sparse().size(), c.ids.size());
    EXPECT_EQ(v.sorted(), c.sorted) << c.ids.size();
    EXPECT_TRUE(v.dense().empty());
  }
  // Absent fields read as zero; a zero value is kept, unlike PushBackSparse.
  HybridVectorPB pb;
  pb.add_sparse();
  HybridVector v(0, 0);
  v.Deserialize(pb);
  ASSERT_EQ(v.sparse().size(), 1u);
  EXPECT_EQ(v.sparse()[0], std::make_pair(uint64_t{0}, 0.0));
}

TEST(HybridVectorTest, ToString) {
  EXPECT_EQ(HybridVector(0, 0).ToString(), "");
  EXPECT_EQ(Make({1.5, 2}, {{7, 0.25}}).ToString(), " (0) : 1.5 (0) : 2 (7) : 0.25");
  // The largest key shows that keys print as unsigned; %g writes at least two exponent digits,
  // hence 1e-07.
  EXPECT_EQ(Make({}, {{UINT64_MAX, 1e-7}}).ToString(), " (18446744073709551615) : 1e-07");
}

TEST(HybridVectorTest, FromSparseFeatureVectorKeepsOrderAndFlag) {
  const SparseFeatureVector s({{9, 1}, {3, 0.0}}, false);
  const HybridVector v(s);
  EXPECT_TRUE(v.dense().empty());
  // This constructor copies pairs directly instead of pushing them, so the zero value survives and
  // the flag is taken from s.
  EXPECT_THAT(v.sparse(), ElementsAre(Pair(9u, 1.0), Pair(3u, 0.0)));
  EXPECT_FALSE(v.sorted());
}

TEST(HybridVectorTest, CopiesAreDeep) {
  HybridVector a = Make({1}, {{9, 1}, {3, 2}});
  HybridVector b = a;
  a = a;
  // AssignOpT sorts and replaces b's pairs; if storage were shared, a would lose its 9, 3 order.
  b.AssignOpT(Make({1}, {{3, 1}}), &HybridVector::Plus);
  EXPECT_THAT(a.dense(), ElementsAre(1.0));
  EXPECT_THAT(a.sparse(), ElementsAre(Pair(9u, 1.0), Pair(3u, 2.0)));
  EXPECT_FALSE(a.sorted());
}

TEST(NumericHelpersTest, Quantize) {
  struct Case {
    double x;
    int digits;
    double expected;
  };
  // For 999.9 with 1 digit, t = 3 and y = 0.9999, so k = 1, trunc(9.999) = 9 and the result is 9 *
  // 10^2 = 900: cut, not rounded.
  const Case cases[] = {
      {123.456, 3, 123},     {0.0123456, 2, 0.012}, {123.456, 0, 0.0}, {-5.5, 0, 0.0},
      {123.456, -1, 123.456}, {-123.456, 3, -123},  {0.0, 4, 0.0},     {999.9, 1, 900},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(Quantize(c.x, c.digits), c.expected) << c.x << " " << c.digits;
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(std::isnan(Quantize(nan, -1)));
}

TEST(NumericHelpersTest, SwapByteOrder) {
  struct Case {
    std::string in;
    int length;
    std::string out;
  };
  // Lengths 1, 0 and -3 never enter the loop, since i starts at or above j; length 2 of four bytes
  // leaves the tail alone.
  const Case cases[] = {
      {"\x01\x02\x03\x04", 4, "\x04\x03\x02\x01"},
      {"\x01\x02\x03", 3, "\x03\x02\x01"},
      {"\x01\x02", 1, "\x01\x02"},
      {"\x01\x02", 0, "\x01\x02"},
      {"\x01\x02", -3, "\x01\x02"},
      {"\x01\x02\x03\x04", 2, "\x02\x01\x03\x04"},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    SwapByteOrder(s.data(), c.length);
    EXPECT_EQ(s, c.out) << c.length;
  }
}

TEST(NumericHelpersTest, IncreaseMantissaByEpsilon) {
  EXPECT_DOUBLE_EQ(IncreaseMantissaByEpsilon(0.0, 0.25), 0.25);
  EXPECT_DOUBLE_EQ(IncreaseMantissaByEpsilon(1.0, 0.25), 1.5);   // 0.5 * 2^1
  EXPECT_DOUBLE_EQ(IncreaseMantissaByEpsilon(8.0, 0.25), 12.0);  // 0.5 * 2^4
  // Epsilon is added with its sign, so a negative x moves towards zero: (-0.5 + 0.25) * 2^1 =
  // -0.5.
  EXPECT_DOUBLE_EQ(IncreaseMantissaByEpsilon(-1.0, 0.25), -0.5);
}

}  // namespace
}  // namespace kestrin_base
