/*
 * Exercises StateSelectionManager on a lattice small enough to list its chains by hand. The
 * fixture adds seven word states and gives the manager room for them; the tests then select by
 * state, by path, by range or by text and read back the range, the ids at a vertex or a path. Many
 * checks concern what remains after a call fails, since some failures leave the selection alone
 * and others cut it back. Later steps in a test build on the selection left by earlier ones.
 */
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/state_selection_manager.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/state_selection_testing.h"

namespace i18n_input::engine::hmm {
namespace state_selection_manager_test {

using lib::lattice::Range;
using testing::ElementsAre;
using testing::UnorderedElementsAre;

// The input "abc" (vertices 0 to 3) with states for its words, and "xy"
// over (0, 2) as a rival reading.
class StateSelectionManagerTest : public testing::Test {
 protected:
  enum Id : uint64_t { kA = 1, kB, kC, kAB, kBC, kABC, kXY };

  void SetUp() override {
    // Vertices 2 and 3 receive three states each, so nothing is dropped at capacity 8.
    lattice_.set_max_in_edge_num(8);
    AddWordStates(
        {{kA, 0, 1}, {kB, 1, 2}, {kC, 2, 3}, {kAB, 0, 2}, {kBC, 1, 3}, {kABC, 0, 3}, {kXY, 0, 2}},
        &words_, &lattice_);
    selections_.ResetMaxInEdgeNum(8);
  }

  // Returns the lattice's own object rather than a copy, which matters because the manager stores
  // and compares addresses.
  const DecodingState& S(Id id) const { return FindStateByEntryId(lattice_, id); }

  std::vector<uint64_t> SelectedIdsAt(int vertex) const {
    std::vector<const DecodingState*> states;
    // The result is ignored on purpose: a vertex with no connected selection simply yields an
    // empty list.
    selections_.GetSelectedDecodingStates(vertex, &states);
    std::vector<uint64_t> ids;
    for (const DecodingState* s : states) ids.push_back(s->entry_id);
    return ids;
  }

  WordTableStateInfoProvider words_{
      {{kA, "a"}, {kB, "b"}, {kC, "c"}, {kAB, "ab"}, {kBC, "bc"}, {kABC, "abc"}, {kXY, "xy"}}};
  StateLattice lattice_;
  StateSelectionManager selections_{lattice_};
};

TEST(StateSelectionManagerEmptyTest, EmptyStateLatticeSelectsNothing) {
  StateLattice lattice;
  StateSelectionManager selections(lattice);
  selections.ResetMaxInEdgeNum(4);
  EXPECT_EQ(selections.GetSelectedRange(), Range(0, 0));
  // An impossible vertex, so that the check below shows the failed calls never wrote to `next`.
  int next = -7;
  // The range (0, 0) is compatible, as checked below, but holds no state to select.
  EXPECT_FALSE(selections.SelectRange(Range(0, 0), &next));
  EXPECT_FALSE(selections.SelectRangeText(Range(0, 0), "", &next));
  EXPECT_FALSE(selections.Select(std::vector<StateSelectionManager::StatePath>{}, &next));
  EXPECT_EQ(next, -7);
  EXPECT_TRUE(selections.IsRangeCompatible(Range(0, 0)));
  EXPECT_FALSE(selections.IsRangeCompatible(Range(0, 1)));
  StateSelectionManager::StatePath path;
  EXPECT_FALSE(selections.GetSelectedStatePath(Range(0, 0), &path));
}

TEST_F(StateSelectionManagerTest, RangeCompatibilityFollowsSelectionAndLattice) {
  int next = 0;
  ASSERT_TRUE(selections_.Select(S(kA), &next));
  EXPECT_EQ(next, 1);
  EXPECT_EQ(selections_.GetSelectedRange(), Range(0, 1));
  const struct {
    Range range;
    bool compatible;
  } cases[] = {
      {Range(0, 1), true},  {Range(0, 3), true},   {Range(1, 2), true},
      {Range(1, 3), true},  {Range(2, 3), false},  // starts after the selection
      {Range(1, 0), false}, {Range(-1, 1), false}, {Range(1, 4), false},  // beyond the lattice
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.range.begin << "-" << c.range.end);
    EXPECT_EQ(selections_.IsRangeCompatible(c.range), c.compatible);
  }
  EXPECT_TRUE(selections_.IsStateSelected(S(kA)));
  EXPECT_FALSE(selections_.IsStateSelected(S(kB)));
  DecodingState copy = S(kA);
  EXPECT_FALSE(selections_.IsStateSelected(copy));  // the same object only

