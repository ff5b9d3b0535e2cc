/*
 * Drives an UnknownStateDecoder over a small hand-made input lattice and token lattice and checks
 * the states that come out. The fixture's constructor fills both lattices; a test then decodes
 * vertex by vertex and reads back the state lattice, the stored token paths and the two score
 * recorders. Those containers belong to the fixture and the decoder only gets pointers or
 * references to them, so results pile up across decoders unless a test empties them.
 */
#include "i18n/input/engine/hmm/internal/decoder/state_decoders/unknown_state_decoder.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/token_decoder_base.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_path.h"
#include "i18n/input/engine/hmm/public/token_utils.h"

namespace i18n_input::engine::hmm {
namespace {

using lib::lattice::LatticeBestPathFromStartRecorder;
using lib::lattice::LatticeBestPathToEndRecorder;
using lib::lattice::ObjectSequenceBuckets;
using lib::lattice::Range;
using ::testing::ElementsAreArray;

// The paths of upper edges, read from the buckets their reference points
// into.
template <typename Upper, typename Lower>
class UnknownTestPathFactory : public lib::lattice::LatticePathIteratorFactory<Upper, Lower> {
 public:
  // Keeps references only, so the lattice and buckets must outlive the factory but may still be
  // empty here; they are read when an iterator is asked for.
  UnknownTestPathFactory(const Lower& lower, const ObjectSequenceBuckets<int16_t>& buckets,
                         uint32_t Upper::*reference)
      : lower_(lower), buckets_(buckets), reference_(reference) {}
  typename lib::lattice::LatticePathIteratorFactory<Upper, Lower>::Iterator GetIterator(
      const Upper& upper) const override {
    // Paths are stored in the bucket of their end vertex, so the vertex picks the bucket and the
    // member pointer picks the field that holds the reference: input_path for tokens,
    // path_reference for states.
    return PathIteratorFor(upper.end_vertex, upper.*reference_, buckets_, lower_);
  }

 private:
  const Lower& lower_;
  const ObjectSequenceBuckets<int16_t>& buckets_;
  uint32_t Upper::*reference_;
};

constexpr int16_t kLanguageA = 5;
constexpr int16_t kLanguageB = 7;

// Input "m é z q" over vertices 0 to 4, where "m" is not the confident
// reading (that is "n"). Token edges: unknown "mé" over 0-2, a dictionary
// token "é" over 1-2, unknown "z" over 2-3 (language A), unknown "q" over
// 3-4 (language B) and unknown "zq" over 2-4.
class UnknownStateDecoderTest : public ::testing::Test {
 protected:
  UnknownStateDecoderTest()
      : input_path_factory_(input_lattice_, input_paths_, &TokenEdge::input_path),
        state_path_factory_(token_lattice_, token_paths_, &DecodingState::path_reference),
        selections_(token_lattice_),
        builder_(input_lattice_, token_lattice_, input_path_factory_, state_path_factory_,
                 selections_, nullptr) {
    // These caps lie above what the tests need: no input vertex has more than one in-edge, and no
    // token vertex more than two ("mé" and "é" at 2, "q" and "zq" at 4), so no edge is dropped for
    // lack of room.
    input_lattice_.set_max_in_edge_num(4);
    token_lattice_.set_max_in_edge_num(8);
    state_lattice_.set_max_in_edge_num(8);
    to_end_.ResetMaxInEdgeNum(8);
    input_lattice_.AddEdge(InputEdge(-1, 0, false, KEY_INPUT, "m", "n", 0, 1));
    input_lattice_.AddEdge(InputEdge(-1, 0, KEY_INPUT, "\xC3\xA9", 1, 2));
    input_lattice_.AddEdge(InputEdge(-1, 0, KEY_INPUT, "z", 2, 3));
    input_lattice_.AddEdge(InputEdge(-1, 0, KEY_INPUT, "q", 3, 4));
    AddToken("m\xC3\xA9", UnknownTokenId("m"), kUnknownLanguage, 0, 2);
    AddToken("\xC3\xA9", 0x20000005, kUnknownLanguage, 1, 2);
    AddToken("z", UnknownTokenId("z"), kLanguageA, 2, 3);
    AddToken("q", UnknownTokenId("q"), kLanguageB, 3, 4);
    AddToken("zq", UnknownTokenId("z"), kUnknownLanguage, 2, 4);
  }

