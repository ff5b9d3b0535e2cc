/*
 * Checks segments built from states and from ranges against small hand-made lattices. The fixture
 * adds input edges, then tokens whose paths index those edges, then states whose paths index the
 * tokens. Paths name in-edges by position, so the order of the AddEdge calls matters. The tests
 * read the finished segments through their accessors, and the last one refills a single segment to
 * show that no old field survives.
 */
#include "i18n/input/engine/hmm/internal/decoder/candidates/segment.h"

#include <stdint.h>

#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/state_lattice/bucket_path_testing.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/state_selection_testing.h"
#include "gtest/gtest.h"

namespace i18n_input::engine::hmm {
namespace {

using lib::lattice::Range;

// Words as the table gives them, every state an auto-completion.
class SegmentTestCompletions : public WordTableStateInfoProvider {
public:
  using WordTableStateInfoProvider::WordTableStateInfoProvider;
  // Gives the "N..." state a completion type, which is what makes IsTokenFullyMatched return false
  // for it.
  proto::CandidateStatus_Type
  GetCandidateType(const DecodingState *) const override {
    return proto::CandidateStatus::AUTO_COMPLETION;
  }
};

// Input "k a n" (with a second-best "s" over 1-2); tokens "ka" (0-2) and
// "n" (2-3); states "KA" over "ka", "KAN" over both tokens and the
// completion "N..." over "n".
class SegmentBuilderTest : public ::testing::Test {
protected:
  // The same ids key the word tables and become the states' entry ids, so S finds a state by the
  // id that also picks its word.
  enum Id : uint64_t { kKa = 1, kKan, kN };

  SegmentBuilderTest()
      : token_paths_(input_lattice_), state_paths_(token_lattice_),
        token_selections_(token_lattice_),
        token_builder_(input_lattice_, token_lattice_, token_paths_,
                       state_paths_, token_selections_, nullptr),
        state_selections_(state_lattice_),
        builder_(&state_selections_, &token_builder_) {
    // The limits are set before the first edge is added; with room for four, both edges that end
    // at vertex 2 are kept.
    input_lattice_.set_max_in_edge_num(4);
    token_lattice_.set_max_in_edge_num(4);
    state_lattice_.set_max_in_edge_num(4);
    input_lattice_.AddEdge(InputEdge(-1, 0, KEY_INPUT, "k", 0, 1));
    input_lattice_.AddEdge(InputEdge(-1, 0, KEY_INPUT, "a", 1, 2));
    // Takes in-edge position 1 at vertex 2. The paths saved below use position 0 throughout, so
    // none of them spells "s".
    input_lattice_.AddEdge(InputEdge(-3, 0, false, KEY_INPUT, "s", "a", 1, 2));
    input_lattice_.AddEdge(InputEdge(-1, 0, KEY_INPUT, "n", 2, 3));
    // In-edge 0 of each vertex is its best ("a" before "s").
    token_lattice_.AddEdge(TokenEdge(TokenValue("ka", 11), TokenValue("ka", 11),
                                     true, -1, -1, token_paths_.Save(2, {0, 0}),
                                     0, 2));
    // A path holds one position for each input edge, last edge first: {0, 0} above goes from
    // vertex 2 through "a" to "k", while {0} here takes just "n".
    token_lattice_.AddEdge(TokenEdge(TokenValue("n", 12), TokenValue("n", 12),
                                     true, -1, -1, token_paths_.Save(3, {0}), 2,
                                     3));
    AddState(kKa, 0, 2, &words_, {0});
    // Here the positions are those of token edges: the first 0 picks "n" at vertex 3, which starts
    // at vertex 2, and the second 0 picks "ka" there, so the state covers 0-3.
    AddState(kKan, 0, 3, &words_, {0, 0});
    AddState(kN, 2, 3, &completions_, {0});
    state_selections_.ResetMaxInEdgeNum(4);
  }

  // The path is saved under the state's end vertex, where its first position applies, and the
  // state carries just the returned reference. The decoder is held as a plain pointer, so it has
  // to outlive the state; the fixture passes its own members.
  void AddState(uint64_t id, int16_t start, int16_t end,
                const StateInfoProviderInterface *decoder,
                const std::vector<int> &token_path) {
    DecodingState state;
    state.entry_id = id;
    state.decoder = decoder;
    state.start_vertex = start;
    state.end_vertex = end;
    state.path_reference = state_paths_.Save(end, token_path);
    state_lattice_.AddEdge(state);
  }

  // Returns a reference rather than a copy, so a test can compare a segment's state pointer with
  // the address of the state it was built from.
  const DecodingState &S(Id id) const {
    return FindStateByEntryId(state_lattice_, id);
  }

  // Joins each token's value and its input text with a slash, so that one comparison checks both,
  // in order: KAN gives "ka/ka" and "n/n".
  static std::vector<std::string> TokenTexts(const Segment &segment) {
    std::vector<std::string> texts;
    for (const Token &token : segment.tokens()) {
      texts.push_back(token.value.string() + "/" + token.GetString(false));
    }
    return texts;
  }

