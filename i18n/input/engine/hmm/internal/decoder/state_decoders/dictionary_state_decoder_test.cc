/*
 * Runs the dictionary decoders over token lattices built by hand and checks the states they leave
 * behind. A test adds token edges, installs dictionaries, makes a decoder over the fixture's
 * shared lattice, separators, selections, recorders and path buckets, and decodes the vertices.
 * Results come back as text such as "0-4 KAMI ka+mi": start, end, word and the tokens of the path.
 * Tests that decode several times over the same tokens empty the shared results with ClearDecoded
 * first, because a new decoder writes into the same containers as the one before it.
 */
#include "i18n/input/engine/hmm/internal/decoder/state_decoders/dictionary_state_decoder.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/state_decoders/token_path_state_testing.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "i18n/input/schemas/engine_hmm.pb.h"

namespace i18n_input::engine::hmm {
namespace dictionary_state_decoder_test {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;
using ::tolva_testing::StaticWord;

// Minus the default quantizer's value of a cost byte.
float CostScore(uint8_t cost) { return -Quantizer().Decode(cost); }

// With these defaults the beam is off, no unconfident expanded token is admitted and neither score
// option adds anything, so a test names just the option it is about.
struct DecoderOptions {
  int32_t max_expanded = 0;
  float initial_score = 0;
  float transition_score = 0;
  float beam = 0;
  bool separators_only = false;
};

class DictStateDecoderTest : public TokenPathStateTest {
 protected:
  template <typename Decoder = DictionaryStateDecoder>
  std::unique_ptr<Decoder> MakeDecoder(const DecoderOptions& o = {}) {
    // The decoder keeps references to the fixture's members and owns none of them, so it must go
    // before the fixture does. The same to-end recorder fills both slots because the decoder does
    // not read the second.
    return std::make_unique<Decoder>(tokens_, &model_, separators_, selections_, &from_start_,
                                     &to_end_, &to_end_, o.max_expanded, /*unused_count=*/0,
                                     o.initial_score, o.transition_score, o.beam, o.separators_only,
                                     &paths_, &states_);
  }

