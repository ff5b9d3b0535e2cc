/*
 * Checks the delegates' scores against sums worked out by hand from small models whose stored
 * costs are known. The image builders write a bigram and a trigram model over the same six words,
 * and the fixture loads both afresh for each test. Scores are then read either from one direct
 * GetHmmScore call or from a full decode of the path a b c, which also brings in the transition
 * score. The last test runs the token delegate over the same bigram image.
 */
#include "i18n/input/engine/hmm/internal/decoder/viterbi/ngram_viterbi_decoder_delegate.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/viterbi/viterbi_decoder.h"
#include "i18n/input/engine/hmm/internal/edges/token_viterbi_decoder_delegate.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/array_bigram_model_reader.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/louds_ngram_model_reader.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/word_id_table.h"
#include "testing/input_method_models/array_bigram_model_writer.h"
#include "testing/input_method_models/louds_ngram_model_writer.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace i18n_input::engine::hmm {
namespace {

using proto::DecoderSetting;

// Word ids of the test models.
constexpr uint32_t kLmStart = 0, kLmEnd = 1, kLmUnk = 2, kLmA = 3, kLmB = 4, kLmC = 5,
                   kLmNone = 6;

// A stored cost as the models decode it.
double NgramDelegateCost(int code) { return -code * 20.0 / 255.0; }

// Bigrams <s> a, a b and b c; the unigrams cost more, so a score shows
// which n-grams were asked for.
std::string NgramDelegateBigramImage() {
  WordIDTable table;
  EXPECT_TRUE(table.SetWordsWithID(std::vector<std::pair<std::string, uint32_t>>{
      {"<s>", kLmStart}, {"</s>", kLmEnd}, {"<unk>", kLmUnk}, {"a", kLmA}, {"b", kLmB},
      {"c", kLmC}}));
  // The highest term id is that of c, so kLmNone, one above it, names no word of the table.
  table.SetSpecialWordID(WordIDTable::MAX_TERM_ID, kLmC);
  table.SetSpecialWordID(WordIDTable::SENTENCE_START_ID, kLmStart);
  table.SetSpecialWordID(WordIDTable::SENTENCE_END_ID, kLmEnd);
  table.SetSpecialWordID(WordIDTable::UNK_ID, kLmUnk);
  table.SetSpecialWordID(WordIDTable::NONE_ID, kLmNone);
  tolva_testing::ArrayBigramCosts costs(6);
  // The third argument is the backoff cost, which is added when <s> is followed by a word it has
  // no bigram with.
  costs.SetUnigram(kLmStart, 255, 8);
  costs.SetUnigram(kLmUnk, 200);
  costs.SetUnigram(kLmA, 100, 9);
  costs.SetUnigram(kLmB, 110);
  costs.SetUnigram(kLmC, 120);
  // Each bigram has its own cost, well below the unigrams' 100 and more, so a lookup with the
  // wrong predecessor changes the sum visibly.
  costs.SetBigram(kLmStart, kLmA, 10);
  costs.SetBigram(kLmA, kLmB, 20);
  costs.SetBigram(kLmB, kLmC, 30);
  return tolva_testing::MakeArrayBigramModel(table, costs);
}

// The trigrams <s> a b and a b c over the same words; unknown unigram 150.
std::string NgramDelegateTrigramImage() {
  tolva_testing::LoudsNgramModelSpec spec;
  spec.words = {"<s>", "</s>", "<unk>", "a", "b", "c"};
  spec.sentence_start_id = kLmStart;
  spec.unk_id = kLmUnk;
  // The pair a b costs 20 as a bigram but 25 after <s>, so a score tells whether the full trigram
  // context was used.
  spec.ngrams = {{{kLmStart}, 255, 5}, {{kLmUnk}, 150, 0}, {{kLmA}, 100, 0},
                 {{kLmB}, 110, 0},     {{kLmC}, 120, 0},   {{kLmStart, kLmA}, 10, 0},
                 {{kLmA, kLmB}, 20, 0}, {{kLmStart, kLmA, kLmB}, 25}, {{kLmA, kLmB, kLmC}, 35}};
  return tolva_testing::MakeLoudsNgramModel(spec, tolva_testing::LoudsLabels::k16);
}

// The defaults give every state channel -0.5, word -7 and offset 0.25; the expected values in the
// tests below are built from these numbers.
DecodingState NgramDelegateState(uint32_t payload, int16_t start, float channel = -0.5f,
                                 float word = -7.0f, float offset = 0.25f) {
  DecodingState s;
  s.payload_id = payload;
  s.start_vertex = start;
  s.end_vertex = static_cast<int16_t>(start + 1);
  s.channel_score = channel;
  s.word_score = word;
  s.score_offset = offset;
  return s;
}

DecoderSetting NgramDelegateSetting(DecoderSetting::LMScoreCombiningMode mode, float weight) {
  DecoderSetting setting;
  setting.set_lm_score_combining_mode(mode);
  setting.set_lm_interpolation_weight(weight);
  return setting;
}

// The score of the state right after the sentence start.
float ScoreAfterSentenceStart(NGramViterbiDecoderDelegate* delegate, const DecodingState& state) {
  // The start node has no state, and the delegate reads a missing state as the sentence start id.
  DecodingNode start;
  DecodingNode node;
  node.state = &state;
  node.prev = &start;
  uint64_t context = 0;
  return delegate->GetHmmScore(DecodingNGram{delegate->GetNgramOrder(), &node, 0}, nullptr,
                               &context);
}

class NgramDelegateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bigram_.LoadFromMemoryChunk(tolva_testing::ChunkOf(bigram_bytes_), "").ok());
    ASSERT_TRUE(trigram_.LoadFromMemoryChunk(tolva_testing::ChunkOf(trigram_bytes_), "").ok());
  }

  // The best score of the path a b c from the sentence start.
  float DecodeABC(NGramViterbiDecoderDelegate* delegate) {
    // The three states form a single chain over vertices 0 to 3, so there is one path and its
    // score depends on the scoring alone, not on pruning. The decoder is given pointers to the
    // states, which therefore have to live until the paths are read.
    ViterbiDecoder decoder;
    ViterbiDecoder::Options options;
    options.nbest = 1;
    options.transition_score = -0.1f;
    decoder.Initialize(options, delegate, 0);
    const DecodingState states[] = {NgramDelegateState(kLmA, 0), NgramDelegateState(kLmB, 1),
                                    NgramDelegateState(kLmC, 2)};
    for (const DecodingState& s : states) decoder.AddState(s.start_vertex, s.end_vertex, &s);
    decoder.FinishAddState(3);
    std::vector<ViterbiDecoder::Path> paths;
    decoder.GetBestPaths(3, &paths);
    EXPECT_EQ(paths.size(), 1u);
    // EXPECT_EQ does not stop the test, so an empty result must not be indexed.
    return paths.empty() ? 0 : paths[0].score;
  }

  // The images are declared before the readers, so they are built first and destroyed last,
  // outliving the readers loaded from them.
  std::string bigram_bytes_ = NgramDelegateBigramImage();
  std::string trigram_bytes_ = NgramDelegateTrigramImage();
  ArrayBigramModelReader bigram_;
  Louds16NgramModelReader trigram_;
};

