#include "i18n/input/engine/hmm/internal/decoder/viterbi/contextual_ngram_viterbi_decoder_delegate.h"

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/token_builder.h"
#include "i18n/input/engine/hmm/internal/decoder/viterbi/viterbi_decoder.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/array_bigram_model_reader.h"
#include "i18n/input/engine/hmm/internal/storage/word_attributes/base_polyphone_word_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/word_id_table.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_path.h"
#include "testing/input_method_models/array_bigram_model_writer.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/input_method_dictionaries/polyphone_word_dictionary_writer.h"

namespace i18n_input::engine::hmm {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Word ids of the bigram model; P is the polyphone.
constexpr uint32_t kCtxStart = 0, kCtxUnk = 2, kCtxA = 3, kCtxP = 4, kCtxB = 5, kCtxC = 6,
                   kCtxNone = 7;
// Differs from kCtxStart, so a 1 in a logged query marks a padded or forgotten slot, not a word of
// the chain.
constexpr int kCtxBegin = 1;  // the dictionary's sentence start

std::string ContextualBigramImage() {
  WordIDTable table;
  EXPECT_TRUE(table.SetWordsWithID(std::vector<std::pair<std::string, uint32_t>>{
      {"<s>", kCtxStart}, {"</s>", 1}, {"<unk>", kCtxUnk}, {"a", kCtxA}, {"p", kCtxP},
      {"b", kCtxB}, {"c", kCtxC}}));
  table.SetSpecialWordID(WordIDTable::MAX_TERM_ID, kCtxC);
  table.SetSpecialWordID(WordIDTable::SENTENCE_START_ID, kCtxStart);
  table.SetSpecialWordID(WordIDTable::SENTENCE_END_ID, 1);
  table.SetSpecialWordID(WordIDTable::UNK_ID, kCtxUnk);
  table.SetSpecialWordID(WordIDTable::NONE_ID, kCtxNone);
  tolva_testing::ArrayBigramCosts costs(7);
  for (uint32_t w = kCtxA; w <= kCtxC; ++w) costs.SetUnigram(w, 100 + w, 3);
  // Costs add up along a path: a, b, c from the sentence start cost 10 + 50 + 40 = 100, the figure
  // the first case expects at its last vertex.
  costs.SetBigram(kCtxStart, kCtxA, 10);
  costs.SetBigram(kCtxA, kCtxP, 20);
  costs.SetBigram(kCtxP, kCtxB, 30);
  costs.SetBigram(kCtxB, kCtxC, 40);
  costs.SetBigram(kCtxA, kCtxB, 50);
  costs.SetBigram(kCtxB, kCtxP, 60);
  return tolva_testing::MakeArrayBigramModel(table, costs);
}

// A window of three ids; scores by exact (character, reading, context) and
// logs every question as "char reading @position [ids]".
class TablePolyphoneDictionary : public PolyphoneWordDictionaryInterface {
 public:
  std::string GetClassName() const override { return "TablePolyphoneDictionary"; }
  bool IsPolyphoneCharacter(int character) const override {
    return polyphones.count(character) != 0;
  }
  bool GetGenerationScore(int character, const std::string& token, int position, float,
                          const std::vector<int>& context, float* score) const override {
    // Logged before the lookup, so misses show up too; the log is mutable because the method is
    // const.
    asked.push_back(absl::StrCat(character, " ", token, " @", position, " [",
                                 absl::StrJoin(context, " "), "]"));
    // Position and channel score are not part of the key: a score answers wherever the polyphone
    // stands in the window, if the ids match exactly.
    auto it = scores.find({character, token, context});
    if (it == scores.end()) return false;
    *score = it->second;
    return true;
  }
  void SetFallbackFactor(float) override {}
  bool Persist(StoragePersisterInterface*) const override { return false; }
  uint64_t GetSerializedSizeInBytes() const override { return 0; }
  int GetNgramOrder() const override { return 3; }
  int BeginOfSentence() const override { return kCtxBegin; }

