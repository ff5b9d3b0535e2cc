/*
 * Pins down the limits of the bucket storage, the packed path references and the heap sift-down.
 * The SavePath tests reuse one bucket for accepted and refused paths, so each later offset also
 * shows whether a refusal left values behind. The heap cases compare exact layouts, then confirm
 * the heap property with the standard library.
 */
#include "i18n/input/engine/hmm/lib/lattice/object_sequence_buckets.h"

#include <stdint.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/lib/lattice/adjust_heap.h"

namespace i18n_input::engine::lib::lattice {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(ObjectSequenceBucketsTest, SaveObjectsReturnsTheRunsOffset) {
  ObjectSequenceBuckets<int16_t> buckets;
  const std::vector<int> a = {1, 2, 3};
  const std::vector<int> b = {7};
  EXPECT_EQ(buckets.SaveObjects(4, a.begin(), a.end()), 0u);
  EXPECT_EQ(buckets.SaveObjects(4, b.begin(), b.end()), 3u);
  // Writing bucket 4 first creates buckets 0 to 3 empty, hence a size of 5; reading bucket 99
  // below creates nothing.
  EXPECT_EQ(buckets.size(), 5u);
  EXPECT_THAT(buckets.bucket(4), ElementsAre(1, 2, 3, 7));
  EXPECT_THAT(buckets.bucket(2), IsEmpty());
  EXPECT_THAT(buckets.bucket(99), IsEmpty());
  // Resize takes a count, not a last index: 4 keeps buckets 0 to 3 and drops bucket 4.
  buckets.Resize(4);
  EXPECT_THAT(buckets.bucket(4), IsEmpty());
}

TEST(PathReferenceTest, PacksCountAndOffset) {
  struct Case {
    size_t offset, count;
    std::optional<uint32_t> want;
  };
  // For offset 5 and count 3 the word is 3 << 24 | 5 = 0x03000005; with both fields at their
  // maximum, all 32 bits are set.
  for (const Case& c :
       std::vector<Case>{{0, 1, 0x01000000u},
                         {5, 3, 0x03000005u},
                         {kMaxPathOffset, 255, 0xFFFFFFFFu},
                         {0, 0, 0u},
                         // Beyond the fields: refused, never wrapped into another path.
                         {0, 256, std::nullopt},
                         {size_t{1} << 24, 1, std::nullopt}}) {
    EXPECT_EQ(PackPathReference(c.offset, c.count), c.want) << c.offset << "/" << c.count;
  }
  EXPECT_EQ(PathEdgeCount(0x03000005u), 3u);
  EXPECT_EQ(PathOffset(0x03000005u), 5u);
}

TEST(PathReferenceTest, SavePathStoresNothingItCannotReference) {
  ObjectSequenceBuckets<int16_t> buckets;
  const std::vector<int> first = {0, 1};
  std::optional<uint32_t> ref = SavePath(&buckets, 3, first.begin(), first.end());
  ASSERT_TRUE(ref.has_value());
  EXPECT_EQ(PathOffset(*ref), 0u);
  EXPECT_EQ(PathEdgeCount(*ref), 2u);

  const std::vector<int> too_long(256, 0);
  EXPECT_FALSE(SavePath(&buckets, 3, too_long.begin(), too_long.end()).has_value());
  // 40000 fits the source int but not int16_t, whose maximum is 32767; a plain cast would store a
  // different edge index.
  const std::vector<int> too_large = {40000};
  EXPECT_FALSE(SavePath(&buckets, 3, too_large.begin(), too_large.end()).has_value());
  const std::vector<int> negative = {-1};
  EXPECT_FALSE(SavePath(&buckets, 3, negative.begin(), negative.end()).has_value());
  EXPECT_THAT(buckets.bucket(3), ElementsAre(0, 1));

  const std::vector<int> longest(255, 2);
  ref = SavePath(&buckets, 3, longest.begin(), longest.end());
  ASSERT_TRUE(ref.has_value());
  // Offset 2 follows directly on the first path's two values, since the refused paths added none.
  EXPECT_EQ(PathOffset(*ref), 2u);
  EXPECT_EQ(PathEdgeCount(*ref), 255u);
}

TEST(PathReferenceTest, ABucketPastTheOffsetFieldRefusesNewPaths) {
  ObjectSequenceBuckets<int16_t> buckets;
  // 2^24 - 1 values put the next run at the last offset 24 bits can hold; one more value makes the
  // bucket's size 2^24, which no reference can name.
  const std::vector<int16_t> fill(kMaxPathOffset, 0);
  buckets.SaveObjects(1, fill.begin(), fill.end());
  const std::vector<int> one = {0};
  std::optional<uint32_t> ref = SavePath(&buckets, 1, one.begin(), one.end());
  ASSERT_TRUE(ref.has_value());
  EXPECT_EQ(PathOffset(*ref), kMaxPathOffset);
  EXPECT_FALSE(SavePath(&buckets, 1, one.begin(), one.end()).has_value());
  EXPECT_EQ(buckets.bucket(1).size(), size_t{kMaxPathOffset} + 1);
}

TEST(AdjustHeapTest, SiftsTheRootDown) {
  const auto less = [](int a, int b) { return a < b; };
  struct Case {
    std::vector<int16_t> heap, want;
  };
  // Only the root may be out of place in each input. In the seven-value case 2 changes places with
  // 9, then with 7, the larger child each time, and stops at index 3, which has no children.
  for (const Case& c : std::vector<Case>{{{1, 9, 5}, {9, 1, 5}},
                                         {{1, 5, 9}, {9, 5, 1}},
                                         {{2, 9, 8, 7, 6, 5, 4}, {9, 7, 8, 2, 6, 5, 4}},
                                         {{9, 1, 5}, {9, 1, 5}},
                                         {{3, 1}, {3, 1}},
                                         {{1, 3}, {3, 1}},
                                         {{1}, {1}},
                                         {{}, {}}}) {
    std::vector<int16_t> heap = c.heap;
    AdjustHeap(&heap, less);
    EXPECT_EQ(heap, c.want);
    if (!heap.empty()) EXPECT_TRUE(std::is_heap(heap.begin(), heap.end()));
  }
}

}  // namespace
}  // namespace i18n_input::engine::lib::lattice