TEST_F(NgramDelegateTest, EmptySettingGivesTheDefaultBeamAndTheLowestWeight) {
  NGramViterbiDecoderDelegate delegate;
  delegate.ResetDecoderSetting(DecoderSetting());
  // Widths are truncated products: 77 * (0.6 / 6 + 0.1) = 15.4 gives 15, and 77 * 0.101 = 7.777
  // gives 7 at vertex 600.
  const std::pair<int, int> widths[] = {{0, 77}, {1, 77}, {2, 30}, {6, 15}, {600, 7}};
  for (const auto& [vertex, width] : widths) {
    EXPECT_EQ(delegate.GetBeamWidth(vertex), width) << vertex;
  }
  EXPECT_EQ(delegate.mode(), DecoderSetting::INTERPOLATION);
  // An unset weight is 0 and is raised to kMinWeight; the literal is the float nearest to 0.0001.
  EXPECT_EQ(delegate.weight(), 9.99999975e-05f);
  EXPECT_FLOAT_EQ(delegate.log_weight_or_quota(), std::log(9.99999975e-05f));

  DecoderSetting narrow;
  narrow.set_ngram_beam_width(20);
  delegate.ResetDecoderSetting(narrow);
  EXPECT_EQ(delegate.GetBeamWidth(1), 20);
  // At vertex 3 the factor is 0.2 + 0.1, so a width of 20 narrows to 6.
  EXPECT_EQ(delegate.GetBeamWidth(3), 6);
}