  std::set<int> polyphones;
  std::map<std::tuple<int, std::string, std::vector<int>>, float> scores;
  mutable std::vector<std::string> asked;
};

// Supplies the path factories that TokenBuilder's constructor takes; FirstTokenTable's own token
// lookup uses neither of them.
template <typename Upper, typename Lower>
class NoPathsFactory : public lib::lattice::LatticePathIteratorFactory<Upper, Lower> {
 public:
  using Iterator = typename lib::lattice::LatticePathIteratorFactory<Upper, Lower>::Iterator;
  Iterator GetIterator(const Upper&) const override {
    return Iterator(0, nullptr, nullptr, nullptr);
  }
};

// Hands each state, by entry id, one token with a code point and a reading.
class FirstTokenTable : public TokenBuilder {
 public:
  FirstTokenTable(const InputLattice& input, const TokenLattice& tokens,
                  const TokenPathFactory& token_paths, const StatePathFactory& state_paths,
                  const TokenSelectionManager& selections)
      : TokenBuilder(input, tokens, token_paths, state_paths, selections, nullptr) {}

  void GetTokensFromDecodingState(const DecodingState& state,
                                  std::vector<Token>* tokens) const override {
    auto it = entries_.find(state.entry_id);
    // An unknown entry id appends nothing, which GetFirstToken reports as null.
    if (it == entries_.end()) return;
    Token& token = tokens->emplace_back();
    token.value.set_token_id(it->second.first);
    // The token gets the address of an edge inside the map; map nodes do not move when other
    // entries are added, so it holds while the entry exists.
    token.input_units.emplace_back(&it->second.second);
  }
  void Set(uint64_t entry_id, uint64_t token_id, const std::string& reading) {
    entries_[entry_id] = {token_id, InputEdge(0, 0, KEY_INPUT, reading, 0, 1)};
  }

 private:
  std::map<uint64_t, std::pair<uint64_t, InputEdge>> entries_;
};

// Words of the Rt13n case by entry id.
class Rt13nEntryWords : public StateInfoProviderInterface {
 public:
  bool GetWord(const DecodingState* state, std::string* word) const override {
    auto it = words.find(state->entry_id);
    if (it == words.end()) return false;
    *word = it->second;
    return true;
  }
  bool GetWordFingerprint(const DecodingState*, uint16_t*) const override { return false; }
  int GetPrimaryDataSource(const DecodingState*) const override { return -1; }
  proto::CandidateStatus_Type GetCandidateType(const DecodingState*) const override {
    return proto::CandidateStatus::STATE;
  }
  std::map<uint64_t, std::string> words;
};

// Member order matters: tokens_ takes references to the lattices, the path factories and
// selections_, so it is declared after them.
class ContextualDelegateTest : public ::testing::Test {
 protected:
  ContextualDelegateTest()
      : selections_(token_lattice_),
        tokens_(input_lattice_, token_lattice_, token_paths_, state_paths_, selections_) {}

  void SetUp() override {
    ASSERT_TRUE(model_.LoadFromMemoryChunk(tolva_testing::ChunkOf(image_), "").ok());
    dictionary_.polyphones = {static_cast<int>(kCtxP)};
    // Keyed by P's word id, since Chain uses it as the entry id. The contextual delegate takes
    // only the reading from this token; the code point matters to the Rt13n one.
    tokens_.Set(kCtxP, 0x884C, "hang");
  }