  // A state that starts after the selection is refused and changes nothing.
  EXPECT_FALSE(selections_.Select(S(kC), &next));
  EXPECT_EQ(selections_.GetSelectedRange(), Range(0, 1));
  // One that starts at its beginning replaces it.
  ASSERT_TRUE(selections_.Select(S(kAB), &next));
  EXPECT_EQ(next, 2);
  EXPECT_FALSE(selections_.IsStateSelected(S(kA)));
  EXPECT_THAT(SelectedIdsAt(2), ElementsAre(kAB));
}

TEST_F(StateSelectionManagerTest, SelectRangeTakesChainedStatesAndCutsBackOnEmptyRange) {
  int next = 0;
  ASSERT_TRUE(selections_.SelectRange(Range(0, 3), &next));
  // "a" is the first state taken and ends at 1, so decoding restarts there.
  EXPECT_EQ(next, 1);
  EXPECT_EQ(selections_.GetSelectedRange(), Range(0, 3));
  // "b" starts at 1 and is admitted because "a" was selected one step earlier; "ab" and "xy" start
  // at the range's begin.
  EXPECT_THAT(SelectedIdsAt(2), UnorderedElementsAre(kB, kAB, kXY));
  EXPECT_THAT(SelectedIdsAt(3), UnorderedElementsAre(kC, kBC, kABC));

  // b >= e: false, but the selection is cut back to b + 1 first.
  EXPECT_FALSE(selections_.SelectRange(Range(1, 1), &next));
  EXPECT_EQ(selections_.GetSelectedRange(), Range(0, 1));
  EXPECT_THAT(SelectedIdsAt(1), ElementsAre(kA));
}

TEST_F(StateSelectionManagerTest, FullVertexKeepsTheSelectionsThatStartLater) {
  selections_.ResetMaxInEdgeNum(1);
  int next = 0;
  // Three states compete for one place at vertex 2. "b" starts at 1 and outranks "ab" and "xy",
  // which start at 0. The limit applies per end vertex, so "a" at vertex 1 does not compete with
  // them.
  ASSERT_TRUE(selections_.SelectRange(Range(0, 2), &next));
  EXPECT_THAT(SelectedIdsAt(2), ElementsAre(kB));
}

TEST_F(StateSelectionManagerTest, SelectRangeTextSelectsEveryChainThatSpellsTheText) {
  int next = 0;
  ASSERT_TRUE(selections_.SelectRangeText(Range(0, 3), "abc", &next));
  EXPECT_EQ(next, 1);
  EXPECT_THAT(SelectedIdsAt(1), ElementsAre(kA));
  EXPECT_THAT(SelectedIdsAt(2), UnorderedElementsAre(kB, kAB));  // not "xy"
  EXPECT_THAT(SelectedIdsAt(3), UnorderedElementsAre(kC, kBC, kABC));

  // Selecting from 0 again first drops the "abc" chains. The one chain left is "xy" then "c",
  // whose first state ends at 2, hence `next`.
  ASSERT_TRUE(selections_.SelectRangeText(Range(0, 3), "xyc", &next));
  EXPECT_EQ(next, 2);
  // The path is filled beforehand to show that the chain found goes in front of it.
  StateSelectionManager::StatePath path = {&S(kA)};
  ASSERT_TRUE(selections_.GetSelectedStatePath(Range(0, 3), &path));
  ASSERT_EQ(path.size(), 3u);
  EXPECT_EQ(path[0], &S(kXY));
  EXPECT_EQ(path[1], &S(kC));
  EXPECT_EQ(path[2], &S(kA));  // what the path held stays behind
  EXPECT_FALSE(selections_.GetSelectedStatePath(Range(1, 3), &path));  // 1 is not selected
  EXPECT_EQ(path.size(), 3u);
  std::vector<const DecodingState*> none;
  EXPECT_FALSE(selections_.GetSelectedDecodingStates(1, &none));
  EXPECT_TRUE(none.empty());

  // No chain spells the text: false, with the selection cut back to b + 1.
  EXPECT_FALSE(selections_.SelectRangeText(Range(0, 3), "abd", &next));
  EXPECT_EQ(selections_.GetSelectedRange(), Range(0, 0));
  // "ab" can be spelled by chains that end at 2, but a chain must reach the range's end at 3, and
  // those that do spell three bytes.
  EXPECT_FALSE(selections_.SelectRangeText(Range(0, 3), "ab", &next));
  EXPECT_EQ(selections_.GetSelectedRange(), Range(0, 0));
}

TEST_F(StateSelectionManagerTest, SelectPathsAndUnselect) {
  int next = 0;
  const std::vector<StateSelectionManager::StatePath> paths = {{&S(kAB), &S(kC)},
                                                               {&S(kA), &S(kBC)}};
  EXPECT_EQ(selections_.GetStatePathVectorRange(paths), Range(0, 3));
  // Both paths cover (0, 3) and are kept side by side, so vertex 3 ends up with one state from
  // each.
  ASSERT_TRUE(selections_.Select(paths, &next));
  EXPECT_EQ(next, 1);  // the smallest end of the first states
  EXPECT_THAT(SelectedIdsAt(3), UnorderedElementsAre(kC, kBC));
  // An empty first path is refused before the cut, so the earlier selection remains whole.
  EXPECT_FALSE(selections_.Select(
      std::vector<StateSelectionManager::StatePath>{StateSelectionManager::StatePath{}}, &next));
  EXPECT_EQ(selections_.GetSelectedRange(), Range(0, 3));

  // Only a range that ends at the selection's last vertex can be unselected.
  EXPECT_FALSE(selections_.UnselectRange(Range(0, 2), &next));
  EXPECT_EQ(selections_.GetSelectedRange(), Range(0, 3));
  // The cut falls at 2, begin + 1. "a" ends at 1 and stays, while "ab" goes because it ends at 2,
  // although it starts before the range.
  ASSERT_TRUE(selections_.UnselectRange(Range(1, 3), &next));
  EXPECT_EQ(next, 2);
  EXPECT_EQ(selections_.GetSelectedRange(), Range(0, 1));
  EXPECT_TRUE(selections_.IsStateSelected(S(kA)));
  EXPECT_FALSE(selections_.IsStateSelected(S(kAB)));

  // Resetting from 0 clears the selection but keeps its capacity setting out of the matter; the
  // state lattice is untouched, so S(kA) can still be looked up.
  selections_.ResetFrom(0);
  EXPECT_EQ(selections_.GetSelectedRange(), Range(0, 0));
  EXPECT_FALSE(selections_.IsStateSelected(S(kA)));
}

}  // namespace state_selection_manager_test
}  // namespace i18n_input::engine::hmm