// Each step of a b c adds offset + channel + the combined score of its
// bigram (<s> a first); interpolation weights outside [0.0001, 0.9999]
// behave as the nearer bound.
TEST_F(NgramDelegateTest, BigramPathFromTheSentenceStartUnderEachCombiningMode) {
  struct Case {
    DecoderSetting::LMScoreCombiningMode mode;
    float weight;
    double effective_weight;  // unused in FALLBACK
  };
  const Case cases[] = {
      {DecoderSetting::FALLBACK, 0.5f, 0},
      {DecoderSetting::INTERPOLATION, 0.0f, 0.0001},
      {DecoderSetting::INTERPOLATION, -3.0f, 0.0001},
      {DecoderSetting::INTERPOLATION, 1.0f, 0.9999},
      {DecoderSetting::INTERPOLATION, 7.0f, 0.9999},
      {DecoderSetting::INTERPOLATION, 0.5f, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.weight);
    // A fresh delegate for each case keeps the weight and logs of one mode from reaching the next.
    NGramViterbiDecoderDelegate delegate;
    delegate.SetNGramModelReader(&bigram_);
    delegate.ResetDecoderSetting(NgramDelegateSetting(c.mode, c.weight));
    double expected = 0;
    for (int cost : {10, 20, 30}) {
      const double lm = NgramDelegateCost(cost);
      const double w = c.effective_weight;
      // None of a, b and c is the unknown word, so in FALLBACK the quota and the word score stay
      // out and the model's score counts alone. At weight 0.5 the first step instead combines -7
      // with -0.784 to about -1.475.
      const double combined = c.mode == DecoderSetting::FALLBACK
                                  ? lm
                                  : std::log(w * std::exp(-7.0) + (1 - w) * std::exp(lm));
      // The last term is the decoder's transition score. In FALLBACK the three steps add up to 3 *
      // -0.35 - 4.706 = -5.756.
      expected += 0.25 - 0.5 + combined - 0.1;
    }
    EXPECT_NEAR(DecodeABC(&delegate), expected, 1e-4);
  }
}

TEST_F(NgramDelegateTest, HistoryModelScoresThePathWordByWord) {
  NGramViterbiDecoderDelegate delegate;
  // No model is set yet, so this call stores the mode but leaves the quota uncomputed. The weight
  // of 0 plays no part in FALLBACK.
  delegate.ResetDecoderSetting(NgramDelegateSetting(DecoderSetting::FALLBACK, 0));
  delegate.SetNGramModelReader(&trigram_);  // after the setting: the quota follows
  EXPECT_TRUE(delegate.IsHistorySupported());
  EXPECT_EQ(delegate.GetNgramOrder(), 3);
  EXPECT_NEAR(delegate.log_weight_or_quota(), -NgramDelegateCost(150), 1e-5);
  // The first word has only the bigram <s> a to use, and the next two reach their trigrams: codes
  // 10, 25 and 35 come to -5.490, and the total is -6.540.
  EXPECT_NEAR(DecodeABC(&delegate),
              3 * (0.25 - 0.5 - 0.1) + NgramDelegateCost(10) + NgramDelegateCost(25) +
                  NgramDelegateCost(35),
              1e-4);
}