  // One state per word in a chain from vertex 0, entry id = payload id.
  std::vector<DecodingState> Chain(const std::vector<uint32_t>& words) {
    std::vector<DecodingState> states;
    for (size_t i = 0; i < words.size(); ++i) {
      DecodingState& s = states.emplace_back();
      s.entry_id = words[i];
      s.payload_id = words[i];
      s.decoder = &entry_words_;
      s.start_vertex = static_cast<int16_t>(i);
      s.end_vertex = static_cast<int16_t>(i + 1);
      // Same for every word, polyphone or not, so n words add n times -2 to a plain score.
      s.channel_score = kPolyphoneChannel;
    }
    return states;
  }
  // The best path score at every vertex of the chain.
  std::vector<float> Decode(NGramViterbiDecoderDelegate* delegate,
                            const std::vector<DecodingState>& states) {
    delegate->SetNGramModelReader(&model_);
    proto::DecoderSetting setting;
    setting.set_lm_score_combining_mode(proto::DecoderSetting::FALLBACK);
    delegate->ResetDecoderSetting(setting);
    ViterbiDecoder decoder;
    ViterbiDecoder::Options options;
    options.nbest = 1;
    decoder.Initialize(options, delegate, 0);
    decoder.ResetFrom(0);
    std::vector<float> scores;
    // Each vertex is finished before its path is read and before the next state extends it. The
    // decoder is given pointers to the states, so the caller's vector must stay unchanged during
    // the loop.
    for (const DecodingState& s : states) {
      decoder.AddState(s.start_vertex, s.end_vertex, &s);
      decoder.FinishAddState(s.end_vertex);
      std::vector<ViterbiDecoder::Path> paths;
      decoder.GetBestPaths(s.end_vertex, &paths);
      EXPECT_EQ(paths.size(), 1u);
      // A missing path counts as 0, so the vector keeps one score per state and the check above
      // reports it.
      scores.push_back(paths.empty() ? 0 : paths[0].score);
    }
    return scores;
  }
  void Wire(ContextualNGramViterbiDecoderDelegate* delegate) {
    delegate->SetPolyphoneWordDictionary(&dictionary_);
    delegate->SetTokenBuilder(&tokens_);
  }
  // What the contextual delegate adds at each vertex over the plain one.
  std::vector<float> Adjustments(ContextualNGramViterbiDecoderDelegate* delegate,
                                 const std::vector<uint32_t>& words) {
    const std::vector<DecodingState> states = Chain(words);
    NGramViterbiDecoderDelegate plain;
    const std::vector<float> base = Decode(&plain, states);
    std::vector<float> scores = Decode(delegate, states);
    // Path scores are totals, so entry i holds the sum of the adjustments up to word i, not that
    // word's own.
    for (size_t i = 0; i < scores.size(); ++i) scores[i] -= base[i];
    return scores;
  }

  static constexpr float kPolyphoneChannel = -2.0f;