  // A token over the single input edges from start to end.
  void AddToken(const std::string& text, uint64_t id, int16_t language, int start, int end) {
    // Every input vertex after 0 has a single in-edge, at index 0, so a path is one 0 per vertex
    // crossed: "mé" over 0-2 is stored as {0, 0}.
    std::vector<int> path;
    for (int v = end; v > start; --v) path.push_back(0);
    const std::optional<uint32_t> ref =
        lib::lattice::SavePath(&input_paths_, end, path.begin(), path.end());
    ASSERT_TRUE(ref.has_value());
    const TokenValue value(text, id, language);
    token_lattice_.AddEdge(TokenEdge(value, value, true, -1, -1, *ref, start, end));
  }

  // An empty list leaves token_languages unset, which lets tokens of every language through. The
  // decoder points into the fixture and must not outlive it.
  std::unique_ptr<UnknownStateDecoder> MakeDecoder(const std::vector<int>& languages = {}) {
    proto::SubStateDecoderSetting setting;
    setting.set_state_decoder_type(proto::SubStateDecoderSetting::UNKNOWN_STATE_DECODER);
    for (int language : languages) setting.add_token_languages(language);
    return std::make_unique<UnknownStateDecoder>(token_lattice_, separators_, selections_,
                                                 &builder_, &from_start_, &to_end_, &token_paths_,
                                                 &state_lattice_, setting);
  }

  // Goes upward so that states ending at a vertex are made before those that start there; the
  // scores from the start build on each other in that order.
  void DecodeAll(UnknownStateDecoder* decoder) {
    for (int v = 0; v < static_cast<int>(token_lattice_.vertex_size()); ++v) {
      decoder->DecodeVertexPreViterbi(v);
    }
  }

  // "start-end word" of every state, by end vertex.
  std::vector<std::string> States() const {
    std::vector<std::string> out;
    for (int v = 0; v < static_cast<int>(state_lattice_.vertex_size()); ++v) {
      for (size_t i = 0; i < state_lattice_.in_edge_size(v); ++i) {
        const DecodingState& s = state_lattice_.in_edge_at(v, i);
        std::string word;
        // A failed read is reported but does not stop the listing. States of one vertex come in
        // the lattice's own order, so callers sort the list or compare it with an earlier one.
        EXPECT_TRUE(s.GetWord(&word));
        out.push_back(absl::StrCat(s.start_vertex, "-", s.end_vertex, " ", word));
      }
    }
    return out;
  }

