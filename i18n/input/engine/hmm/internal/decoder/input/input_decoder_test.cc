/*
 * Drives InputDecoder through pushes, explicit edges, bulk regions and resets, and checks the
 * lattice that results; a last test covers the separator levels kept per vertex. The fixture
 * renders edges as "start->end text", so a test can compare the whole lattice in one list, and
 * finds single edges by text when flags or scores matter. A test that needs other limits calls
 * ResetDecoderSetting again, which also empties the lattice.
 */
#include "i18n/input/engine/hmm/internal/decoder/input/input_decoder.h"

#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/edges/separator_manager.h"
#include "testing/fixtures/log_capture.h"

namespace i18n_input::engine::hmm {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using Range = lib::lattice::Range;

// The defaults are wide enough that tests about other things reach neither the vertex limit nor
// the in-edge limit.
proto::DecoderSetting Setting(int max_input_length = 64, int max_in_edges = 8) {
  proto::DecoderSetting setting;
  setting.set_max_input_length(max_input_length);
  setting.set_input_lattice_max_in_edge_num(max_in_edges);
  return setting;
}

// Both score fields get the same value, which ends up on the leaf edge of the sequence and not on
// its tokens.
ScoredTokenSequence Sequence(std::vector<std::string> texts, float score = 0) {
  ScoredTokenSequence s;
  for (std::string& t : texts) s.tokens.emplace_back(std::move(t));
  s.score = score;
  s.second_score = score;
  return s;
}

class InputDecoderTest : public ::testing::Test {
 protected:
  // Without a setting the vertex limit would stay 0 and bulk input would find no room.
  void SetUp() override { decoder_.ResetDecoderSetting(Setting()); }

  // "start->end text" for every kept in-edge of the vertex.
  std::vector<std::string> InEdges(int v) const {
    std::vector<std::string> out;
    const InputLattice& lattice = decoder_.input_lattice();
    for (size_t i = 0; i < lattice.in_edge_size(v); ++i) {
      const InputEdge& e = lattice.in_edge_at(v, i);
      out.push_back(absl::StrCat(e.start_vertex, "->", e.end_vertex, " ", e.text));
    }
    return out;
  }
  // Every edge of the lattice, vertex by vertex.
  std::vector<std::string> AllEdges() const {
    // Edges are grouped by the vertex they end at, not the one they start from, so "1->3 " can
    // follow "2->3 ".
    std::vector<std::string> out;
    for (size_t v = 0; v < decoder_.input_lattice().vertex_size(); ++v) {
      for (std::string& e : InEdges(v)) out.push_back(std::move(e));
    }
    return out;
  }
  // Leaf edges of a bulk region all have empty text, so a lookup by text cannot tell them apart;
  // tests reach those through in_edge_at.
  const InputEdge& Edge(int v, const std::string& text) const {
    const InputLattice& lattice = decoder_.input_lattice();
    for (size_t i = 0; i < lattice.in_edge_size(v); ++i) {
      if (lattice.in_edge_at(v, i).text == text) return lattice.in_edge_at(v, i);
    }
    ADD_FAILURE() << "no edge " << text << " into " << v;
    // ADD_FAILURE lets the test run on, so the returned reference needs an object that outlives
    // this call.
    static const InputEdge kNone;
    return kNone;
  }