  // Declared before model_, so the bytes are destroyed after the reader loaded from them.
  std::string image_ = ContextualBigramImage();
  ArrayBigramModelReader model_;
  TablePolyphoneDictionary dictionary_;
  Rt13nEntryWords entry_words_;
  InputLattice input_lattice_;
  TokenLattice token_lattice_;
  NoPathsFactory<TokenEdge, InputLattice> token_paths_;
  NoPathsFactory<DecodingState, TokenLattice> state_paths_;
  TokenSelectionManager selections_;
  FirstTokenTable tokens_;
};

MATCHER_P(ContextualScoresNear, expected, "") {
  if (arg.size() != expected.size()) return false;
  for (size_t i = 0; i < arg.size(); ++i) {
    if (std::fabs(arg[i] - expected[i]) > 1e-4) return false;
  }
  return true;
}

// The window holds three words but the model takes two: the newest two are
// asked, <s> in front of the first word.
TEST_F(ContextualDelegateTest, NgramsAreCutToTheModelsOrder) {
  const std::vector<DecodingState> states = Chain({kCtxA, kCtxB, kCtxC});
  ContextualNGramViterbiDecoderDelegate delegate;
  Wire(&delegate);
  const std::vector<float> scores = Decode(&delegate, states);
  EXPECT_EQ(delegate.GetNgramOrder(), 3);
  // Every word adds the channel score of -2, and the bigram costs sum to 10, 60 and 100. At the
  // second vertex that is -4 - 60 * 20 / 255, about -8.71. None of the words is a polyphone, so
  // nothing is adjusted.
  const float step = kPolyphoneChannel;
  EXPECT_THAT(scores, ContextualScoresNear(std::vector<float>{
                          step - 10 * 20.0f / 255, 2 * step - 60 * 20.0f / 255,
                          3 * step - 100 * 20.0f / 255}));

  const struct {
    bool model, dictionary;
    int order;
  } orders[] = {{false, false, 1}, {true, false, 2}, {false, true, 3}, {true, true, 3}};
  for (const auto& o : orders) {
    ContextualNGramViterbiDecoderDelegate d;
    d.SetNGramModelReader(o.model ? &model_ : nullptr);
    d.SetPolyphoneWordDictionary(o.dictionary ? &dictionary_ : nullptr);
    EXPECT_EQ(d.GetNgramOrder(), o.order) << o.model << o.dictionary;
  }
}

// P is found after a, then (shortened) before b, then before b c: each step
// moves the path by the change of the weighted mean of what was found, so
// that the mean replaces P's channel score.
TEST_F(ContextualDelegateTest, PolyphoneScoresAccumulateAlongThePath) {
  const float s1 = -0.1f, s2 = -0.5f, s3 = -0.9f;
  const int p = static_cast<int>(kCtxP), a = static_cast<int>(kCtxA),
            b = static_cast<int>(kCtxB), c = static_cast<int>(kCtxC);
  dictionary_.scores[{p, "hang", {kCtxBegin, a, p}}] = s1;
  dictionary_.scores[{p, "hang", {kCtxBegin, p, b}}] = s2;
  dictionary_.scores[{p, "hang", {p, b, c}}] = s3;
  ContextualNGramViterbiDecoderDelegate delegate;
  Wire(&delegate);
  const float g = kPolyphoneChannel;
  // With a channel score of -2 the totals are 0, 1.9, 1.7 and 1.42. At the last step s3 has a
  // context of 2 and weighs 3, while s1 still weighs 2, so the mean is (2 * -0.1 + 3 * -0.9) / 5 =
  // -0.58. The record of s2 is left out because its context starts at P, just as that of s3 does.
  EXPECT_THAT(Adjustments(&delegate, {kCtxA, kCtxP, kCtxB, kCtxC}),
              ContextualScoresNear(std::vector<float>{0, s1 - g, (s1 + s2) / 2 - g,
                                            (2 * s1 + 3 * s3) / 5 - g}));
  // Only the window ending in b needs a second query: a is replaced by the sentence start after
  // the full window misses.
  EXPECT_THAT(dictionary_.asked,
              ElementsAre("4 hang @2 [1 3 4]", "4 hang @1 [3 4 5]", "4 hang @1 [1 4 5]",
                          "4 hang @0 [4 5 6]"));
}

TEST_F(ContextualDelegateTest, PolyphoneFoundInNoShortenedWindowAddsNothing) {
  // The table holds this reading, but under a context no query matches, so every lookup misses and
  // the channel score stays.
  dictionary_.scores[{static_cast<int>(kCtxP), "hang", {5, 5, 5}}] = -0.3f;
  ContextualNGramViterbiDecoderDelegate delegate;
  Wire(&delegate);
  EXPECT_THAT(Adjustments(&delegate, {kCtxA, kCtxB, kCtxP}),
              ContextualScoresNear(std::vector<float>{0, 0, 0}));
  // The full window, then without a; never without b.
  EXPECT_THAT(dictionary_.asked, ElementsAre("4 hang @2 [3 5 4]", "4 hang @2 [1 5 4]"));
}

// The Rt13n delegate reads the polyphone from the first token's code point
// and its reading from the state's word.
TEST_F(ContextualDelegateTest, Rt13nReadsCodePointsAndWords) {
  // Bit 24 lies above the code point. The score below is keyed by plain 0x4E00 and 0x884C, so it
  // is found only if that bit is dropped.
  tokens_.Set(kCtxA, 0x4E00 | (uint64_t{1} << 24), "yi");
  tokens_.Set(kCtxB, 0x884C | (uint64_t{1} << 24), "ignored");
  // The key below holds this word, so a query made with the token's own reading would miss.
  entry_words_.words[kCtxB] = "xing";
  dictionary_.polyphones = {0x884C};
  dictionary_.scores[{0x884C, "xing", {kCtxBegin, 0x4E00, 0x884C}}] = -0.25f;

  ContextualRt13nViterbiDecoderDelegate rt13n;
  Wire(&rt13n);
  EXPECT_THAT(Adjustments(&rt13n, {kCtxA, kCtxB}),
              ContextualScoresNear(std::vector<float>{0, -0.25f - kPolyphoneChannel}));
  // C has no token in the table, so there is no code point to test.
  DecodingState untokenized = Chain({kCtxC})[0];
  EXPECT_FALSE(rt13n.IsPolyphoneState(&untokenized));

  // By payload ids neither word is a polyphone.
  dictionary_.asked.clear();
  ContextualNGramViterbiDecoderDelegate plain;
  Wire(&plain);
  EXPECT_THAT(Adjustments(&plain, {kCtxA, kCtxB}), ContextualScoresNear(std::vector<float>{0, 0}));
  EXPECT_THAT(dictionary_.asked, IsEmpty());
}

// With the stored dictionary: a reading's share after a, the fallback share
// (on top of the channel score it is given) for a reading the context does
// not hold, and nothing after b, a context it does not know.
TEST_F(ContextualDelegateTest, StoredDictionaryScoresReadingsInContext) {
  // The expected values treat a reading's share as its weight over the largest one: 5000 / 10000 =
  // 0.5 for hang, and 1, whose log is 0, for xing.
  const std::string image = tolva_testing::MakePolyphoneWordDictionary(
      {{static_cast<int32_t>(kCtxP),
        {{"hang", {kCtxBegin, static_cast<int32_t>(kCtxA), static_cast<int32_t>(kCtxP)}, 5000},
         {"xing", {kCtxBegin, static_cast<int32_t>(kCtxA), static_cast<int32_t>(kCtxP)},
          10000}}}});
  BasePolyphoneWordDictionary stored;
  ASSERT_TRUE(stored.LoadFromMemoryChunk(tolva_testing::ChunkOf(image), "").ok());
  stored.SetFallbackFactor(0.25f);
  const float g = kPolyphoneChannel;
  // For zhang the dictionary returns the channel score plus log(0.25), and the delegate takes the
  // channel score off again, which leaves log(0.25). After b no score is found, so the channel
  // score stays.
  const struct {
    uint32_t before;
    std::string reading;
    float adjustment;
  } cases[] = {
      {kCtxA, "hang", std::log(0.5f) - g},
      {kCtxA, "xing", -g},
      {kCtxA, "zhang", std::log(0.25f)},
      {kCtxB, "hang", 0},
  };
  for (const auto& c : cases) {
    // Replaces P's reading for this case; the new delegate starts without records of the one
    // before.
    tokens_.Set(kCtxP, 0x884C, c.reading);
    ContextualNGramViterbiDecoderDelegate delegate;
    delegate.SetPolyphoneWordDictionary(&stored);
    delegate.SetTokenBuilder(&tokens_);
    EXPECT_THAT(Adjustments(&delegate, {c.before, kCtxP}),
                ContextualScoresNear(std::vector<float>{0, c.adjustment}))
        << c.before << " " << c.reading;
  }
}

TEST_F(ContextualDelegateTest, StoredListsFollowTheirVertices) {
  ContextualNGramViterbiDecoderDelegate delegate;
  Wire(&delegate);
  ContextScoreInfo info;
  info.context_length = 2;
  info.score = -0.5f;
  const uint64_t at1 = delegate.AddContextScoreInfos(1, 1, {info});
  delegate.AddContextScoreInfos(2, 0, {info});
  const uint64_t at2 = delegate.AddContextScoreInfos(2, 0, {info, info});
  EXPECT_EQ(at1, (1u << 1) | 1u);
  EXPECT_EQ(at2, uint64_t{1} << 32 | 2u << 1);
  EXPECT_EQ(ContextualNGramViterbiDecoderDelegate::GetContextLocation(at2),
            uint64_t{1} << 32 | 2u);

  auto list_size = [&](uint64_t context) {
    DecodingNode node;
    node.context = context;
    return delegate.GetContextScoreInfos(&node).size();
  };
  EXPECT_EQ(list_size(at1), 1u);
  EXPECT_EQ(list_size(at2), 2u);
  EXPECT_EQ(list_size(1), 0u);  // a prepared context locates the empty list
  // Drops vertex 2 and later, so at1 survives while at2 points past the table and reads as empty.
  delegate.ResetFrom(2);
  EXPECT_EQ(list_size(at1), 1u);
  EXPECT_EQ(list_size(at2), 0u);
  // Index 0 of vertex 0 is taken by the permanent empty list, so this one gets index 1 and goes
  // with the next reset.
  const uint64_t at0 = delegate.AddContextScoreInfos(0, 0, {info});
  EXPECT_EQ(list_size(at0), 1u);
  delegate.ResetFrom(0);
  EXPECT_EQ(list_size(at0), 0u);
  EXPECT_EQ(list_size(at1), 0u);  // only vertex 0 lies below max(0, 1)
}

}  // namespace
}  // namespace i18n_input::engine::hmm
