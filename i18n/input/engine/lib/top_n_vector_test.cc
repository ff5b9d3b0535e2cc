/*
 * Checks which elements TopNVector keeps and in what order it gives them up, on int streams where
 * larger is better. Fed fills a new container by pushes and Kept copies out its results, so the
 * spare element stays hidden. Kept elements have no set order, so they are compared unordered
 * unless a sort, a single element or an untouched container fixes it.
 */
#include "i18n/input/engine/lib/top_n_vector.h"

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace i18n_input::engine {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

using IntTop = TopNVector<int, std::greater<int>>;

// The const reference picks the const begin() and end(), which leave the heap flag alone, so
// looking does not force a rebuild.
std::vector<int> Kept(const IntTop& top) { return std::vector<int>(top.begin(), top.end()); }

IntTop Fed(size_t n, const std::vector<int>& xs) {
  IntTop top(n);
  for (int x : xs) top.push(x);
  return top;
}

TEST(TopNVectorTest, KeepsTheBestNAndTheWorstIsBack) {
  // Pushing 2 fills the spare slot and evicts 1; then 3 beats the root 2 and takes its place.
  IntTop top = Fed(3, {5, 1, 4, 2, 3});
  EXPECT_THAT(Kept(top), UnorderedElementsAre(5, 4, 3));
  EXPECT_EQ(top.back(), 3);
  top.pop();
  EXPECT_THAT(Kept(top), UnorderedElementsAre(5, 4));
  EXPECT_EQ(top.back(), 4);
}

TEST(TopNVectorTest, CapacityZeroKeepsNothing) {
  IntTop top = Fed(0, {5, 1, 4});
  EXPECT_EQ(top.size(), 0u);
  EXPECT_TRUE(top.empty());
  top.pop();
  EXPECT_EQ(top.size(), 0u);
}

TEST(TopNVectorTest, MatchesASortedReferenceOnRandomInput) {
  std::mt19937 rng(7);
  // 63 to 65 straddle the 64-element cap on the reservation: N = 63 fits with its spare, N = 64
  // has to grow.
  for (size_t n : {1u, 2u, 5u, 63u, 64u, 65u, 200u}) {
    std::vector<int> xs(500);
    for (int& x : xs) x = static_cast<int>(rng() % 1000);
    IntTop top = Fed(n, xs);
    std::vector<int> want = xs;
    std::sort(want.begin(), want.end(), std::greater<int>());
    want.resize(std::min(n, want.size()));
    EXPECT_THAT(Kept(top), UnorderedElementsAreArray(want)) << "n=" << n;
    EXPECT_EQ(top.back(), want.back()) << "n=" << n;
  }
}

TEST(TopNVectorTest, PushAfterSortKeepsTheBest) {
  IntTop top = Fed(3, {1, 2, 3, 4});
  top.sort(std::greater<int>());
  EXPECT_THAT(Kept(top), ElementsAre(4, 3, 2));
  // The sort broke the heap; the next push rebuilds it before comparing.
  top.push(10);
  top.push(0);
  EXPECT_THAT(Kept(top), UnorderedElementsAre(10, 4, 3));
  EXPECT_EQ(top.back(), 3);
}

TEST(TopNVectorTest, PopsDownToEmptyInOrderOfWorth) {
  IntTop top = Fed(4, {9, 7, 8, 1, 6, 2});
  std::vector<int> popped;
  while (!top.empty()) {
    // back() refers into the storage, so its value is copied before pop() moves elements.
    popped.push_back(top.back());
    top.pop();
  }
  EXPECT_THAT(popped, ElementsAre(6, 7, 8, 9));
}

TEST(TopNVectorTest, ExtractTopNMovesTheBestToTheFront) {
  IntTop top = Fed(6, {3, 9, 1, 7, 5, 8});
  // The heap of two starts as 3 and 9; 7 evicts 3, then 8 evicts 7.
  top.extract_top_n(2);
  EXPECT_THAT(std::vector<int>(top.begin(), top.begin() + 2), UnorderedElementsAre(9, 8));
  EXPECT_THAT(Kept(top), UnorderedElementsAre(3, 9, 1, 7, 5, 8));
  // Out-of-range counts leave the order alone.
  IntTop same = Fed(3, {1, 2, 3});
  const std::vector<int> before = Kept(same);
  same.extract_top_n(0);
  same.extract_top_n(3);
  EXPECT_EQ(Kept(same), before);
}

TEST(TopNVectorTest, ClearAndResetKeepOrChangeTheCapacity) {
  IntTop top = Fed(2, {1, 2, 3});
  top.clear();
  EXPECT_THAT(Kept(top), IsEmpty());
  for (int x : {4, 6, 5}) top.push(x);
  EXPECT_THAT(Kept(top), UnorderedElementsAre(6, 5));
  top.reset(1);
  for (int x : {4, 6, 5}) top.push(x);
  EXPECT_THAT(Kept(top), ElementsAre(6));
  // The spare 4 is copied along, and size() still leaves it out.
  top.shrink_elements();
  EXPECT_THAT(Kept(top), ElementsAre(6));
}

TEST(TopNVectorTest, AnElementChangedInPlaceIsRankedByItsNewWorth) {
  // The root of the heap is the worst element; raising it through writable
  // access must not let it be evicted in place of the new worst.
  IntTop top = Fed(2, {1, 2, 3});
  for (size_t i = 0; i < top.size(); ++i) {
    if (top[i] == 2) top[i] = 10;
  }
  // The rebuilt heap has 3 at its root, so 5 evicts it; a stale root of 10 would have turned 5
  // away.
  top.push(5);
  EXPECT_THAT(Kept(top), UnorderedElementsAre(10, 5));
}

}  // namespace
}  // namespace i18n_input::engine