  WordTableStateInfoProvider words_{{{kKa, "KA"}, {kKan, "KAN"}}};
  SegmentTestCompletions completions_{{{kN, "N..."}}};
  // The lattices stand before the factories, selections and builders made from them, because
  // members are initialised in declaration order.
  InputLattice input_lattice_;
  TokenLattice token_lattice_;
  StateLattice state_lattice_;
  BucketPathFactory<TokenEdge, InputLattice> token_paths_;
  BucketPathFactory<DecodingState, TokenLattice> state_paths_;
  TokenSelectionManager token_selections_;
  TokenBuilder token_builder_;
  StateSelectionManager state_selections_;
  SegmentBuilder builder_;
};

// No builder touches this segment. Its state is null, so IsTokenFullyMatched has to answer without
// looking at a decoder.
TEST_F(SegmentBuilderTest, DefaultSegmentIsEmptyAndFullyMatched) {
  const Segment segment;
  EXPECT_TRUE(segment.tokens().empty());
  EXPECT_EQ(segment.decoding_state(), nullptr);
  EXPECT_EQ(segment.range(), Range(0, 0));
  EXPECT_FALSE(segment.converted() || segment.convertible() ||
               segment.targeted());
  EXPECT_TRUE(segment.converted_string().empty());
  EXPECT_TRUE(segment.IsTokenFullyMatched());
}

TEST_F(SegmentBuilderTest, StateSegmentsTakeWordTokensAndSelection) {
  int next = 0;
  // Just KA is selected. KAN starts at the same vertex but is another state, so it must stay
  // unconverted.
  ASSERT_TRUE(state_selections_.Select(S(kKa), &next));
  const struct {
    Id id;
    Range range;
    std::string word;
    bool converted;
    std::vector<std::string> tokens; // value/input text
    bool fully_matched;
  } cases[] = {
      {kKa, Range(0, 2), "KA", true, {"ka/ka"}, true},
      {kKan, Range(0, 3), "KAN", false, {"ka/ka", "n/n"}, true},
      {kN, Range(2, 3), "N...", false, {"n/n"}, false},
  };
  for (const auto &c : cases) {
    const Segment segment(builder_, S(c.id));
    EXPECT_EQ(segment.decoding_state(), &S(c.id)) << c.word;
    EXPECT_EQ(segment.range(), c.range) << c.word;
    EXPECT_EQ(segment.converted_string(), c.word);
    EXPECT_EQ(segment.converted(), c.converted) << c.word;
    EXPECT_TRUE(segment.convertible()) << c.word;
    EXPECT_FALSE(segment.targeted()) << c.word;
    EXPECT_EQ(TokenTexts(segment), c.tokens) << c.word;
    EXPECT_EQ(segment.IsTokenFullyMatched(), c.fully_matched) << c.word;
    // Tokens found through a state's path are marked as coming from token edges; the token of a
    // bare range is not, as the next test expects.
    for (const Token &token : segment.tokens())
      EXPECT_TRUE(token.from_token_edge) << c.word;
  }
}

// Range(0, 3) reads "kan" because the input path goes through in-edge 0 at vertex 2, not through
// "s". Range(3, 5) lies past the last input edge, yet the segment still holds one token, with
// empty text.
TEST_F(SegmentBuilderTest, RangeSegmentsHoldOneTokenOverTheInput) {
  const struct {
    Range range;
    std::string input; // "" when no input path covers the range
  } cases[] = {{Range(0, 3), "kan"}, {Range(1, 3), "an"}, {Range(3, 5), ""}};
  for (const auto &c : cases) {
    const Segment segment(builder_, c.range);
    EXPECT_EQ(segment.decoding_state(), nullptr);
    EXPECT_EQ(segment.range(), c.range);
    EXPECT_FALSE(segment.converted() || segment.convertible() ||
                 segment.targeted());
    EXPECT_TRUE(segment.converted_string().empty());
    ASSERT_EQ(segment.tokens().size(), 1u);
    const Token &token = segment.tokens().front();
    EXPECT_FALSE(token.from_token_edge);
    EXPECT_EQ(token.range, c.range);
    EXPECT_EQ(token.GetString(false), c.input)
        << c.range.begin << "-" << c.range.end;
    EXPECT_TRUE(segment.IsTokenFullyMatched());
  }
}

// Takes one object from a state to a range and on to another state. KAN's two tokens must shrink
// to one, and "ka" must then replace "n".
TEST_F(SegmentBuilderTest, RebuildingASegmentLeavesNothingOfTheOldOne) {
  Segment segment(builder_, S(kKan));
  segment.set_targeted(true);
  const Segment copy = segment; // a copy keeps the target mark
  EXPECT_TRUE(copy.targeted());

  // The state "N..." covers the same vertices, but a range fill does not look for states, so
  // neither a state nor a word appears.
  builder_.GetSegmentFromRange(Range(2, 3), &segment);
  EXPECT_EQ(segment.decoding_state(), nullptr);
  EXPECT_FALSE(segment.targeted() || segment.convertible());
  EXPECT_TRUE(segment.converted_string().empty());
  ASSERT_EQ(segment.tokens().size(), 1u);
  EXPECT_EQ(segment.tokens().front().GetString(false), "n");

  builder_.GetSegmentFromDecodingState(S(kKa), &segment);
  EXPECT_EQ(segment.converted_string(), "KA");
  EXPECT_EQ(TokenTexts(segment), std::vector<std::string>{"ka/ka"});
  segment.set_converted_string("か");
  EXPECT_EQ(segment.converted_string(), "か");
}

} // namespace
} // namespace i18n_input::engine::hmm