  InputDecoder decoder_;
};

TEST_F(InputDecoderTest, PushAddsOnePosition) {
  EXPECT_EQ(decoder_.Push({ScoredInput("a", 0)}, KEY_INPUT), 1);
  EXPECT_EQ(decoder_.Push({ScoredInput("b", 0)}, KEY_INPUT), 2);
  // No alternatives means no edge, and without an edge no new vertex: the last one stays 2.
  EXPECT_EQ(decoder_.Push({}, KEY_INPUT), 2);
  EXPECT_THAT(AllEdges(), ElementsAre("0->1 a", "1->2 b"));
  EXPECT_TRUE(Edge(1, "a").confident);
  EXPECT_EQ(Edge(1, "a").input_type, KEY_INPUT);
}

TEST_F(InputDecoderTest, PushMarksTheBestAlternatives) {
  struct Case {
    std::vector<ScoredInput> inputs;
    // Per input: confident, confident text.
    std::vector<std::pair<bool, std::string>> want;
  };
  // In the first row b and c tie at -0.5; both are confident with their own text, and b, the
  // earlier, supplies the text for a. In the second row both scores lie below the floor of -10000,
  // so neither matches the best score. In the third row a sits exactly on the floor: it is
  // confident, but b gets no text from it.
  for (const Case& c : std::vector<Case>{
           {{ScoredInput("a", -1), ScoredInput("b", -0.5f), ScoredInput("c", -0.5f)},
            {{false, "b"}, {true, "b"}, {true, "c"}}},
           {{ScoredInput("a", -20000), ScoredInput("b", -20000)}, {{false, ""}, {false, ""}}},
           {{ScoredInput("a", -10000), ScoredInput("b", -20000)}, {{true, "a"}, {false, ""}}}}) {
    // Emptying the lattice lets each row land on vertex 1 again.
    decoder_.ResetFrom(0);
    ASSERT_EQ(decoder_.Push(c.inputs, KEY_INPUT), 1);
    for (size_t i = 0; i < c.inputs.size(); ++i) {
      const InputEdge& e = Edge(1, c.inputs[i].text);
      EXPECT_EQ(e.confident, c.want[i].first) << c.inputs[i].text;
      EXPECT_EQ(e.confident_text, c.want[i].second) << c.inputs[i].text;
    }
  }
}

TEST_F(InputDecoderTest, PushKeepsTheBestInEdgesOfAVertex) {
  // With two in-edges kept per vertex, a at -3 loses its place to b at -1 and c at -2.
  decoder_.ResetDecoderSetting(Setting(64, 2));
  decoder_.Push({ScoredInput("a", -3), ScoredInput("b", -1), ScoredInput("c", -2)}, KEY_INPUT);
  EXPECT_THAT(InEdges(1), UnorderedElementsAre("0->1 b", "0->1 c"));
}

TEST_F(InputDecoderTest, AddInputEdgeEndsAtTheLastVertexOrTheNext) {
  decoder_.Push({ScoredInput("a", 0)}, KEY_INPUT);
  decoder_.Push({ScoredInput("b", 0)}, KEY_INPUT);
  decoder_.Push({ScoredInput("c", 0)}, KEY_INPUT);
  LogCapture log;
  EXPECT_EQ(decoder_.AddInputEdge(2, 5, ScoredInput("x", 0), KEY_INPUT, true, nullptr), -1);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Invalid input edge start_vertex: 2 end_vertex: 5 largest: 3"));
  // The last vertex is 3, so these fail in turn for an empty span, a negative start, an end before
  // the last vertex and an end two past what exists.
  for (auto [s, e] : std::vector<std::pair<int, int>>{{3, 3}, {-1, 3}, {1, 2}, {4, 5}}) {
    EXPECT_EQ(decoder_.AddInputEdge(s, e, ScoredInput("x", 0), KEY_INPUT, true, nullptr), -1);
  }
  EXPECT_EQ(decoder_.input_lattice().vertex_size(), 4u);

  // Ending at the last vertex adds an in-edge to vertex 3 but no vertex. The next call opens
  // vertex 4, and the two after it add alternatives there.
  EXPECT_EQ(decoder_.AddInputEdge(1, 3, ScoredInput("bc", -1, -2), KEY_INPUT, true, nullptr), 3);
  EXPECT_EQ(decoder_.AddInputEdge(3, 4, ScoredInput("d", -1), KEY_INPUT, true, nullptr), 4);
  const std::string best = "D";
  // A caller's text is used only for an unconfident edge; a null pointer gives an empty confident
  // text instead.
  EXPECT_EQ(decoder_.AddInputEdge(3, 4, ScoredInput("e", -2), KEY_INPUT, false, &best), 4);
  EXPECT_EQ(decoder_.AddInputEdge(3, 4, ScoredInput("f", -3), KEY_INPUT, false, nullptr), 4);
  const InputEdge& bc = Edge(3, "bc");
  EXPECT_TRUE(bc.confident);
  EXPECT_EQ(bc.confident_text, "bc");
  EXPECT_FLOAT_EQ(bc.score, -1);
  EXPECT_FLOAT_EQ(bc.second_score, -2);
  EXPECT_EQ(Edge(4, "e").confident_text, "D");
  EXPECT_FALSE(Edge(4, "e").confident);
  EXPECT_EQ(Edge(4, "f").confident_text, "");
}

TEST_F(InputDecoderTest, BulkInputLaysSequencesOutAsATrie) {
  Range range(0, 0);
  int changed_from = -1;
  // The shared prefix "ab" becomes the single edge 0->1; "c" and "d" branch from it to vertices 2
  // and 3, and both leaves join at the final vertex 4.
  ASSERT_TRUE(decoder_.BulkInput({Sequence({"ab", "c"}, -1), Sequence({"ab", "d"}, -2)},
                                 SOURCE_TOKEN_INPUT, &range, &changed_from));
  EXPECT_EQ(range, Range(0, 4));
  // Vertex 0 is where the region starts and is not itself changed, so the first changed vertex is
  // 1.
  EXPECT_EQ(changed_from, 1);
  EXPECT_THAT(AllEdges(), ElementsAre("0->1 ab", "1->2 c", "1->3 d", "2->4 ", "3->4 "));
  EXPECT_EQ(Edge(1, "ab").input_type, SOURCE_TOKEN_INPUT);
  EXPECT_TRUE(Edge(1, "ab").confident);
  EXPECT_EQ(Edge(1, "ab").confident_text, "ab");
  const InputLattice& lattice = decoder_.input_lattice();
  // Each sequence's score sits on its own leaf edge, -1 and -2; the sum holds whichever of them
  // comes first.
  EXPECT_FLOAT_EQ(lattice.in_edge_at(4, 0).score + lattice.in_edge_at(4, 1).score, -3);
  EXPECT_EQ(lattice.in_edge_at(4, 0).input_type, KEY_INPUT);
  EXPECT_TRUE(decoder_.IsValidBulkInputRange(Range(0, 4)));
  // A range of just the last vertex is valid even while a region is open, since it asks for a new
  // region there. Vertex 1 lies inside the open region and is no start for either kind.
  EXPECT_TRUE(decoder_.IsValidBulkInputRange(Range(4, 4)));
  EXPECT_FALSE(decoder_.IsValidBulkInputRange(Range(1, 4)));
}

TEST_F(InputDecoderTest, AnOpenBulkRegionIsReplacedFromItsTail) {
  Range range(0, 0);
  ASSERT_TRUE(decoder_.BulkInput({Sequence({"ab", "c"}), Sequence({"ab", "d"})}, SOURCE_TOKEN_INPUT,
                                 &range, nullptr));
  // Without pruning the trie keeps growing; only the final vertex and the
  // leaf edges are rebuilt.
  int changed_from = -1;
  // The old final vertex 4 is dropped and "e" takes its number, so the change starts at 4 and the
  // final vertex moves to 5. "d" stays in the trie without a leaf edge, so no path through it
  // reaches the end.
  ASSERT_TRUE(decoder_.BulkInput({Sequence({"ab", "c"}), Sequence({"ab", "e"})}, SOURCE_TOKEN_INPUT,
                                 &range, &changed_from));
  EXPECT_EQ(range, Range(0, 5));
  EXPECT_EQ(changed_from, 4);
  EXPECT_THAT(AllEdges(), ElementsAre("0->1 ab", "1->2 c", "1->3 d", "1->4 e", "2->5 ", "4->5 "));
}

TEST_F(InputDecoderTest, PruningDropsTheLastUpdatesSequences) {
  proto::DecoderSetting setting = Setting();
  setting.set_prune_leaf_nodes_on_bulk_input(true);
  decoder_.ResetDecoderSetting(setting);
  Range range(0, 0);
  ASSERT_TRUE(decoder_.BulkInput({Sequence({"ab", "c"}), Sequence({"ab", "d"})}, SOURCE_TOKEN_INPUT,
                                 &range, nullptr));
  int changed_from = -1;
  ASSERT_TRUE(
      decoder_.BulkInput({Sequence({"ab", "e"})}, SOURCE_TOKEN_INPUT, &range, &changed_from));
  // Only "ab" is shared with the new sequence. "c" and "d" go, "e" takes over vertex 2, and the
  // change is reported from there.
  EXPECT_EQ(changed_from, 2);
  EXPECT_EQ(range, Range(0, 3));
  EXPECT_THAT(AllEdges(), ElementsAre("0->1 ab", "1->2 e", "2->3 "));
}

TEST_F(InputDecoderTest, BulkInputStartsAtTheLastVertex) {
  decoder_.Push({ScoredInput("x", 0)}, KEY_INPUT);
  Range range(1, 1);
  // The region begins at vertex 1, so the builder's node 0 maps to 1. Token "a" takes vertex 2 and
  // both leaves meet at 3.
  ASSERT_TRUE(
      decoder_.BulkInput({Sequence({"a"}), Sequence({})}, SOURCE_TOKEN_INPUT, &range, nullptr));
  EXPECT_EQ(range, Range(1, 3));
  // An empty sequence ends at the region start.
  EXPECT_THAT(AllEdges(), ElementsAre("0->1 x", "1->2 a", "2->3 ", "1->3 "));
  // A push closes the region; its edges stay.
  decoder_.Push({ScoredInput("y", 0)}, KEY_INPUT);
  EXPECT_FALSE(decoder_.IsValidBulkInputRange(Range(1, 4)));
  // Four edges from before plus 3->4 for "y".
  EXPECT_EQ(AllEdges().size(), 5u);
}

TEST_F(InputDecoderTest, RefusedBulkRangesChangeNothingWithoutALog) {
  decoder_.Push({ScoredInput("x", 0)}, KEY_INPUT);
  LogCapture log;
  // The last vertex is 1 and no region is open, so only (1, 1) would be accepted. Each of these is
  // turned down before the capacity check, which is why nothing is logged.
  for (Range r : {Range(0, 0), Range(0, 1), Range(1, 2), Range(2, 2)}) {
    Range range = r;
    EXPECT_FALSE(decoder_.BulkInput({Sequence({"a"})}, SOURCE_TOKEN_INPUT, &range, nullptr));
    EXPECT_EQ(range, r);
  }
  EXPECT_THAT(log.Messages(), IsEmpty());
  EXPECT_THAT(AllEdges(), ElementsAre("0->1 x"));
}

TEST_F(InputDecoderTest, BulkInputBeyondTheCapacityIsRefused) {
  decoder_.ResetDecoderSetting(Setting(/*max_input_length=*/5));
  Range range(0, 0);
  // Two tokens and the final vertex take vertices 1 to 3, within the 5 - 1 = 4 that an empty
  // lattice leaves.
  ASSERT_TRUE(decoder_.BulkInput({Sequence({"a", "b"})}, SOURCE_TOKEN_INPUT, &range, nullptr));
  ASSERT_EQ(range, Range(0, 3));
  LogCapture log;
  // Capacity 5 - 4 vertices: one token more would not fit.
  EXPECT_FALSE(decoder_.BulkInput({Sequence({"a", "c"})}, SOURCE_TOKEN_INPUT, &range, nullptr));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Failed to append bulk input due to lattice capacity limitation."));
  EXPECT_EQ(range, Range(0, 3));
  EXPECT_THAT(AllEdges(), ElementsAre("0->1 a", "1->2 b", "2->3 "));
  // The region is still open and accepts an update that fits.
  EXPECT_TRUE(decoder_.IsValidBulkInputRange(Range(0, 3)));
  // "a" is already in the trie, so no token vertex is added. Only the final vertex is rebuilt,
  // still at 3, now reached from vertex 1.
  EXPECT_TRUE(decoder_.BulkInput({Sequence({"a"})}, SOURCE_TOKEN_INPUT, &range, nullptr));
  EXPECT_EQ(range, Range(0, 3));
  EXPECT_THAT(AllEdges(), ElementsAre("0->1 a", "1->2 b", "1->3 "));
}

TEST_F(InputDecoderTest, AConfidentStateDecoderMakesBulkEdgesUnconfident) {
  proto::DecoderSetting setting = Setting();
  setting.add_sub_state_decoder_setting()->set_state_decoder_type(
      proto::SubStateDecoderSetting::CONFIDENT_STATE_DECODER);
  decoder_.ResetDecoderSetting(setting);
  Range range(0, 0);
  ASSERT_TRUE(decoder_.BulkInput({Sequence({"a"})}, SOURCE_TOKEN_INPUT, &range, nullptr));
  // The leaf edge takes its flag from the builder's leaf info and the token edge from the callback
  // argument, so both are checked.
  EXPECT_FALSE(Edge(1, "a").confident);
  EXPECT_FALSE(decoder_.input_lattice().in_edge_at(2, 0).confident);
}

TEST_F(InputDecoderTest, ResetFromAndCompact) {
  for (const char* t : {"a", "b", "c"}) decoder_.Push({ScoredInput(t, 0)}, KEY_INPUT);
  decoder_.AddInputEdge(0, 3, ScoredInput("abc", 0), KEY_INPUT, true, nullptr);
  decoder_.ResetFrom(7);
  EXPECT_EQ(decoder_.input_lattice().vertex_size(), 4u);
  // The range has to end at the last vertex, which is 3 here.
  EXPECT_FALSE(decoder_.Compact(Range(0, 2)));
  EXPECT_TRUE(decoder_.Compact(Range(0, 3)));
  // Dropping vertices 2 and 3 takes their in-edges along, the long edge 0->3 included.
  decoder_.ResetFrom(2);
  EXPECT_EQ(decoder_.LastVertex(), 1);
  EXPECT_THAT(AllEdges(), ElementsAre("0->1 a"));
  decoder_.ResetDecoderSetting(Setting());
  // A new setting leaves no vertex at all, not even vertex 0, though LastVertex would still say 0.
  EXPECT_EQ(decoder_.input_lattice().vertex_size(), 0u);
}

TEST_F(InputDecoderTest, TheVertexLimitIsClampedToSixteenBits) {
  decoder_.ResetDecoderSetting(Setting(/*max_input_length=*/100000));
  Range range(0, 0);
  // 40000 tokens would fit a limit of 100000 but not one held to the signed 16-bit range, so the
  // refusal shows that the clamp works.
  std::vector<std::string> many(40000, "t");
  LogCapture log;
  EXPECT_FALSE(decoder_.BulkInput({Sequence(many)}, SOURCE_TOKEN_INPUT, &range, nullptr));
  EXPECT_EQ(decoder_.input_lattice().vertex_size(), 0u);
}

TEST(SeparatorManagerTest, LevelsPerVertex) {
  SeparatorManager separators;
  // Vertex 0 counts as a word boundary from the start, while a vertex beyond the stored size reads
  // as no separator.
  EXPECT_EQ(separators.separator_at(0), WORD_SEPARATOR);
  EXPECT_EQ(separators.separator_at(5), NO_SEPARATOR);
  // Setting vertex 3 grows the table to 4 entries; the gap is filled with no separator.
  separators.set_separator_at(3, TOKEN_SEPARATOR);
  EXPECT_EQ(separators.size(), 4u);
  EXPECT_EQ(separators.separator_at(2), NO_SEPARATOR);
  EXPECT_EQ(separators.separator_at(3), TOKEN_SEPARATOR);
  // A negative vertex is ignored and leaves the size alone.
  separators.set_separator_at(-1, WORD_SEPARATOR);
  EXPECT_EQ(separators.size(), 4u);
  separators.reset_separator_from(3);
  EXPECT_EQ(separators.size(), 3u);
  // A reset from 0 still keeps the entry for vertex 0 and its word boundary.
  separators.reset_separator_from(0);
  EXPECT_EQ(separators.size(), 1u);
  EXPECT_EQ(separators.separator_at(0), WORD_SEPARATOR);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
