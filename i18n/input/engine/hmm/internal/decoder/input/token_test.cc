/*
 * Checks what tokens and token edges hold and derive: printed ids, packed path references, ranking
 * order, and the strings and flags a Token computes from its input units. The last fixture fills a
 * lattice through InputDecoder, matches a path over a vertex range and turns its edges into a
 * token's input units. Those tests depend on the order in which the lattice keeps in-edges, since
 * the first matching path wins.
 */
#include "i18n/input/engine/hmm/internal/edges/token.h"

#include <stdint.h>

#include <iterator>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/input/input_decoder.h"
#include "i18n/input/engine/hmm/internal/edges/token_edge.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_path.h"
#include "i18n/input/engine/hmm/lib/lattice/object_sequence_buckets.h"
#include "i18n/input/engine/hmm/public/token_utils.h"

namespace i18n_input::engine::hmm {
namespace {

using lib::lattice::FirstMatchedPathSaver;
using lib::lattice::LatticePathMatcher;
using lib::lattice::PathRangeArbiter;
using lib::lattice::Range;
using ::testing::IsEmpty;

TEST(TokenEdgeTest, DebugStringPrintsWholeIds) {
  // Bit 40 lifts this id above 32 bits. Cut to 32 bits it would print as 4093640801, the same as
  // the original id, so the two expected numbers have to differ.
  const TokenValue value("x", (uint64_t{1} << 40) | token_utils::kUnknownTokenIdBase | 0x61);
  const TokenValue original("x", token_utils::kUnknownTokenIdBase | 0x61, 5);
  TokenEdge edge(value, original, true, -2, -1.5f, 0, 0, 1);
  EXPECT_EQ(edge.DebugString(),
            "id:1103605268577 oid:4093640801 rs:   -1.50 confident:T expanded:T category:7 "
            "language:26 joinable:F ");
  TokenEdge plain(original, original, false, 0, 0, 0, 0, 1);
  plain.value.set_token_id(3);
  plain.original_value.set_token_id(3);
  EXPECT_EQ(plain.DebugString(),
            "id:3 oid:3 rs:    0.00 confident:F expanded:F category:0 language:5 joinable:T ");
}

TEST(TokenEdgeTest, KeepsItsPathReferenceAndCopiesEveryField) {
  // The offset 7 and the edge count 3 share one 32-bit value. Packing returns an optional, so it
  // is checked before it is dereferenced below.
  const std::optional<uint32_t> ref = lib::lattice::PackPathReference(7, 3);
  ASSERT_TRUE(ref.has_value());
  TokenEdge corrected(TokenValue("a", 1), TokenValue("b", 2), false, true, 2, -3, -4, *ref, 1, 4);
  const TokenEdge copy = corrected;
  EXPECT_EQ(lib::lattice::PathOffset(copy.input_path), 7u);
  EXPECT_EQ(lib::lattice::PathEdgeCount(copy.input_path), 3u);
  EXPECT_TRUE(copy.corrected);
  EXPECT_EQ(copy.edit_distance, 2);
  EXPECT_EQ(copy.original_value.string(), "b");
  EXPECT_EQ(copy.start_vertex, 1);
  EXPECT_EQ(copy.end_vertex, 4);
  // Assignment is checked apart from copy construction, as the two are separate operations on the
  // type.
  TokenEdge plain;
  plain = corrected;
  EXPECT_TRUE(plain.corrected);
}

TEST(RankingScoreFirstComparatorTest, RankingScoreThenScore) {
  auto edge = [](float ranking, float score) {
    // The score comes before the ranking score in this constructor, the reverse of the lambda's
    // parameters.
    return TokenEdge(TokenValue(), TokenValue(), true, score, ranking, 0, 0, 1);
  };
  const RankingScoreFirstComparator better;
  // A ranking score of -1 beats -2 even though its plain score of -9 is far worse; the plain score
  // only breaks ties.
  EXPECT_TRUE(better(edge(-1, -9), edge(-2, 0)));
  EXPECT_FALSE(better(edge(-2, 0), edge(-1, -9)));
  EXPECT_TRUE(better(edge(-1, -1), edge(-1, -2)));
  // Equal edges must compare false both ways, as standard sorting requires of a comparator.
  EXPECT_FALSE(better(edge(-1, -1), edge(-1, -1)));
}

TEST(TokenTest, DefaultsAndStrings) {
  Token token;
  EXPECT_TRUE(token.confident);
  EXPECT_FALSE(token.from_token_edge);
  EXPECT_FALSE(token.selected);
  EXPECT_EQ(token.range, Range(0, 0));
  EXPECT_EQ(token.value.language(), kUnknownLanguage);
  EXPECT_EQ(token.GetInputType(), KEY_INPUT);
  EXPECT_EQ(token.GetString(true), "");

  // Edge a carries a different confident text, while b, built without one, gives "b" either way.
  // The empty unit between them adds nothing to either string.
  const InputEdge a(0, 0, false, SOURCE_TOKEN_INPUT, "a", "A", 0, 1);
  const InputEdge b(0, 0, KEY_INPUT, "b", 1, 2);
  token.input_units = {InputUnit(&a), InputUnit(), InputUnit(&b)};
  EXPECT_EQ(token.GetString(true), "Ab");
  EXPECT_EQ(token.GetString(false), "ab");
  EXPECT_EQ(token.GetInputType(), SOURCE_TOKEN_INPUT);
  EXPECT_EQ(InputUnit().GetString(true), "");
}

TEST(TokenTest, SpatialCorrectionIsAKeyedTokenWithANonBestInputEdge) {
  const InputEdge best(0, 0, KEY_INPUT, "a", 0, 1);
  const InputEdge other_key(0, 0, false, KEY_INPUT, "s", "a", 1, 2);
  const InputEdge other_string(0, 0, false, STRING_INPUT, "s", "a", 0, 1);
  const struct {
    std::vector<InputUnit> units;
    // Two things are needed: a unit whose edge is not confident, and a token that counts as keyed.
    // An empty unit in front does not hide the keyed edge after it, but a leading string edge
    // makes the last row fail despite its keyed second unit.
    bool spatial;
  } cases[] = {
      {{}, false},
      {{InputUnit(&best)}, false},
      {{InputUnit(&best), InputUnit(&other_key)}, true},
      {{InputUnit(), InputUnit(&other_key)}, true},
      {{InputUnit(&other_string), InputUnit(&other_key)}, false},  // not keyed
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    Token token;
    token.input_units = cases[i].units;
    EXPECT_EQ(token.IsSpatialCorrection(), cases[i].spatial) << "case " << i;
  }
}

// The token a range spells: the first input path that covers the range
// exactly, found by the matcher the token builder runs.
class TokenFromRangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    proto::DecoderSetting setting;
    setting.set_max_input_length(64);
    setting.set_input_lattice_max_in_edge_num(8);
    decoder_.ResetDecoderSetting(setting);
    // Builds s or a into vertex 1, h into 2 and i into 3, plus "hi" from 1 straight to 3, so (0,
    // 3) can be spelled with three edges or with two.
    decoder_.Push({ScoredInput("s", -0.1f), ScoredInput("a", -2)}, KEY_INPUT);
    decoder_.Push({ScoredInput("h", 0)}, KEY_INPUT);
    decoder_.Push({ScoredInput("i", 0)}, KEY_INPUT);
    decoder_.AddInputEdge(1, 3, ScoredInput("hi", 0), KEY_INPUT, true, nullptr);
  }

