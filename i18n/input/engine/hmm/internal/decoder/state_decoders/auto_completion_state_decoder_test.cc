/*
 * Checks that word prefixes found in the input are lengthened into dictionary words that are not
 * fully typed yet. The tests enroll small dictionaries, build the prefixes by hand as word states,
 * and offer them to the decoder as canned Viterbi paths or as confident states in the lattice. The
 * post-Viterbi step then runs, and its completion states are read back from the state lattice at
 * the last vertex. The decoder works on the fixture's lattice, path storage and recorders through
 * pointers, so a test that decodes again after completions were made has to restart first.
 */
#include "i18n/input/engine/hmm/internal/decoder/state_decoders/auto_completion_state_decoder.h"

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/state_selection_testing.h"
#include "i18n/input/engine/hmm/internal/decoder/state_decoders/token_path_state_testing.h"
#include "i18n/input/engine/hmm/internal/decoder/viterbi/viterbi_decoder.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/token_dictionary_manager.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "testing/input_method_dictionaries/token_dictionary_images.h"

namespace i18n_input::engine::hmm {
namespace auto_completion_state_decoder_test {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

constexpr int kCategory = 1;
constexpr uint64_t kEndOfWordId = token_utils::WithCategory(9, kCategory);

// Letters share the category of the end-of-word token; the values 1 to 4 used by the tests stay
// clear of its 9.
uint64_t LetterId(int n) { return token_utils::WithCategory(static_cast<uint64_t>(n), kCategory); }

// The states the Viterbi paths are made of: words by entry id, and which
// of them report the confident token-path type.
class NamedWordStates : public WordTableStateInfoProvider {
 public:
  // The word table starts empty; WordState fills it as it makes states.
  NamedWordStates() : WordTableStateInfoProvider({}) {}
  proto::CandidateStatus_Type GetCandidateType(const DecodingState* state) const override {
    return confident.contains(state->entry_id) ? proto::CandidateStatus::CONFIDENT_TOKEN_PATH
                                               : proto::CandidateStatus::STATE;
  }

  // Entry ids, not words: two states with the same text can differ in confidence.
  std::set<uint64_t> confident;
};

// Answers fixed best paths per vertex.
class CannedViterbiDecoder : public ViterbiDecoder {
 public:
  // Appends to what the caller already holds, and leaves the list as it is for a vertex without
  // canned paths.
  void AppendBestPaths(int vertex, std::vector<Path>* paths) const override {
    auto it = paths_by_vertex.find(vertex);
    if (it != paths_by_vertex.end())
      paths->insert(paths->end(), it->second.begin(), it->second.end());
  }

  std::map<int, std::vector<Path>> paths_by_vertex;
};

// The tests fill this by position, so the field order matters: {4, 65536, -1} sets the minimum
// prefix length, the prefix limit and the suggestion limit.
struct CompletionSettings {
  int32_t min_prefix_length = 0;
  int32_t max_prefixes = 65536;
  // -1 sets no limit, while 0 switches completion off.
  int32_t max_suggestions = -1;
  float length_weight = 4.6f;
  float offset = 0;
};

// The typed letters a, b, c are the tokens 0-1, 1-2 and 2-3.
class AutoCompletionStateDecoderTest : public TokenPathStateTest {
 protected:
  // Token scores are -1 here, but the completion scores expected below start from the channel
  // score given to the word state, not from these.
  AutoCompletionStateDecoderTest() {
    AddToken({0, 1, "a", -1, -1, LetterId(1)});
    AddToken({1, 2, "b", -1, -1, LetterId(2)});
    AddToken({2, 3, "c", -1, -1, LetterId(3)});
  }

  // Without a model argument the fixture's own model is used, so a null model cannot be tested
  // through this helper; that test calls the constructor itself.
  std::unique_ptr<AutoCompletionStateDecoder> MakeDecoder(
      const CompletionSettings& s = CompletionSettings(),
      const GenerationModelInterface* model = nullptr) {
    return std::make_unique<AutoCompletionStateDecoder>(
        tokens_, model == nullptr ? &model_ : model, &viterbi_, &from_start_, &to_end_,
        /*transition_score=*/-0.25f, s.min_prefix_length, s.max_prefixes, s.max_suggestions,
        s.length_weight, s.offset, &paths_, &states_);
  }

