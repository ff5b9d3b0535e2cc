/*
 * Checks TokenBuilder against a small hand-built pair of lattices. The fixture adds input edges,
 * saves token paths over them, adds token edges that refer to those paths, and finally saves a
 * state path over the token edges; each layer needs the one below it in place. The tests then read
 * tokens back from the state, from one token edge and from bare ranges, and probe the last-token
 * checks.
 */
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/token_builder.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/bucket_path_testing.h"

namespace i18n_input::engine::hmm {
namespace {

using lib::lattice::Range;

TokenValue Value(const std::string& text, uint64_t id, bool prefix = false) {
  TokenValue v;
  v.set_string(text);
  v.set_token_id(id);
  v.set_prefix_matched(prefix);
  return v;
}

// Input "n i h": vertex 0-1 "n" (and a non-confident "m"), 1-2 "i", 2-3 "h";
// token edges "ni" over 0-2 and "h" over 2-3 (prefix-matched); one state
// over both tokens.
class TokenBuilderTest : public ::testing::Test {
 protected:
  TokenBuilderTest()
      : token_paths_(input_lattice_),
        state_paths_(token_lattice_),
        selections_(token_lattice_),
        builder_(input_lattice_, token_lattice_, token_paths_, state_paths_, selections_,
                 nullptr) {
    // The edge limits are set before the first edges are added; four leaves room for the two edges
    // that end at vertex 1.
    input_lattice_.set_max_in_edge_num(4);
    token_lattice_.set_max_in_edge_num(4);
    input_lattice_.AddEdge(InputEdge(-1, 0, true, KEY_INPUT, "n", "n", 0, 1));
    input_lattice_.AddEdge(InputEdge(-2, 0, false, KEY_INPUT, "m", "n", 0, 1));
    input_lattice_.AddEdge(InputEdge(-1, 0, KEY_INPUT, "i", 1, 2));
    input_lattice_.AddEdge(InputEdge(-1, 0, KEY_INPUT, "h", 2, 3));
    // Paths are saved from the end backwards: "i" ends at vertex 2, then "n" ends at vertex 1,
    // where "i" starts. The builder has to reverse this to give "ni".
    const uint32_t ni_path = token_paths_.Save(2, {IndexOf(2, "i"), IndexOf(1, "n")});
    const uint32_t h_path = token_paths_.Save(3, {IndexOf(3, "h")});
    // The value has id 7 and the original value id 6, so a test can tell which of the two a token
    // field or a selection used.
    token_lattice_.AddEdge(TokenEdge(Value("ni", 7), Value("ni", 6), true, -1, -1, ni_path, 0, 2));
    token_lattice_.AddEdge(
        TokenEdge(Value("h", 9, /*prefix=*/true), Value("h", 9), false, -1, -1, h_path, 2, 3));
    state_.start_vertex = 0;
    state_.end_vertex = 3;
    // Index 0 among the edges ending at 3 is "h"; index 0 among those ending at 2, where "h"
    // starts, is "ni".
    state_.path_reference = state_paths_.Save(3, {0, 0});
  }

  // Looks the edge up by its text, so the saved paths don't depend on the order in which the
  // lattice keeps the edges of a vertex. A missing text is reported as a non-fatal failure,
  // because the fatal gtest assertions can't be used in a function that returns a value.
  int IndexOf(int vertex, const std::string& text) const {
    for (size_t i = 0; i < input_lattice_.in_edge_size(vertex); ++i) {
      if (input_lattice_.in_edge_at(vertex, i).text == text) return static_cast<int>(i);
    }
    ADD_FAILURE() << text << " not at " << vertex;
    return 0;
  }

