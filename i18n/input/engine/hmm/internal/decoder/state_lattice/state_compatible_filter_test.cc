/*
 * Checks how a StateCompatibleFilter judges states of a small lattice against the text fixed in a
 * StateSelectionManager. The fixture fills the lattice, SelectAB() fixes "a" and "b" through the
 * manager, and the tests then ask the filter about states that overlap, touch or miss the selected
 * range (0, 2). The filter sees the selection through the pointer it was built with, so the
 * selection must be in place before a test reads text that the filter may cache.
 */
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/state_compatible_filter.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/state_selection_testing.h"

namespace i18n_input::engine::hmm {
namespace state_compatible_filter_test {

using lib::lattice::Range;

// Input of four vertices; "a" over (0, 1) and "b" over (1, 2) get selected.
class StateCompatibleFilterTest : public testing::Test {
 protected:
  // kUnreadable03 has no entry in words_, so GetWord fails for it and its text cannot be compared.
  enum Id : uint64_t { kA = 1, kB, kAbc03, kAb02, kAb03, kXb02, kBc13, kC23, kD34, kUnreadable03 };

  void SetUp() override {
    // Five states end at vertex 3, so a capacity of 8 keeps all of them and S() can find each id.
    lattice_.set_max_in_edge_num(8);
    AddWordStates({{kA, 0, 1},
                   {kB, 1, 2},
                   {kAbc03, 0, 3},
                   {kAb02, 0, 2},
                   {kAb03, 0, 3},
                   {kXb02, 0, 2},
                   {kBc13, 1, 3},
                   {kC23, 2, 3},
                   {kD34, 3, 4},
                   {kUnreadable03, 0, 3}},
                  &words_, &lattice_);
    // The manager starts with capacity 0 and would keep no selected state without this call.
    selections_.ResetMaxInEdgeNum(8);
  }

  const DecodingState& S(Id id) const { return FindStateByEntryId(lattice_, id); }

  void SelectAB() {
    int next = 0;
    const std::vector<StateSelectionManager::StatePath> paths = {{&S(kA), &S(kB)}};
    ASSERT_TRUE(selections_.Select(paths, &next));
    ASSERT_EQ(selections_.GetSelectedRange(), Range(0, 2));
  }

  WordTableStateInfoProvider words_{{{kA, "a"},
                                     {kB, "b"},
                                     {kAbc03, "abc"},
                                     {kAb02, "ab"},
                                     {kAb03, "ab"},
                                     {kXb02, "xb"},
                                     {kBc13, "bc"},
                                     {kC23, "c"},
                                     {kD34, "d"}}};
  StateLattice lattice_;
  // The manager refers to lattice_ and the filter points at the manager, so the three must stay
  // declared in this order.
  StateSelectionManager selections_{lattice_};
  StateCompatibleFilter filter_{&selections_};
};

TEST_F(StateCompatibleFilterTest, WithoutSelectionOnlyStatesFromTheStartFit) {
  StateCompatibleFilter unattached(nullptr);
  EXPECT_FALSE(unattached.IsStateCompatible(S(kA)));
  EXPECT_EQ(unattached.GetSelectedCompatibleStringInRange(Range(0, 1)), "");

  EXPECT_TRUE(filter_.IsStateCompatible(S(kA)));  // selection end 0
  EXPECT_FALSE(filter_.IsStateCompatible(S(kB)));
  // The remaining text is the whole word even though the state was just refused: nothing is
  // selected, so nothing is cut off.
  EXPECT_EQ(filter_.GetStateCompatibleString(S(kB)), "b");
}

TEST_F(StateCompatibleFilterTest, StatesOverTheSelectionMustBeginWithItsText) {
  SelectAB();
  const struct {
    Id id;
    bool compatible;
    bool exact;
    std::string rest;
  } cases[] = {
      {kAbc03, true, false, "c"},        {kAb02, true, true, ""},  // ends inside the selection
      {kAb03, false, false, ""},  // covers more input without more text
      {kXb02, false, false, ""},         {kBc13, true, false, "c"},  // overlap (1, 2) spells "b"
      {kC23, true, true, "c"},    // starts where the selection ends
      {kD34, false, false, "d"},  // starts after it
      {kUnreadable03, false, false, ""},
  };
  // The exact form is stricter on overlaps: "abc" goes on past the selected "ab" and fails it,
  // while "ab" over (0, 2) passes. kC23 overlaps nothing and passes both forms.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(filter_.IsStateCompatible(S(c.id)), c.compatible);
    EXPECT_EQ(filter_.IsStateCompatible(S(c.id), /*exact=*/true), c.exact);
    EXPECT_EQ(filter_.GetStateCompatibleString(S(c.id)), c.rest);
  }

  // Without the text comparison "xb" passes and keeps its whole word, but position still counts:
  // kD34 starts at 3, past the selection end 2.
  filter_.SetIgnoreOverlappedRangeString(true);
  EXPECT_TRUE(filter_.IsStateCompatible(S(kXb02)));
  EXPECT_TRUE(filter_.IsStateCompatible(S(kAb03)));
  EXPECT_EQ(filter_.GetStateCompatibleString(S(kXb02)), "xb");
  EXPECT_FALSE(filter_.IsStateCompatible(S(kD34)));
}

TEST_F(StateCompatibleFilterTest, SelectedTextIsCachedPerRangeBeginUntilReset) {
  SelectAB();
  EXPECT_EQ(filter_.GetSelectedCompatibleStringInRange(Range(0, 2)), "ab");
  // Range (0, 1) alone spells "a"; "ab" comes back because the previous call stored its text under
  // begin 0.
  EXPECT_EQ(filter_.GetSelectedRangeString(Range(0, 1)), "ab");
  EXPECT_EQ(filter_.GetSelectedCompatibleStringInRange(Range(1, 1)), "");
  EXPECT_EQ(filter_.GetSelectedCompatibleStringInRange(Range(3, 4)), "");  // not compatible
  filter_.Reset();
  EXPECT_EQ(filter_.GetSelectedRangeString(Range(0, 1)), "a");
  EXPECT_EQ(filter_.GetSelectedRangeString(Range(1, 2)), "b");
}

}  // namespace state_compatible_filter_test
}  // namespace i18n_input::engine::hmm