  // A word state over the token edges (in-edge indices, last token first),
  // kept for the Viterbi paths and added to the state lattice.
  const DecodingState* WordState(const std::string& word, int start, int end, float channel,
                                 const std::vector<int>& in_edges, bool confident = false) {
    DecodingState s;
    // Ids start at 1 and keep rising across Restart, so a word or confidence mark of an earlier
    // run never applies to a new state.
    s.entry_id = ++made_;
    s.decoder = &names_;
    s.start_vertex = static_cast<int16_t>(start);
    s.end_vertex = static_cast<int16_t>(end);
    s.channel_score = channel;
    // The first index picks an in-edge of the end vertex, the next an in-edge of the vertex where
    // that token starts, and so on. With the token "d" added as second edge into vertex 3, {1, 0,
    // 0} from there reads d, b, a, which is the text "abd".
    s.path_reference = *lib::lattice::SavePath(&paths_, end, in_edges.begin(), in_edges.end());
    names_.set_word(s.entry_id, word);
    if (confident) names_.confident.insert(s.entry_id);
    states_.AddEdge(s);
    // The lattice got its own edge above; the Viterbi paths need a pointer that stays valid while
    // more states are made, hence the copy in the deque.
    return &kept_.emplace_back(s);
  }
  void BestPaths(int vertex, const std::vector<std::vector<const DecodingState*>>& paths) {
    for (const auto& states : paths) {
      ViterbiDecoder::Path path;
      path.states = states;
      viterbi_.paths_by_vertex[vertex].push_back(path);
    }
  }
  // The states in kept_ survive, but the canned paths that point to them are dropped, so each run
  // has to set its paths again.
  void Restart() {
    ClearDecoded();
    viterbi_.paths_by_vertex.clear();
  }
  int Decode(AutoCompletionStateDecoder* decoder) {
    // Starts at 0, which no test expects back, so the result checked has to come from the decoder.
    int changed_from = 0;
    decoder->DecodeFromPostViterbi(1, &changed_from);
    return changed_from;
  }
  // The completion states at the vertex (the decoder's own).
  std::vector<const DecodingState*> Completions(const AutoCompletionStateDecoder* decoder,
                                                int v) const {
    std::vector<const DecodingState*> out;
    for (const DecodingState* s : StatesAt(v)) {
      // The hand-made word states lie at the same vertices and belong to names_, so they are
      // filtered out by their decoder.
      if (s->decoder == decoder) out.push_back(s);
    }
    return out;
  }
  std::vector<std::string> Words(const AutoCompletionStateDecoder* decoder, int v) const {
    std::vector<std::string> words;
    for (const DecodingState* s : Completions(decoder, v)) {
      std::string w;
      // A fatal ASSERT needs a function returning void, so a failed lookup is recorded and the
      // loop goes on.
      EXPECT_TRUE(s->GetWord(&w));
      words.push_back(w);
    }
    return words;
  }
  std::string Texts(const DecodingState& s) const {
    std::string out;
    for (const TokenEdge* e : TokenPath(s)) out += e->value.string();
    return out;
  }

