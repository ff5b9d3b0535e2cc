/*
 * Checks the selection manager over a small lattice with vertices 0 to 4, using edges built by
 * hand and a stub that spells them. The tests cover selecting by value, the value id that is never
 * stored, selecting by text, and clearing selections. Within a test the steps build on each other:
 * later expectations depend on the selections and remembered values left by earlier calls, so
 * their order matters.
 */
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/token_selection_manager.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/token_string_provider_interface.h"

namespace i18n_input::engine::hmm {
namespace token_selection_manager_test {

using lib::lattice::Range;

// The arguments are text, id and language. The ids differ and are nonzero, so each constant can be
// stored and none equals another.
const TokenValue kA("", 1, 5);
const TokenValue kB("", 2, 5);
const TokenValue kAB("", 3, 5);
const TokenValue kOtherAB("", 4, 5);
const TokenValue kC("", 5, 5);

TokenEdge Edge(const TokenValue& value, int start, int end) {
  // The same value is passed twice so that the original value the manager compares and the value
  // SpellById looks up agree.
  return TokenEdge(value, value, true, 0, 0, 0, static_cast<int16_t>(start),
                   static_cast<int16_t>(end));
}

// Spells edges by their value's id.
class SpellById : public TokenStringProviderInterface {
 public:
  explicit SpellById(std::map<uint64_t, std::string> texts) : texts_(std::move(texts)) {}
  std::string GetTokenEdgeString(const TokenEdge& edge) const override {
    ++calls;
    auto it = texts_.find(edge.value.token_id());
    return it == texts_.end() ? "" : it->second;
  }
  // Counts the lookups so that a test can tell whether an answer came from the remembered values;
  // mutable because the interface method is const.
  mutable int calls = 0;

 private:
  std::map<uint64_t, std::string> texts_;
};

class TokenSelectionManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    // Vertices 0 to 4.
    lattice_.set_max_in_edge_num(8);
    for (const TokenEdge& e : {Edge(kA, 0, 1), Edge(kB, 1, 2), Edge(kAB, 0, 2),
                               Edge(kOtherAB, 0, 2), Edge(kC, 2, 3), Edge(kC, 3, 4)}) {
      lattice_.AddEdge(e);
    }
  }

  TokenLattice lattice_;
  // Holds a reference to lattice_, so it sees the edges that SetUp adds after it is constructed.
  TokenSelectionManager selections_{lattice_};
};

TEST_F(TokenSelectionManagerTest, SelectedRangeKeepsOnlyItsValuesAndBlocksOverlaps) {
  ASSERT_TRUE(selections_.SelectToken(Range(0, 2), kAB));
  EXPECT_TRUE(selections_.IsRangeSelected(Range(0, 2)));
  EXPECT_FALSE(selections_.IsRangeSelected(Range(1, 2)));
  const struct {
    TokenEdge edge;
    bool compatible;
    bool selected;
  } cases[] = {
      {Edge(kAB, 0, 2), true, true},
      {Edge(kOtherAB, 0, 2), false, false},
      {Edge(kB, 1, 2), false, false},  // ends where the selection ends
      {Edge(kA, 0, 1), false, false},  // inside the selection
      {Edge(kC, 2, 3), true, false},   // after it
      {Edge(kC, 1, 3), false, false},  // across its end
  };
  // Only slot 2 is valid here. Edges 1-2 and 1-3 meet it in the scan of the slots from begin + 1
  // to end, 0-1 fails because the selection after it starts at 0, and 2-3 finds nothing beyond
  // slot 2.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.edge.start_vertex << "-" << c.edge.end_vertex << " "
                                    << c.edge.value.token_id());
    EXPECT_EQ(selections_.IsTokenEdgeCompatible(c.edge), c.compatible);
    EXPECT_EQ(selections_.IsTokenEdgeSelected(c.edge), c.selected);
  }

  // A second value over the same range joins the first; one equal to a
  // value already there is not stored twice.
  EXPECT_TRUE(selections_.SelectToken(Range(0, 2), kOtherAB));
  // Has the id and language of kAB and differs only in its text, which is not compared, so the
  // count stays at two.
  EXPECT_TRUE(selections_.SelectToken(Range(0, 2), TokenValue("other text", 3, 5)));
  EXPECT_EQ(selections_.selected_token_infos()[2].token_values.size(), 2u);
  EXPECT_TRUE(selections_.IsTokenEdgeCompatible(Edge(kOtherAB, 0, 2)));
  // The same id in another language or prefix-matched is another value.
  EXPECT_FALSE(selections_.ContainsTokenEdge(Edge(TokenValue("", 3, 7), 0, 2)));
  TokenValue prefix = kAB;
  prefix.set_prefix_matched(true);
  EXPECT_FALSE(selections_.ContainsTokenEdge(Edge(prefix, 0, 2)));

  EXPECT_FALSE(selections_.SelectToken(Range(1, 3), kC));  // overlaps
  EXPECT_FALSE(selections_.SelectToken(Range(0, 1), kA));  // inside
  // The last vertex is 4, so an end of 5 is refused before any slot is examined.
  EXPECT_FALSE(selections_.SelectToken(Range(3, 5), kC));  // beyond the last vertex
  EXPECT_FALSE(selections_.SelectToken(Range(3, 3), kC));  // empty
  EXPECT_FALSE(selections_.SelectToken(Range(-1, 3), kC));
  // Touches 0-2 at vertex 2 without overlapping it, so both selections stand side by side in slots
  // 2 and 4.
  EXPECT_TRUE(selections_.SelectToken(Range(2, 4), kC));
  // A range before a selection that starts at its end is compatible.
  EXPECT_TRUE(selections_.IsRangeCompatible(Range(2, 2)));

  // Keeps slots 0 to 2. The selection 2-4 goes because it ends at 4, although it starts before
  // vertex 3.
  selections_.ResetFrom(3);
  EXPECT_FALSE(selections_.IsRangeSelected(Range(2, 4)));
  EXPECT_TRUE(selections_.IsRangeSelected(Range(0, 2)));
}

