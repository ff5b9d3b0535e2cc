/*
 * Checks the word-wise bitmap operations against a plain vector of bools that undergoes the same
 * change one bit at a time. The typed tests do this with random contents for 32-bit and 64-bit
 * words, moving data in and out through FromBits and ToBits; contents differ between runs, so
 * failure messages carry the sizes and positions. The untyped tests pin fixed 32-bit cases: word
 * layout, partial last words, the empty map, copying and the limit check.
 */
#include "util/bitmap/bitmap.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/random/random.h"
#include "gtest/gtest.h"

namespace util {
namespace bitmap {
namespace internal {
namespace {

// The reference the word-wise code is checked against: one bool per bit.
using Bits = std::vector<bool>;

// Builds through Set alone, so the reference contents do not depend on SetRange, which is itself
// under test.
template <typename W>
BasicBitmap<W> FromBits(const Bits& bits) {
  BasicBitmap<W> map(bits.size(), false);
  for (size_t i = 0; i < bits.size(); ++i) map.Set(i, bits[i]);
  return map;
}

// Reads only indexes below size(), so leftover bits in the last word cannot affect a comparison.
template <typename W>
Bits ToBits(const BasicBitmap<W>& map) {
  Bits bits(map.size());
  for (size_t i = 0; i < map.size(); ++i) bits[i] = map.Get(i);
  return bits;
}

Bits RandomBits(absl::BitGen& gen, size_t size, double density) {
  Bits bits(size);
  for (size_t i = 0; i < size; ++i) bits[i] = absl::Bernoulli(gen, density);
  return bits;
}

// Sizes around word boundaries of both word types.
constexpr size_t kSizes[] = {1, 2, 31, 32, 33, 63, 64, 65, 96, 127, 128, 129, 200};
// 0.0 and 1.0 give searches with no hit; 0.02 and 0.98 leave long runs that make a scan cross
// whole words.
constexpr double kDensities[] = {0.0, 0.02, 0.5, 0.98, 1.0};

template <typename W>
class BitmapTest : public ::testing::Test {};
using WordTypes = ::testing::Types<uint32_t, uint64_t>;
TYPED_TEST_SUITE(BitmapTest, WordTypes);

TYPED_TEST(BitmapTest, ScansAgreeWithBitByBitSearch) {
  using Map = BasicBitmap<TypeParam>;
  absl::BitGen gen;
  for (size_t size : kSizes) {
    for (double density : kDensities) {
      const Bits bits = RandomBits(gen, size, density);
      const Map map = FromBits<TypeParam>(bits);
      for (bool complement : {false, true}) {
        const bool want = !complement;
        for (size_t start = 0; start <= size; ++start) {
          for (size_t limit = 0; limit <= size; ++limit) {
            // Streamed only when an assertion fails.
            auto where = [&] {
              return testing::Message() << "size " << size << " density " << density
                                        << " complement " << complement << " start " << start
                                        << " limit " << limit;
            };
            // With start at or above limit the loop does not run, and the comparison below then
            // expects a failed search that leaves the index alone.
            size_t expected_next = start;
            while (expected_next < limit && bits[expected_next] != want) ++expected_next;
            size_t next = start;
            const bool found_next =
                complement ? map.FindNextUnsetBitBeforeLimit(&next, limit)
                           : map.FindNextSetBitBeforeLimit(&next, limit);
            ASSERT_EQ(found_next, expected_next < limit) << where();
            ASSERT_EQ(next, found_next ? expected_next : start) << where();

            // At start 64 with 64-bit words, the search would read word 1 of a one-word map.
            if (start == size) continue;  // the downward search starts on a bit
            // Kept one above the candidate bit, so that it can stop at limit 0 without wrapping.
            // With start 5, limit 3 and a match at bit 4 it goes from 6 to 5; 5 > 3 means found,
            // at 5 - 1 = 4.
            size_t expected_prev = start + 1;
            while (expected_prev > limit && bits[expected_prev - 1] != want) --expected_prev;
            size_t prev = start;
            const bool found_prev =
                Map::FindPreviousBitInVector(complement, map.GetMap(), &prev, limit);
            ASSERT_EQ(found_prev, expected_prev > limit) << where();
            ASSERT_EQ(prev, found_prev ? expected_prev - 1 : start) << where();
          }
        }
      }
    }
  }
}

TYPED_TEST(BitmapTest, SetRangeAgreesWithBitByBitSetting) {
  absl::BitGen gen;
  for (size_t size : kSizes) {
    Bits bits = RandomBits(gen, size, 0.5);
    BasicBitmap<TypeParam> map = FromBits<TypeParam>(bits);
    // Rounds build on the same map, and each compares all bits, so a stray write outside the range
    // shows up too.
    for (int round = 0; round < 200; ++round) {
      // The upper bound is exclusive, so size + 1 lets end reach size; equal draws test the empty
      // range.
      size_t begin = absl::Uniform<size_t>(gen, 0, size + 1);
      size_t end = absl::Uniform<size_t>(gen, 0, size + 1);
      if (begin > end) std::swap(begin, end);
      const bool value = absl::Bernoulli(gen, 0.5);
      map.SetRange(begin, end, value);
      for (size_t i = begin; i < end; ++i) bits[i] = value;
      ASSERT_EQ(ToBits(map), bits) << "size " << size << " [" << begin << ", " << end << ")";
    }
  }
}

TYPED_TEST(BitmapTest, ResizeKeepsBitsAndFillsAddedOnes) {
  absl::BitGen gen;
  for (size_t from : kSizes) {
    for (size_t to : kSizes) {
      for (bool fill : {false, true}) {
        // Shrinking first leaves stale bits behind the new end of the last
        // word; growing again must not bring them back.
        Bits bits = RandomBits(gen, from, 0.5);
        BasicBitmap<TypeParam> map = FromBits<TypeParam>(bits);
        map.Resize(from / 2, !fill);
        bits.resize(from / 2);
        // From 33 to 16 to 33 with 32-bit words, bits 16 to 31 still hold old values in word 0 and
        // must be overwritten with fill, while word 1 is new.
        map.Resize(to, fill);
        bits.resize(to, fill);
        ASSERT_EQ(map.size(), to);
        ASSERT_EQ(ToBits(map), bits) << from << " -> " << from / 2 << " -> " << to;
      }
    }
  }
}

TYPED_TEST(BitmapTest, IntersectionClearsBitsBeyondTheOtherSize) {
  absl::BitGen gen;
  for (size_t size : kSizes) {
    // 0 must clear everything, 64 ends on a word boundary for both types, and size * 2 must cut
    // nothing.
    for (size_t other_size : {size_t{0}, size_t{1}, size_t{33}, size_t{64}, size_t{65}, size * 2}) {
      const Bits bits = RandomBits(gen, size, 0.7);
      const Bits other_bits = RandomBits(gen, other_size, 0.7);
      BasicBitmap<TypeParam> map = FromBits<TypeParam>(bits);
      // Filled, so that the other's unused word bits are set.
      BasicBitmap<TypeParam> other(other_size, true);
      for (size_t i = 0; i < other_size; ++i) other.Set(i, other_bits[i]);
      map.Intersection(other);
      Bits expected(size);
      for (size_t i = 0; i < size; ++i) expected[i] = bits[i] && i < other_size && other_bits[i];
      ASSERT_EQ(map.size(), size);
      ASSERT_EQ(ToBits(map), expected) << size << " & " << other_size;
    }
  }
}

TEST(BitmapTest, IntersectionOfFullMapsStopsAtTheShorterSize) {
  BasicBitmap<uint32_t> map(40, true);
  // Both maps use two words; bit 32 stays, and bits 33 to 39 are cleared by the mask for the
  // other's last word.
  map.Intersection(BasicBitmap<uint32_t>(33, true));
  EXPECT_EQ(map.ToString(), std::string(33, '1') + std::string(7, '0'));
}

TEST(BitmapTest, GrowingFillsTheTailOfTheOldWord) {
  BasicBitmap<uint32_t> map(5, false);
  map.Set(1, true);
  // Bits 5 to 31 lie in the existing word and 32 to 39 in a new one; both parts must take the
  // fill.
  map.Resize(40, true);
  EXPECT_EQ(map.ToString(), "01000" + std::string(35, '1'));
}

TEST(BitmapTest, StoresBitIInWordIOver32) {
  BasicBitmap<uint32_t> map(70, false);
  map.Set(0, true);
  map.Set(33, true);
  // 69 is 2 * 32 + 5, hence bit 5 of word 2.
  map.Set(69, true);
  ASSERT_EQ(map.array_size(), 3u);
  EXPECT_EQ(map.GetMap()[0], 1u);
  EXPECT_EQ(map.GetMap()[1], 2u);
  EXPECT_EQ(map.GetMap()[2], 1u << 5);
}

TEST(BitmapTest, EmptyMapHasOneWordAndFindsNothing) {
  // The fill sets the bits of the one allocated word, so only the limit of 0 keeps the search from
  // reporting one.
  BasicBitmap<uint32_t> map(0, true);
  EXPECT_EQ(map.array_size(), 1u);
  EXPECT_EQ(map.ToString(), "");
  size_t i = 0;
  EXPECT_FALSE(map.FindNextSetBitBeforeLimit(&i, 0));
}

TEST(BitmapTest, CopiesAreIndependent) {
  BasicBitmap<uint32_t> map(10, false);
  BasicBitmap<uint32_t> copy = map;
  copy.Set(3, true);
  map = copy;
  copy.Set(4, true);
  EXPECT_EQ(map.ToString(), "0001000000");
  EXPECT_EQ(copy.ToString(), "0001100000");
}

TEST(BitmapDeathTest, LimitAboveTheSizeIsFatal) {
  BasicBitmap<uint32_t> map(10, true);
  size_t i = 0;
  // Bit 0 is set, so a scan would succeed at once; the process must stop on the limit check before
  // scanning.
  EXPECT_DEATH(map.FindNextSetBitBeforeLimit(&i, 11), "limit <= size_");
  EXPECT_DEATH(map.FindNextUnsetBitBeforeLimit(&i, 11), "limit <= size_");
}

}  // namespace
}  // namespace internal
}  // namespace bitmap
}  // namespace util