// FALLBACK: the unknown word's own unigram gives way to its word score; any
// other id keeps the model's score.
TEST_F(NgramDelegateTest, FallbackQuotaCancelsTheUnknownWordsUnigram) {
  NGramViterbiDecoderDelegate delegate;
  delegate.SetNGramModelReader(&bigram_);
  delegate.ResetDecoderSetting(NgramDelegateSetting(DecoderSetting::FALLBACK, 0.5f));
  EXPECT_NEAR(delegate.log_weight_or_quota(), -NgramDelegateCost(200), 1e-5);
  // The weight is about 6.5 million here, so it is compared as a ratio; an absolute tolerance of
  // 1e-5 would be finer than a float of that size can hold.
  EXPECT_NEAR(delegate.weight() / std::exp(-NgramDelegateCost(200)), 1, 1e-5);  // e^quota
  EXPECT_EQ(delegate.log_one_minus_weight(), 0);
  // The unknown id scores -0.627 - 15.686 + 15.686 - 7 = -7.627. Id 99 gets the same backoff and
  // unigram from the model but no quota, because the delegate compares ids, and so stays at
  // -16.314.
  const struct {
    uint32_t payload;
    double expected;  // besides channel -0.5 and offset 0.25
  } cases[] = {
      {kLmA, NgramDelegateCost(10)},
      {kLmUnk, NgramDelegateCost(8) - 7.0},  // backoff of <s> + word score
      // Read as unknown by the model, but not the unknown id.
      {99, NgramDelegateCost(8) + NgramDelegateCost(200)},
      {kLmB, NgramDelegateCost(8) + NgramDelegateCost(110)},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(ScoreAfterSentenceStart(&delegate, NgramDelegateState(c.payload, 0)),
                -0.25 + c.expected, 1e-4)
        << c.payload;
  }
}

TEST_F(NgramDelegateTest, WithoutModelStatesScoreAloneAndRejectedWordsGoNowhere) {
  NGramViterbiDecoderDelegate delegate;
  EXPECT_EQ(delegate.GetNgramOrder(), 1);
  EXPECT_FALSE(delegate.IsHistorySupported());
  EXPECT_EQ(delegate.SentenceStartHistory(), 0u);
  // The state keeps its offset of 0.25, yet the expected score is -7.5: without a model only the
  // channel and word scores are added.
  const DecodingState none = NgramDelegateState(kLmNone, 0, -0.5f, -7.0f);
  EXPECT_FLOAT_EQ(ScoreAfterSentenceStart(&delegate, none), -7.5f);

  delegate.SetNGramModelReader(&bigram_);
  delegate.ResetDecoderSetting(DecoderSetting());
  ViterbiDecoder decoder;
  ViterbiDecoder::Options options;
  options.nbest = 2;
  decoder.Initialize(options, &delegate);
  // With the model set, PrecheckNGram turns this state's id down, and as it is the only state
  // added, no path reaches vertex 1.
  decoder.AddState(0, 1, &none);
  decoder.FinishAddState(1);
  EXPECT_FALSE(decoder.HasBestPathEndAt(1));
}

TEST(TokenViterbiDelegateTest, ScoresTokensWithTheirWordsNgrams) {
  const std::string image = NgramDelegateBigramImage();
  ArrayBigramModelReader model;
  ASSERT_TRUE(model.LoadFromMemoryChunk(tolva_testing::ChunkOf(image), "").ok());
  TokenViterbiDecoderDelegate delegate(5);
  const TokenState a{kLmA, -1.0f, 0, 1}, b{kLmB, -2.0f, 1, 2};
  lib::viterbi::ViterbiDecoderOptions options;
  options.nbest = 1;
  // Each call decodes with a new decoder but the same delegate, so a model set between calls shows
  // in the next score.
  auto best = [&] {
    lib::viterbi::ViterbiDecoder<TokenState> decoder;
    decoder.Initialize(options, &delegate);
    decoder.AddState(0, 1, &a);
    decoder.AddState(1, 2, &b);
    decoder.FinishAddState(2);
    std::vector<lib::viterbi::Path<TokenState>> paths;
    decoder.GetBestPaths(2, &paths);
    EXPECT_EQ(paths.size(), 1u);
    return paths.empty() ? 0.0f : paths[0].score;
  };
  // Without a model the path does not score the -3 that the two tokens' own scores add up to.
  EXPECT_FLOAT_EQ(best(), -200.0f);
  EXPECT_EQ(delegate.GetNgramOrder(), 1);

  // With the model, the unigram of a and the bigram a b join the token scores: -1 - 7.843 - 2 -
  // 1.569 = -12.412.
  delegate.set_model(&model);
  EXPECT_EQ(delegate.GetNgramOrder(), 2);
  // This delegate's beam keeps its full width at later vertices, where the n-gram delegate's
  // narrows.
  EXPECT_EQ(delegate.GetBeamWidth(9), 5);
  // The first token has no sentence start before it: its unigram counts.
  EXPECT_NEAR(best(), -1 + NgramDelegateCost(100) - 2 + NgramDelegateCost(20), 1e-5);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