  // The model's own entry for (key, word), looked up in one push.
  EntryData EntryOf(const std::string& key, const std::string& word) const {
    // The decoder builds its key from several pushes, last token first; this lookup pushes the
    // finished key whole, which gives the test an independent way to the same entry.
    scoped_destroyable_ptr<GenerationModelInterface::TokenIterator> it(
        model_.GetTokenIterator(DictionaryInterface::kExactMatch));
    if (it->PushTokenString(-1, key)) {
      for (; !it->Done(); it->Next()) {
        std::string w;
        EntryData entry;
        if (it->GetWord(&w) && w == word && it->GetEntryData(&entry)) return entry;
      }
    }
    // ASSERT macros cannot be used in a function that returns a value, so the failure is recorded
    // here and a default entry lets the caller run on.
    ADD_FAILURE() << "no entry " << word << " under " << key;
    return EntryData();
  }
};

TEST_F(DictStateDecoderTest, StatesPerVertexCarryScoresFlagsAndStoredTokenPaths) {
  // "MI" stands in both dictionaries under one key, while "MI2" stands in the second alone. That
  // makes the merged entry and its source index visible: 0 for "MI", 1 for "MI2".
  UseDictionaries({{{KeyOf({"ka"}), "KA", 10, 20, /*payload_id=*/7},
                    {KeyOf({"ka", "mi"}), "KAMI", 5, 30, 8, /*property_bits=*/0x4},
                    {KeyOf({"ka", "mi"}), "KAMY", 6, 40, 9, /*property_bits=*/0x2},
                    {KeyOf({"mi"}), "MI", 0, 10, 10, 0, /*payload_sub_id=*/3}},
                   {{KeyOf({"mi"}), "MI2", 0, 12}, {KeyOf({"mi"}), "MI", 0, 50}}});
  AddToken({0, 2, "ka", -1.0f, -1, 1});
  // "mi" was an initial token before expansion; its original value says so.
  AddToken({2, 4, "mi", -2.0f, -1, 2, 2 | token_utils::kInitialBit});
  constexpr float kInitial = -0.5f;
  constexpr float kTransition = -0.25f;
  auto decoder = MakeDecoder({.initial_score = kInitial, .transition_score = kTransition});
  DecodeAll(decoder.get());

  // The rows hold what the test works out by itself. Entry ids and word scores are taken from the
  // model through EntryOf instead, so the table does not depend on how the model numbers or
  // quantizes them.
  struct Expected {
    int start, end;
    std::string word;
    std::vector<std::string> tokens;
    std::string key;
    uint8_t key_cost;
    float token_score;  // summed token scores, the initial-token score included
    uint16_t flags;
    int source;
    uint32_t payload_id, payload_sub_id;
  } expected[] = {
      {0, 2, "KA", {"ka"}, KeyOf({"ka"}), 10, -1, 0x1D, 0, 7, 0},
      // Property bit 2 takes the state out of the search.
      {0, 4, "KAMI", {"ka", "mi"}, KeyOf({"ka", "mi"}), 5, -3 + kInitial, 0x99, 0, 8, 0},
      {0, 4, "KAMY", {"ka", "mi"}, KeyOf({"ka", "mi"}), 6, -3 + kInitial, 0x11D, 0, 9, 0},
      // Found in both dictionaries: not single-source.
      {2, 4, "MI", {"mi"}, KeyOf({"mi"}), 0, -2 + kInitial, 0x1C, 0, 10, 3},
      {2, 4, "MI2", {"mi"}, KeyOf({"mi"}), 0, -2 + kInitial, 0x1D, 1, 0, 0},
  };
  // Both maxima start at the recorders' lowest score, so the first real state replaces them.
  float best_into_4 = lib::lattice::LatticeBestPathToEndRecorder::kMinScore;
  float best_into_2 = lib::lattice::LatticeBestPathFromStartRecorder::kMinScore;
  std::vector<std::string> wanted;
  for (const Expected& e : expected) {
    wanted.push_back(
        absl::StrCat(e.start, "-", e.end, " ", e.word, " ", absl::StrJoin(e.tokens, "+")));
  }
  EXPECT_THAT(Described(), UnorderedElementsAreArray(wanted));

  for (const Expected& e : expected) {
    SCOPED_TRACE(e.word);
    const DecodingState* state = nullptr;
    for (const DecodingState* s : StatesAt(e.end)) {
      std::string word;
      // The start is compared as well as the word, since states with different starts share the
      // bucket of vertex 4.
      if (s->GetWord(&word) && word == e.word && s->start_vertex == e.start) state = s;
    }
    ASSERT_NE(state, nullptr);
    const EntryData entry = EntryOf(e.key, e.word);
    EXPECT_EQ(state->entry_id, entry.entry_id);
    EXPECT_EQ(state->decoder, decoder.get());
    EXPECT_EQ(state->flags, e.flags);
    EXPECT_EQ(state->payload_id, e.payload_id);
    EXPECT_EQ(state->payload_sub_id, e.payload_sub_id);
    EXPECT_EQ(state->data_source_mask, 2u);
    // For "KAMI" the token part is -1 - 2 - 0.5 = -3.5: two edges plus the initial-token score,
    // which "mi" earns although it is the second token. The cost of the key byte, here 5, is then
    // taken off.
    EXPECT_FLOAT_EQ(state->channel_score, e.token_score + CostScore(e.key_cost));
    EXPECT_FLOAT_EQ(state->word_score, entry.word_score);
    // The transition score counts towards the path but is kept out of both the channel and the
    // word score.
    const float edge = state->channel_score + state->word_score + kTransition;
    // The "KA" row must stay ahead of the "MI" rows: they start at vertex 2 and read this maximum
    // as the best score of reaching it.
    if (e.end == 2) best_into_2 = std::max(best_into_2, edge);
    const float from_start = e.start == 0 ? 0 : best_into_2;
    EXPECT_FLOAT_EQ(state->path_score, from_start + edge);
    EXPECT_FLOAT_EQ(state->score_offset, 0);
    EXPECT_EQ(decoder->GetPrimaryDataSource(state), e.source);
    EXPECT_EQ(decoder->GetCandidateType(state), proto::CandidateStatus::STATE);
    uint16_t fingerprint = 0;
    EXPECT_TRUE(decoder->GetWordFingerprint(state, &fingerprint));
    if (e.end == 4) best_into_4 = std::max(best_into_4, state->path_score);
  }
  // Both recorders saw every state.
  EXPECT_FLOAT_EQ(from_start_.GetBestScoreFromStart(4), best_into_4);
  // Vertices 0 and 4 are the two ends of this lattice, so the best score from the start to 4 and
  // the best from 0 to the end describe the same path and must agree.
  EXPECT_FLOAT_EQ(to_end_.GetBestScoreToEnd(0), best_into_4);
}

// A word made of marks alone, "%%", reads as an empty string and still counts as a successful
// read. The four tokens all span 0-1, so one decoded vertex covers every case.
TEST_F(DictStateDecoderTest, TransliterationWordsLoseEverySchwaMark) {
  struct Case {
    std::string token, stored, read;
  } cases[] = {
      {"p", "ka%m%la", "kamla"}, {"q", "%%", ""}, {"r", "abc", "abc"}, {"s", "%a%b%", "ab"}};
  std::vector<StaticWord> words;
  for (const Case& c : cases) {
    words.push_back({c.token, c.stored, 1, 1});
    AddToken({0, 1, c.token});
  }
  UseDictionaries({words});
  auto plain = MakeDecoder();
  // Just this decoder fills the lattice. The plain one later reads the same states, which shows
  // that the marks are still stored and are dropped on reading.
  auto t13n = MakeDecoder<T13nDictionaryStateDecoder>();
  t13n->DecodeVertexPreViterbi(1);
  ASSERT_EQ(states_.in_edge_size(1), std::size(cases));
  for (const DecodingState* s : StatesAt(1)) {
    const std::string token = TokenPath(*s).front()->value.string();
    const Case& c = *std::find_if(std::begin(cases), std::end(cases),
                                  [&](const Case& k) { return k.token == token; });
    // The old content must be replaced and not appended to, which matters most for the case that
    // reads as empty.
    std::string read = "junk";
    EXPECT_TRUE(s->GetWord(&read));
    EXPECT_EQ(read, c.read) << c.stored;
    std::string stored;
    EXPECT_TRUE(plain->GetWord(s, &stored));
    EXPECT_EQ(stored, c.stored);
  }
  DecodingState missing;
  // An entry id with all bits set names no entry in this small dictionary, so the read has to
  // report failure.
  missing.entry_id = ~uint64_t{0};
  std::string word;
  EXPECT_FALSE(t13n->GetWord(&missing, &word));
}

// The limit applies to the whole token path of a state, not to single tokens. "BD" uses two
// unconfident expansions and first appears at limit 2; "CD" uses one, because "c" is confident,
// and appears at 1. At limit 0 "d" is refused, so no state ends at vertex 2.
TEST_F(DictStateDecoderTest, ExpandedGuessesAreCappedByTheLimit) {
  // Over 0-1: "a" as typed, "b" expanded and not confident, "c" expanded and
  // confident; over 1-2: "d" expanded and not confident.
  AddToken({0, 1, "a", -1, -1, 1});
  // A token id (2) that differs from the original id (1) is what makes a token expanded; the
  // confident flag then decides whether it counts against the limit.
  AddToken({0, 1, "b", -1, -2, 2, 1, /*confident=*/false});
  AddToken({0, 1, "c", -1, -3, 3, 1, /*confident=*/true});
  AddToken({1, 2, "d", -1, -1, 4, 5, /*confident=*/false});
  UseDictionaries({{{"a", "A"},
                    {"b", "B"},
                    {"c", "C"},
                    {KeyOf({"a", "d"}), "AD"},
                    {KeyOf({"b", "d"}), "BD"},
                    {KeyOf({"c", "d"}), "CD"}}});
  struct Case {
    int32_t limit;
    std::vector<std::string> states;
  } cases[] = {
      {0, {"0-1 A a", "0-1 C c"}},
      {1, {"0-1 A a", "0-1 B b", "0-1 C c", "0-2 AD a+d", "0-2 CD c+d"}},
      {2, {"0-1 A a", "0-1 B b", "0-1 C c", "0-2 AD a+d", "0-2 BD b+d", "0-2 CD c+d"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    ClearDecoded();
    auto decoder = MakeDecoder({.max_expanded = c.limit});
    DecodeAll(decoder.get());
    EXPECT_THAT(Described(), UnorderedElementsAreArray(c.states));
    for (int v = 1; v < static_cast<int>(states_.vertex_size()); ++v) {
      for (const DecodingState* s : StatesAt(v)) {
        int guesses = 0;
        // Counts the guesses again from the stored edges, so a state whose path reference named
        // the wrong edges would show up even if its word looked right.
        for (const TokenEdge* e : TokenPath(*s)) {
          guesses += e->value.token_id() != e->original_value.token_id() && !e->confident;
        }
        EXPECT_LE(guesses, c.limit);
      }
    }
  }
}

TEST_F(DictStateDecoderTest, HardSeparatorsBoundStatesAndCanBeRequiredAsStarts) {
  AddToken({0, 1, "a"});
  AddToken({1, 2, "b"});
  UseDictionaries({{{"a", "A"}, {"b", "B"}, {KeyOf({"a", "b"}), "AB"}}});
  // In the last row "b" starts at a hard separator and still yields nothing: vertex 0 has a mere
  // token separator, so "A" is refused and no state reaches vertex 1.
  struct Case {
    bool separators_only;
    SeparatorLevel level0, level1;
    std::vector<std::string> states;
  } cases[] = {
      {false, WORD_SEPARATOR, NO_SEPARATOR, {"0-1 A a", "1-2 B b", "0-2 AB a+b"}},
      // No state may span a hard separator.
      {false, WORD_SEPARATOR, WORD_SEPARATOR, {"0-1 A a", "1-2 B b"}},
      {true, WORD_SEPARATOR, NO_SEPARATOR, {"0-1 A a", "0-2 AB a+b"}},
      {true, WORD_SEPARATOR, WORD_SEPARATOR, {"0-1 A a", "1-2 B b"}},
      // Vertex 0 is refused too unless it is a hard separator.
      {true, NO_SEPARATOR, NO_SEPARATOR, {}},
      {true, TOKEN_SEPARATOR, WORD_SEPARATOR, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.separators_only << " " << int{c.level0} << " " << int{c.level1});
    ClearDecoded();
    // Both levels are set in every round, so nothing carries over from the row before.
    separators_.set_separator_at(0, c.level0);
    separators_.set_separator_at(1, c.level1);
    auto decoder = MakeDecoder({.separators_only = c.separators_only});
    DecodeAll(decoder.get());
    EXPECT_THAT(Described(), UnorderedElementsAreArray(c.states));
  }
}

// "Y" is in the dictionary but would start at vertex 1, where no state ends, so it is dropped
// while "XY" from vertex 0 stays. "XY" in turn makes vertex 2 a valid start for "N", and "N" makes
// vertex 3 one for "Z".
TEST_F(DictStateDecoderTest, UnreachableStartsAndNonJoinableTokensLimitThePaths) {
  // Nothing spells "x" alone, so vertex 1 is never reached by a state.
  AddToken({0, 1, "x"});
  AddToken({1, 2, "y"});
  // The bit in the token id bars "n" from sharing a state with a neighbour on either side: "XYN"
  // and "NZ" are lost, "N" alone is kept.
  AddToken({2, 3, "n", -1, -1, 7 | token_utils::kNotJoinableBit});
  AddToken({3, 4, "z"});
  UseDictionaries({{{"y", "Y"},
                    {KeyOf({"x", "y"}), "XY"},
                    {"n", "N"},
                    {KeyOf({"x", "y", "n"}), "XYN"},
                    {KeyOf({"n", "z"}), "NZ"},
                    {"z", "Z"}}});
  auto decoder = MakeDecoder();
  DecodeAll(decoder.get());
  EXPECT_THAT(Described(), UnorderedElementsAreArray({"0-2 XY x+y", "2-3 N n", "3-4 Z z"}));
}

// "x" scores -1 and "z" -10 over the same edge span, a gap of 9. Beams of 5 and 8.5 are narrower
// and drop "Z", 9.5 keeps it, and 0 means no beam. "W" has no rival from its start and survives
// each width.
TEST_F(DictStateDecoderTest, TheBeamDropsPathsFarBelowTheBestThroughTheirStart) {
  AddToken({0, 1, "w", -1, -1});
  AddToken({1, 2, "x", -1, -1});
  AddToken({1, 2, "z", -10, -10});
  UseDictionaries({{{"w", "W"}, {"x", "X"}, {"z", "Z"}}});
  struct Case {
    float beam;
    bool keeps_z;
  } cases[] = {{0, true}, {5, false}, {8.5f, false}, {9.5f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.beam);
    ClearDecoded();
    auto decoder = MakeDecoder({.beam = c.beam});
    DecodeAll(decoder.get());
    std::vector<std::string> want = {"0-1 W w", "1-2 X x"};
    if (c.keeps_z) want.push_back("1-2 Z z");
    EXPECT_THAT(Described(), UnorderedElementsAreArray(want));
  }
}

TEST_F(DictStateDecoderTest, CorrectedPathsAreFlaggedAndSkipOffensiveWords) {
  AddToken({0, 1, "a"});
  // The token is confident, so the default limit of no guesses does not refuse it. "E2" shares it
  // and survives, which leaves the property bit as the reason "E1" goes; "A1" has the same bit but
  // an uncorrected path.
  AddToken({0, 1, "e", -1, -2, 2, 0, true, /*corrected=*/true});
  UseDictionaries({{{"a", "A1", 0, 0, 0, /*property_bits=*/0x1},
                    {"e", "E1", 0, 0, 0, /*property_bits=*/0x1},
                    {"e", "E2"}}});
  auto decoder = MakeDecoder();
  DecodeAll(decoder.get());
  EXPECT_THAT(Described(), UnorderedElementsAreArray({"0-1 A1 a", "0-1 E2 e"}));
  for (const DecodingState* s : StatesAt(1)) {
    const bool corrected = TokenPath(*s).front()->corrected;
    EXPECT_EQ((s->flags & kStateCorrected) != 0, corrected);
  }
}

TEST_F(DictStateDecoderTest, SelectedReadingsExcludeTheOthers) {
  AddToken({0, 1, "a", -1, -1, 1});
  AddToken({0, 1, "b", -1, -2, 2});
  UseDictionaries({{{"a", "A"}, {"b", "B"}}});
  // The selected value repeats the string and id of the second token, so "a" contradicts it over
  // the same range and its word is left out.
  ASSERT_TRUE(selections_.SelectToken(lib::lattice::Range(0, 1), TokenValue("b", 2)));
  auto decoder = MakeDecoder();
  DecodeAll(decoder.get());
  EXPECT_THAT(Described(), ElementsAre("0-1 B b"));
}

// A path reference holds at most 255 edges: a longer token path makes no
// state instead of a reference that names other edges.
TEST_F(DictStateDecoderTest, TokenPathsBeyondTheReferenceLimitMakeNoState) {
  // One more edge than a path reference can hold, so the word over the whole lattice needs 256
  // edges and the next shorter one exactly 255.
  constexpr int kLength = 256;
  for (int v = 0; v < kLength; ++v) AddToken({v, v + 1, "a"});
  UseDictionaries({{{"a", "A"},
                    {std::string(kLength - 1, 'a'), "LONGEST"},
                    {std::string(kLength, 'a'), "TOO_LONG"}}});
  auto decoder = MakeDecoder();
  DecodeAll(decoder.get());
  std::vector<std::string> starts;
  for (const DecodingState* s : StatesAt(kLength)) {
    std::string word;
    ASSERT_TRUE(s->GetWord(&word));
    starts.push_back(absl::StrCat(s->start_vertex, " ", word));
    EXPECT_EQ(TokenPath(*s).size(), static_cast<size_t>(kLength - s->start_vertex));
    EXPECT_EQ(TokenPath(*s).front()->start_vertex, s->start_vertex);
  }
  EXPECT_THAT(starts, UnorderedElementsAreArray({"255 A", "1 LONGEST"}));
  // Nothing was stored for the refused path.
  EXPECT_EQ(paths_.bucket(kLength).size(), 1u + (kLength - 1));
}

TEST_F(DictStateDecoderTest, DecodingAgainAfterATruncationAndANewModel) {
  AddToken({0, 1, "a"});
  AddToken({1, 2, "b"});
  AddToken({2, 3, "c"});
  UseDictionaries({{{"a", "A"}, {"b", "B"}, {"c", "C"}, {KeyOf({"b", "c"}), "BC"}}});
  auto decoder = MakeDecoder();
  DecodeAll(decoder.get());
  const std::vector<std::string> all = Described();
  EXPECT_THAT(all, UnorderedElementsAreArray({"0-1 A a", "1-2 B b", "2-3 C c", "1-3 BC b+c"}));

  // The decoder keeps nothing per vertex: after the owner truncates the
  // lattice, buckets and recorders at 2, decoding from 2 on gives the same.
  decoder->ResetFrom(2);
  EXPECT_EQ(Described(), all);
  // States name positions in the path buckets, so the lattice and the buckets are cut at the same
  // vertex, and the recorders with them. Vertex 1 keeps its state "A", which the second pass
  // builds on.
  states_.ResetFrom(2);
  paths_.Resize(2);
  from_start_.ResetFrom(2);
  to_end_.ResetFrom(2);
  DecodeAll(decoder.get(), 2);
  EXPECT_THAT(Described(), UnorderedElementsAreArray(all));
  // Starts at a value other than the expected one, so the check proves that the call wrote to it.
  // The call below shows that a null pointer is accepted too.
  int changed = 0;
  decoder->DecodeFromPostViterbi(3, &changed);
  EXPECT_EQ(changed, 32767);
  decoder->DecodeFromPostViterbi(3, nullptr);
  decoder->DecodeVertexPreViterbi(4);  // beyond the token lattice
  // The token lattice ends at vertex 3, so the states still span vertices 0 to 3 after the extra
  // call.
  EXPECT_EQ(states_.vertex_size(), 4u);

  // Without a model nothing is decoded and nothing read.
  decoder->SetGenerationModel(nullptr);
  std::string word;
  // The state is still in the lattice, but its word and source are looked up through the model, so
  // reads fail with false and -1 instead of using old data.
  EXPECT_FALSE(decoder->GetWord(&states_.in_edge_at(1, 0), &word));
  EXPECT_EQ(decoder->GetPrimaryDataSource(&states_.in_edge_at(1, 0)), -1);
  ClearDecoded();
  DecodeAll(decoder.get());
  EXPECT_THAT(Described(), IsEmpty());
  decoder->SetGenerationModel(&model_);
  DecodeAll(decoder.get());
  EXPECT_THAT(Described(), UnorderedElementsAreArray(all));
}

}  // namespace dictionary_state_decoder_test
}  // namespace i18n_input::engine::hmm