TEST_F(TokenSelectionManagerTest, ValueWithIdZeroIsNeverStored) {
  // The range is accepted, so the call returns true even though no value is added.
  EXPECT_TRUE(selections_.SelectToken(Range(2, 3), TokenValue("text", 0, 5)));
  EXPECT_FALSE(selections_.IsRangeSelected(Range(2, 3)));
  // The slot exists because selecting grew the vector to four entries, but holding neither value
  // nor text it does not count as a selection.
  EXPECT_TRUE(selections_.selected_token_infos()[3].token_values.empty());
  EXPECT_TRUE(selections_.IsTokenEdgeCompatible(Edge(kC, 2, 3)));
}

TEST_F(TokenSelectionManagerTest, SelectionByTextRemembersTheValuesThatSpellIt) {
  ASSERT_TRUE(selections_.SelectTokenByString(Range(0, 2), "ab"));
  EXPECT_TRUE(selections_.IsRangeSelected(Range(0, 2)));
  // Without a string provider no edge is recognised.
  EXPECT_FALSE(selections_.IsTokenEdgeCompatible(Edge(kAB, 0, 2)));

  SpellById spell({{kAB.token_id(), "ab"}, {kOtherAB.token_id(), "a b"}});
  selections_.SetTokenStringProvider(&spell);
  EXPECT_TRUE(selections_.IsTokenEdgeSelected(Edge(kAB, 0, 2)));
  // The texts are compared exactly, so the space in "a b" is enough to reject this edge.
  EXPECT_FALSE(selections_.IsTokenEdgeCompatible(Edge(kOtherAB, 0, 2)));
  // The recognised value is found by value from now on.
  const int calls = spell.calls;
  EXPECT_TRUE(selections_.ContainsTokenEdge(Edge(kAB, 0, 2)));
  EXPECT_EQ(spell.calls, calls);
  selections_.SetTokenStringProvider(nullptr);
  // Still compatible without a provider, because the value was stored when the edge was first
  // recognised.
  EXPECT_TRUE(selections_.IsTokenEdgeCompatible(Edge(kAB, 0, 2)));
}

TEST_F(TokenSelectionManagerTest, UnselectClearsTheOverlappingSelections) {
  ASSERT_TRUE(selections_.SelectToken(Range(0, 1), kA));
  ASSERT_TRUE(selections_.SelectToken(Range(1, 2), kB));
  ASSERT_TRUE(selections_.SelectToken(Range(3, 4), kC));
  int next = -1;
  EXPECT_FALSE(selections_.UnselectRange(Range(2, 2), &next));
  EXPECT_FALSE(selections_.UnselectRange(Range(3, 5), &next));
  // Slot 3 is free and the selection in slot 4 starts at 3, where this range ends, so the scan
  // stops with nothing found.
  EXPECT_FALSE(selections_.UnselectRange(Range(2, 3), &next));  // nothing there
  // The refused calls have left the output untouched.
  EXPECT_EQ(next, -1);

  EXPECT_TRUE(selections_.UnselectRange(Range(0, 2), &next));
  // The earliest cleared selection is 0-1, which gives 0 + 1.
  EXPECT_EQ(next, 1);
  EXPECT_FALSE(selections_.IsRangeSelected(Range(0, 1)));
  EXPECT_FALSE(selections_.IsRangeSelected(Range(1, 2)));
  // Starts at 3, past the end of the cleared range, so it is kept.
  EXPECT_TRUE(selections_.IsRangeSelected(Range(3, 4)));
  // The slots still store their old ranges, but without values they no longer count as
  // overlapping.
  EXPECT_FALSE(selections_.UnselectRange(Range(0, 2), nullptr));

  // Only part of this range is covered by the selection 3-4, which is cleared whole.
  EXPECT_TRUE(selections_.UnselectRange(Range(2, 4), nullptr));
  EXPECT_FALSE(selections_.IsRangeSelected(Range(3, 4)));
  // With nothing selected every range is compatible again.
  EXPECT_TRUE(selections_.SelectToken(Range(0, 4), kC));
}

}  // namespace token_selection_manager_test
}  // namespace i18n_input::engine::hmm