  // The order of the members matters: the path factories, the selections and the builder are
  // constructed from the members declared above them.
  InputLattice input_lattice_;
  TokenLattice token_lattice_;
  BucketPathFactory<TokenEdge, InputLattice> token_paths_;
  BucketPathFactory<DecodingState, TokenLattice> state_paths_;
  TokenSelectionManager selections_;
  TokenBuilder builder_;
  DecodingState state_;
};

TEST_F(TokenBuilderTest, StateTokensAreAppendedInForwardOrderWithTheirInputUnits) {
  std::vector<Token> tokens(1);  // an earlier token stays in front
  builder_.GetTokensFromDecodingState(state_, &tokens);
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_FALSE(tokens[0].from_token_edge);
  const Token& ni = tokens[1];
  EXPECT_EQ(ni.range, Range(0, 2));
  EXPECT_TRUE(ni.from_token_edge);
  EXPECT_FALSE(ni.selected);
  EXPECT_EQ(ni.value.string(), "ni");
  EXPECT_EQ(ni.original_value.token_id(), 6u);
  EXPECT_TRUE(ni.confident);
  EXPECT_EQ(ni.GetString(false), "ni");
  const Token& h = tokens[2];
  EXPECT_EQ(h.range, Range(2, 3));
  EXPECT_FALSE(h.confident);
  EXPECT_EQ(h.GetString(false), "h");

  // A state without a path has no edges to count, so the builder returns before it touches the
  // vector, which stays at three tokens.
  DecodingState empty;
  empty.end_vertex = 3;
  builder_.GetTokensFromDecodingState(empty, &tokens);
  EXPECT_EQ(tokens.size(), 3u);
}

TEST_F(TokenBuilderTest, SelectedTokenEdgesAreMarked) {
  ASSERT_TRUE(selections_.SelectToken(Range(0, 2), Value("ni", 6)));  // its original value
  Token token;
  builder_.GetTokenFromTokenEdge(token_lattice_.in_edge_at(2, 0), &token);
  EXPECT_TRUE(token.selected);
}

TEST_F(TokenBuilderTest, RangeTokensTakeTheFirstCoveringInputPath) {
  // Range 0-3 takes "n" rather than "m" for its first unit. The empty range 2-2 and the range 1-4,
  // which ends past the last edge, have no covering path and so no units.
  struct Case {
    Range range;
    std::string text;  // of the input units, "" for none
  } cases[] = {{Range(0, 3), "nih"}, {Range(1, 3), "ih"}, {Range(2, 2), ""}, {Range(1, 4), ""}};
  for (const Case& c : cases) {
    Token token;
    // A preset value shows that the builder leaves it alone.
    token.value = Value("kept", 1);
    builder_.GetTokenFromRange(c.range, &token);
    EXPECT_EQ(token.range, c.range);
    EXPECT_FALSE(token.from_token_edge);
    EXPECT_EQ(token.GetString(false), c.text) << c.range.begin << "-" << c.range.end;
    EXPECT_EQ(token.value.string(), "kept");
    // Holds for the ranges without a path too: no edge is visited, so nothing clears the flag a
    // new Token starts with.
    EXPECT_TRUE(token.confident);
  }
}

TEST_F(TokenBuilderTest, ANonConfidentInputEdgeClearsTheRangeTokensConfidence) {
  // Make "m" the only edge of vertex 1 so the covering path uses it.
  InputLattice input;
  input.set_max_in_edge_num(4);
  input.AddEdge(InputEdge(-2, 0, false, KEY_INPUT, "m", "n", 0, 1));
  BucketPathFactory<TokenEdge, InputLattice> token_paths(input);
  // The fixture's token lattice and state paths can be reused, since building from a range reads
  // just the input lattice.
  TokenBuilder builder(input, token_lattice_, token_paths, state_paths_, selections_, nullptr);
  Token token;
  builder.GetTokenFromRange(Range(0, 1), &token);
  // The edge was made with two texts, "m" and "n"; the argument of GetString picks between them.
  EXPECT_EQ(token.GetString(false), "m");
  EXPECT_EQ(token.GetString(true), "n");
  EXPECT_FALSE(token.confident);
}

TEST_F(TokenBuilderTest, SingleNonPrefixMatchedTokenLooksAtTheLastTokenEdge) {
  // The last token "h" starts at 2 but is prefix-matched.
  EXPECT_FALSE(builder_.ContainsSingleNonPrefixMatchedToken(2, state_));
  DecodingState ni_state;
  ni_state.start_vertex = 0;
  ni_state.end_vertex = 2;
  ni_state.path_reference = state_paths_.Save(2, {0});
  EXPECT_TRUE(builder_.ContainsSingleNonPrefixMatchedToken(0, ni_state));
  // Vertex 1 lies inside the state's range, but its last token starts at 0.
  EXPECT_FALSE(builder_.ContainsSingleNonPrefixMatchedToken(1, ni_state));

  // The last state of the path decides. Vertex 2 would fall inside state_, yet it is refused
  // because ni_state ends there.
  const lib::lattice::Path<DecodingState> path = {&state_, &ni_state};
  EXPECT_TRUE(builder_.ContainsSingleNonPrefixMatchedToken(0, path));
  EXPECT_FALSE(builder_.ContainsSingleNonPrefixMatchedToken(2, path));  // outside [0, 2)
  EXPECT_FALSE(builder_.ContainsSingleNonPrefixMatchedToken(0, lib::lattice::Path<DecodingState>{}));
}

}  // namespace
}  // namespace i18n_input::engine::hmm