  NamedWordStates names_;
  CannedViterbiDecoder viterbi_;
  // A deque does not move its elements when it grows at the end, which keeps the pointers returned
  // by WordState valid.
  std::deque<DecodingState> kept_;
  uint64_t made_ = 0;
};

// The prefix has 3 of the word's 6 letters, so half of the length is missing and the weight counts
// by -0.5: 4.6 * -0.5 = -2.3. In the last case the prefix score and offset join in: -1 + 2.0 *
// -0.5 + 0.5 = -1.5.
TEST_F(AutoCompletionStateDecoderTest, CompletionScoresWeighTheMissingLength) {
  UseDictionaries({{{"k1", "abc", 0, 10},
                    {"k2", "abcdef", 0, 20, 7, /*property_bits=*/0x06, 3},
                    {"k3", "abcxyz", 0, 5, 0, /*property_bits=*/0x01}}});
  const float word_score = WordScoreOf("abcdef");
  struct Case {
    std::string name;
    bool confident;
    float prefix_score;
    CompletionSettings settings;
    float completion;
  } cases[] = {
      {"a Viterbi prefix", false, 0, {}, -2.3f},
      {"the confident state's word", true, 0, {}, -2.3f},
      {"weight and offset", false, -1, {0, 65536, -1, 2.0f, 0.5f}, -1.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    const DecodingState* abc = WordState("abc", 0, 3, c.prefix_score, {0, 0, 0}, c.confident);
    // The confident state gets no Viterbi path, so its completion can come only from the state in
    // the lattice.
    if (!c.confident) BestPaths(3, {{abc}});
    auto decoder = MakeDecoder(c.settings);
    EXPECT_EQ(Decode(decoder.get()), 3);

    // "abc" is as long as its prefix, "abcxyz" is never offered.
    const std::vector<const DecodingState*> made = Completions(decoder.get(), 3);
    ASSERT_EQ(made.size(), 1u);
    const DecodingState& s = *made[0];
    std::string word;
    ASSERT_TRUE(s.GetWord(&word));
    EXPECT_EQ(word, "abcdef");
    EXPECT_NEAR(s.channel_score, c.completion, 1e-5);
    EXPECT_FLOAT_EQ(s.word_score, word_score);
    EXPECT_NEAR(s.path_score, word_score + c.completion,
                1e-5);  // 0 from the start
    EXPECT_EQ(s.start_vertex, 0);
    EXPECT_EQ(s.payload_id, 7u);
    EXPECT_EQ(s.payload_sub_id, 3u);
    // Property bits 0x06 show up as the two entry property flags. The exact-key flag is absent
    // because the key goes on beyond the typed text.
    EXPECT_EQ(s.flags, kStateSingleDataSource | kStateFullWord | kStateEntryProperty1 |
                           kStateEntryProperty2);
    EXPECT_EQ(decoder->GetCandidateType(&s), proto::CandidateStatus::AUTO_COMPLETION);
    EXPECT_EQ(decoder->GetPrimaryDataSource(&s), 250);
    EXPECT_EQ(Texts(s), "abc");
    // Reported with the transition score.
    EXPECT_NEAR(from_start_.GetBestScoreFromStart(3), word_score + c.completion - 0.25f, 1e-5);
  }
}

// The returned vertex tells two outcomes apart: kMaxVertexIndex means the step did not run and
// nothing changed, while 3 means it ran for the last vertex but found nothing to offer.
TEST_F(AutoCompletionStateDecoderTest, SwitchedOffOrShortPrefixesMakeNoState) {
  UseDictionaries({{{"k1", "abcdef", 0, 20}}});
  BestPaths(3, {{WordState("abc", 0, 3, 0, {0, 0, 0})}});
  GenerationModel empty_model(&data_, &settings_, kTokenPathStateEngine, kTokenPathStateUser,
                              proto::PREDICTION_DICTIONARY_DATA_SETTING);
  struct Case {
    std::string name;
    CompletionSettings settings;
    const GenerationModelInterface* model;
    int changed_from;
  } cases[] = {
      {"no suggestions wanted", {0, 65536, 0}, nullptr, lib::lattice::kMaxVertexIndex},
      {"no prefixes wanted", {0, 0, -1}, nullptr, lib::lattice::kMaxVertexIndex},
      {"a prefix below the minimum length", {4, 65536, -1}, nullptr, 3},
      {"a model without dictionaries", {}, &empty_model, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoder = MakeDecoder(c.settings, c.model);
    EXPECT_EQ(Decode(decoder.get()), c.changed_from);
    EXPECT_THAT(Completions(decoder.get(), 3), IsEmpty());
  }
  // Without a model at all.
  AutoCompletionStateDecoder without_model(tokens_, nullptr, &viterbi_, &from_start_, &to_end_, 0,
                                           0, 65536, -1, 4.6f, 0, &paths_, &states_);
  EXPECT_EQ(Decode(&without_model), lib::lattice::kMaxVertexIndex);
  // The one state left is the hand-made "abc" itself.
  EXPECT_EQ(StatesAt(3).size(), 1u);
}

// The five words share prefix and length, so their completion scores are equal and the dictionary
// values decide. Lower values win: 10 and 20 stay, which are "abcdeb" and "abcded".
TEST_F(AutoCompletionStateDecoderTest, MaximumSuggestionsKeepsTheBestTotals) {
  UseDictionaries({{{"k1", "abcdea", 0, 50},
                    {"k2", "abcdeb", 0, 10},
                    {"k3", "abcdec", 0, 40},
                    {"k4", "abcded", 0, 20},
                    {"k5", "abcdee", 0, 30}}});
  BestPaths(3, {{WordState("abc", 0, 3, 0, {0, 0, 0})}});
  auto two = MakeDecoder({0, 65536, 2});
  Decode(two.get());
  EXPECT_THAT(Words(two.get(), 3), UnorderedElementsAre("abcdeb", "abcded"));

  Restart();
  BestPaths(3, {{WordState("abc", 0, 3, 0, {0, 0, 0})}});
  auto all = MakeDecoder();
  Decode(all.get());
  EXPECT_EQ(Completions(all.get(), 3).size(), 5u);
}

// Three paths give two texts: "ab" + "c" scores -1 + -1 = -2, the single "abc" -0.5, and "abd" -3.
// Both spellings of "abc" merge under -0.5, leaving room for "abd" within the limit of two.
TEST_F(AutoCompletionStateDecoderTest, PathsOfOneTextMakeOnePrefixWithTheHigherScore) {
  AddToken({2, 3, "d", -1, -2, LetterId(4)});
  UseDictionaries({{{"k1", "abcdef", 0, 20}, {"k2", "abdxyz", 0, 20}}});
  const DecodingState* ab = WordState("ab", 0, 2, -1, {0, 0});
  const DecodingState* c = WordState("c", 2, 3, -1, {0});
  const DecodingState* abc = WordState("abc", 0, 3, -0.5f, {0, 0, 0});
  const DecodingState* abd = WordState("abd", 0, 3, -3, {1, 0, 0});
  BestPaths(3, {{ab, c}, {abc}, {abd}});
  // Two prefixes at most: the second "abc" path must not take a place.
  auto decoder = MakeDecoder({0, 2, -1});
  Decode(decoder.get());
  std::map<std::string, const DecodingState*> by_word;
  for (const DecodingState* s : Completions(decoder.get(), 3)) {
    std::string w;
    s->GetWord(&w);
    by_word[w] = s;
  }
  ASSERT_EQ(by_word.size(), 2u);
  // The first path's tokens, the better path's score.
  EXPECT_NEAR(by_word["abcdef"]->channel_score, -0.5f - 2.3f, 1e-5);
  EXPECT_EQ(Texts(*by_word["abcdef"]), "abc");
  EXPECT_NEAR(by_word["abdxyz"]->channel_score, -3 - 2.3f, 1e-5);
  EXPECT_EQ(Texts(*by_word["abdxyz"]), "abd");
}

// A finished word at the last vertex: the tail before its end-of-word token
// is completed, and the completions end with that token.
TEST_F(AutoCompletionStateDecoderTest, AFinishedWordIsCompletedBeforeItsEndOfWordToken) {
  AddToken({3, 4, "}", -1, -1, kEndOfWordId});
  UseDictionaries({{{"k1", "abcdef", 0, 20}}});
  // The data and the setting that names it are enrolled before the manager refreshes, since the
  // refresh is what picks them up.
  ASSERT_TRUE(data_.EnrollData(
      "eow", DataInfo(proto::TOKEN_DICTIONARY_DATA,
                      tolva_testing::ChunkOf(tolva_testing::TrieTokenDictionaryImage(
                          kCategory, kUnknownLanguage, {{"}", kEndOfWordId}})))));
  proto::TokenDictionaryDataSetting token_setting;
  token_setting.add_data_id("eow");
  ASSERT_TRUE(settings_.EnrollSetting(kTokenPathStateEngine, kTokenPathStateUser,
                                      proto::TOKEN_DICTIONARY_DATA_SETTING,
                                      token_setting.SerializeAsString()));
  TokenDictionaryManager token_dictionary(&data_, &settings_, kTokenPathStateEngine,
                                          kTokenPathStateUser,
                                          /*is_forward_order=*/false);
  ASSERT_TRUE(token_dictionary.RefreshData());

  for (bool with_end_of_word : {true, false}) {
    SCOPED_TRACE(with_end_of_word);
    Restart();
    // The prefix is offered at vertex 3, before the end-of-word token, while the finished word
    // "abc}" reaches vertex 4. Completions are therefore expected at 4, not at 3.
    BestPaths(3, {{WordState("abc", 0, 3, 0, {0, 0, 0})}});
    WordState("abc}", 0, 4, 0, {0, 0, 0, 0});
    auto decoder = MakeDecoder();
    decoder->SetTokenDictionary(with_end_of_word ? &token_dictionary : nullptr);
    EXPECT_EQ(Decode(decoder.get()), 4);
    if (with_end_of_word) {
      EXPECT_THAT(decoder->end_of_word_token_ids(), ElementsAre(kEndOfWordId));
      const std::vector<const DecodingState*> made = Completions(decoder.get(), 4);
      ASSERT_EQ(made.size(), 1u);
      EXPECT_EQ(made[0]->start_vertex, 0);
      // The path covers the closing token as well, so the completion spans the same input as the
      // finished word.
      EXPECT_EQ(Texts(*made[0]), "abc}");
    } else {
      // Without the token the path kept under vertex 4 could not lead back
      // through the prefix's tokens.
      EXPECT_THAT(decoder->end_of_word_token_ids(), IsEmpty());
      EXPECT_THAT(Completions(decoder.get(), 4), IsEmpty());
    }
  }
}

}  // namespace auto_completion_state_decoder_test
}  // namespace i18n_input::engine::hmm