  // Declaration order matters: members are initialized in this order, and the factories,
  // selections_ and builder_ are constructed from members declared above them.
  InputLattice input_lattice_;
  ObjectSequenceBuckets<int16_t> input_paths_;
  TokenLattice token_lattice_;
  ObjectSequenceBuckets<int16_t> token_paths_;
  UnknownTestPathFactory<TokenEdge, InputLattice> input_path_factory_;
  UnknownTestPathFactory<DecodingState, TokenLattice> state_path_factory_;
  SeparatorManager separators_;
  TokenSelectionManager selections_;
  TokenBuilder builder_;
  LatticeBestPathFromStartRecorder from_start_;
  LatticeBestPathToEndRecorder to_end_;
  StateLattice state_lattice_;
};

TEST_F(UnknownStateDecoderTest, AnUnknownTokenEdgeBecomesOneFixedScoreState) {
  std::unique_ptr<UnknownStateDecoder> decoder = MakeDecoder();
  decoder->DecodeVertexPreViterbi(2);
  ASSERT_EQ(state_lattice_.in_edge_size(2), 1u);  // the dictionary token makes none
  const DecodingState& s = state_lattice_.in_edge_at(2, 0);
  EXPECT_EQ(s.entry_id, 1u);
  EXPECT_EQ(s.decoder, decoder.get());
  // 0x0200 + 0x0100 + 0x0008 + 0x0004: kStateConfident, kStateEntryProperty1, kStateExactKey and
  // kStateInViterbi.
  EXPECT_EQ(s.flags, 0x030C);
  EXPECT_EQ(s.payload_id, 1u);
  EXPECT_EQ(s.payload_sub_id, 0u);
  EXPECT_EQ(s.start_vertex, 0);
  EXPECT_EQ(s.end_vertex, 2);
  // The path score is one -80 on top of a start at 0, not the sum of the channel and word scores,
  // which would be -160. Covering two input edges costs no more than covering one.
  EXPECT_EQ(s.channel_score, -80);
  EXPECT_EQ(s.word_score, -80);
  EXPECT_EQ(s.path_score, -80);
  EXPECT_EQ(s.score_offset, 0);
  EXPECT_EQ(s.data_source_mask, 0u);
  EXPECT_EQ(s.decoder->GetCandidateType(&s), proto::CandidateStatus::UNKNOWN_STATE_CANDIDATE);
  EXPECT_EQ(s.decoder->GetCandidateType(&s), 10);
  EXPECT_EQ(s.decoder->GetPrimaryDataSource(&s), -1);
  uint16_t fingerprint = 0;
  EXPECT_FALSE(s.GetWordFingerprint(&fingerprint));

  // One stored edge: the unknown token's position among the in-edges of 2.
  ASSERT_EQ(lib::lattice::PathEdgeCount(s.path_reference), 1u);
  // Vertex 2 has two token in-edges, so the index is read back through the stored path and not
  // assumed.
  const int16_t in_edge = token_paths_.bucket(2)[lib::lattice::PathOffset(s.path_reference)];
  EXPECT_TRUE(token_utils::IsUnknown(token_lattice_.in_edge_at(2, in_edge).value.token_id()));

  // The word is the confident input text, not the typed one nor the token's.
  std::string word = "stale";
  EXPECT_TRUE(s.GetWord(&word));
  // Built from the confident "n" over 0-1 and "é" over 1-2, though the token itself reads "mé".
  // The old content of the string is replaced.
  EXPECT_EQ(word, "n\xC3\xA9");
}

// Runs one table of cases over the same lattices; each case changes one condition and lists the
// states that remain.
TEST_F(UnknownStateDecoderTest, LanguagesSeparatorsAndSelectionsDecideWhichTokensGetStates) {
  struct Case {
    std::string name;
    std::vector<int> languages;
    bool hard_separator_at_3;
    bool other_reading_selected_over_0_2;
    std::vector<std::string> states;
  } cases[] = {
      {"every unknown token", {}, false, false, {"0-2 n\xC3\xA9", "2-3 z", "3-4 q", "2-4 zq"}},
      {"one language", {kLanguageA}, false, false, {"2-3 z"}},
      {"two languages", {kLanguageB, kLanguageA}, false, false, {"2-3 z", "3-4 q"}},
      {"a hard separator", {}, true, false, {"0-2 n\xC3\xA9", "2-3 z", "3-4 q"}},
      {"a selection", {}, false, true, {"2-3 z", "3-4 q", "2-4 zq"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // States refer to offsets in token_paths_, so both are emptied together. The recorders keep
    // scores of earlier cases, which is harmless as only states are compared.
    state_lattice_.ResetFrom(0);
    token_paths_.Clear();
    separators_.reset_separator_from(1);
    // Vertex 3 is strictly inside 2-4, so "zq" loses its state, while "z" and "q" only touch the
    // separator with an end and keep theirs.
    if (c.hard_separator_at_3) separators_.set_separator_at(3, WORD_SEPARATOR);
    selections_.ResetFrom(0);
    if (c.other_reading_selected_over_0_2) {
      // The selected token differs from "mé" over the same range, so 0-2 gets no state; tokens
      // from vertex 2 on lie outside the selection.
      ASSERT_TRUE(selections_.SelectToken(Range(0, 2), TokenValue("x", 0x20000009)));
    }
    std::unique_ptr<UnknownStateDecoder> decoder = MakeDecoder(c.languages);
    EXPECT_EQ(decoder->languages().size(), c.languages.size());
    DecodeAll(decoder.get());
    std::vector<std::string> states = States();
    // Both sides are sorted, so order does not matter but a missing or doubled state still fails.
    std::sort(states.begin(), states.end());
    std::vector<std::string> expected = c.states;
    std::sort(expected.begin(), expected.end());
    EXPECT_THAT(states, ElementsAreArray(expected));
  }
}

TEST_F(UnknownStateDecoderTest, TheRecordersReceiveEveryState) {
  std::unique_ptr<UnknownStateDecoder> decoder = MakeDecoder();
  DecodeAll(decoder.get());
  // 0-2-4 through "mé" and "zq" beats 0-2-3-4.
  EXPECT_EQ(from_start_.GetBestScoreFromStart(2), -80);
  // -80 for "mé" plus -80 for "z". Vertex 4 also gets -160, since "mé" and "zq" are two states,
  // against -240 for the three states through vertex 3.
  EXPECT_EQ(from_start_.GetBestScoreFromStart(3), -160);
  EXPECT_EQ(from_start_.GetBestScoreFromStart(4), -160);
  EXPECT_EQ(to_end_.GetBestScoreToEnd(4), 0);
  EXPECT_EQ(to_end_.GetBestScoreToEnd(3), -80);
  EXPECT_EQ(to_end_.GetBestScoreToEnd(2), -80);
  EXPECT_EQ(to_end_.GetBestScoreToEnd(0), -160);
  // Only the dictionary token "é" starts at vertex 1, and it makes no state, so no path leads from
  // there to the end.
  EXPECT_EQ(to_end_.GetBestScoreToEnd(1), LatticeBestPathToEndRecorder::kMinScore);
}

TEST_F(UnknownStateDecoderTest, KeepsNothingOfItsOwnAndChangesNothingAfterTheSearch) {
  std::unique_ptr<UnknownStateDecoder> decoder = MakeDecoder();
  DecodeAll(decoder.get());
  const std::vector<std::string> before = States();
  // Starts at a real vertex so that the overwrite shows; the expected 32767 is the largest
  // int16_t, beyond every vertex here.
  int changed_from = 3;
  decoder->DecodeFromPostViterbi(2, &changed_from);
  EXPECT_EQ(changed_from, 32767);
  // The output pointer may be null.
  decoder->DecodeFromPostViterbi(2, nullptr);
  // The framework owns the lattice and the paths: a reset leaves them.
  decoder->ResetFrom(0);
  EXPECT_EQ(States(), before);

  // Decoding again after the framework forgot vertices 3 and 4 gives the
  // same states there.
  state_lattice_.ResetFrom(3);
  // Keeps buckets 0 to 2, in step with the state lattice: the state over 0-2 still refers to
  // bucket 2, while the paths of the dropped states go.
  token_paths_.Resize(3);
  decoder->ResetFrom(3);
  decoder->DecodeVertexPreViterbi(3);
  decoder->DecodeVertexPreViterbi(4);
  EXPECT_EQ(States(), before);

  // Vertices outside the token lattice are ignored.
  decoder->DecodeVertexPreViterbi(-1);
  // The token lattice has vertices 0 to 4, so 5 is the first one past its end.
  decoder->DecodeVertexPreViterbi(5);
  EXPECT_EQ(States(), before);
}

TEST_F(UnknownStateDecoderTest, AStateWhosePathCannotBeReferencedIsNotMade) {
  // The next path of vertex 2 would start beyond the reference's 24-bit
  // offset, so its reference would name other edges.
  const std::vector<int16_t> fill(size_t{lib::lattice::kMaxPathOffset} + 1, 0);
  // Fills offsets 0 to kMaxPathOffset, which puts the next free one just past the largest a
  // reference can hold.
  token_paths_.SaveObjects(2, fill.begin(), fill.end());
  std::unique_ptr<UnknownStateDecoder> decoder = MakeDecoder();
  decoder->DecodeVertexPreViterbi(2);
  EXPECT_EQ(state_lattice_.in_edge_size(2), 0u);
  // The rejected path leaves no entries behind, and the recorder below never hears of the state.
  EXPECT_EQ(token_paths_.bucket(2).size(), fill.size());
  EXPECT_EQ(from_start_.GetBestScoreFromStart(2), LatticeBestPathFromStartRecorder::kMinScore);
  // Other vertices go on as before.
  decoder->DecodeVertexPreViterbi(3);
  // A state is made even though nothing reaches its start vertex 2.
  EXPECT_EQ(state_lattice_.in_edge_size(3), 1u);
}

TEST_F(UnknownStateDecoderTest, WithoutATokenBuilderThereIsNoWord) {
  proto::SubStateDecoderSetting setting;
  UnknownStateDecoder decoder(token_lattice_, separators_, selections_, nullptr, &from_start_,
                              &to_end_, &token_paths_, &state_lattice_, setting);
  // The builder is needed only to spell words, so decoding still makes the state; reading its word
  // then fails and clears the string.
  decoder.DecodeVertexPreViterbi(3);
  ASSERT_EQ(state_lattice_.in_edge_size(3), 1u);
  std::string word = "stale";
  EXPECT_FALSE(state_lattice_.in_edge_at(3, 0).GetWord(&word));
  EXPECT_EQ(word, "");
}

}  // namespace
}  // namespace i18n_input::engine::hmm