  // The starting confidence can only be lowered: one unconfident edge clears it, and nothing here
  // sets it back to true.
  Token FromRange(Range range, bool confident_before = true) {
    Token token;
    token.confident = confident_before;
    token.range = range;
    PathRangeArbiter<InputEdge> arbiter(range);
    FirstMatchedPathSaver<InputLattice> saver;
    LatticePathMatcher<InputLattice, void*> matcher(&decoder_.input_lattice(), &saver, &arbiter);
    matcher.Enumerate(range.end);
    const std::vector<lib::lattice::EdgeStub>& path = saver.path();
    // The matcher walks back from the range's end and saves the last edge first. Reading the path
    // in reverse restores typing order; otherwise "shi" would come out as "ihs".
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      const InputEdge& e = decoder_.input_lattice().in_edge_at(it->vertex, it->index);
      token.input_units.emplace_back(&e);
      if (!e.confident) token.confident = false;
    }
    return token;
  }

  InputDecoder decoder_;
};

TEST_F(TokenFromRangeTest, TheFirstCoveringPathBecomesTheInputUnits) {
  // Vertex 3 keeps "i" (pushed first) before "hi": the walk takes 2->3 first.
  Token token = FromRange(Range(0, 3));
  EXPECT_EQ(token.GetString(false), "shi");
  // Both paths spell "shi", so only the count shows which was taken: three units by way of "i",
  // two by way of "hi".
  EXPECT_EQ(token.input_units.size(), 3u);
  EXPECT_TRUE(token.confident);
  EXPECT_EQ(FromRange(Range(1, 3)).input_units.size(), 2u);
}

TEST_F(TokenFromRangeTest, AnUnconfidentEdgeMakesTheTokenUnconfident) {
  // An alternative at -20000 is never the best of its position.
  decoder_.Push({ScoredInput("z", -20000)}, KEY_INPUT);
  Token token = FromRange(Range(2, 4));
  // "z" scores below the floor of -10000, so Push stored it with an empty confident text; it
  // appears in the typed string but not in the confident one.
  EXPECT_EQ(token.GetString(false), "iz");
  EXPECT_EQ(token.GetString(true), "i");
  EXPECT_FALSE(token.confident);
  // Vertex 1 keeps "s" (-0.1) before "a" (-2): the first path uses "s".
  EXPECT_EQ(FromRange(Range(0, 1)).GetString(false), "s");
}

TEST_F(TokenFromRangeTest, ARangeNoPathCoversGivesNoInputUnits) {
  // An empty range has no edge to collect, so the token keeps the confidence it came in with.
  Token token = FromRange(Range(2, 2), /*confident_before=*/false);
  EXPECT_THAT(token.input_units, IsEmpty());
  EXPECT_FALSE(token.confident);
  EXPECT_FALSE(token.from_token_edge);
  EXPECT_EQ(token.value.token_id(), 0u);
  // Vertex 7 lies beyond the last vertex, 3, and the walk finds no path rather than failing.
  EXPECT_THAT(FromRange(Range(0, 7)).input_units, IsEmpty());
}

}  // namespace
}  // namespace i18n_input::engine::hmm
