/*
 * Runs the batch decoder end to end on tiny generated models and checks bucketing, step limits,
 * copied source words, output order and refused settings. BatchTestFloats makes the weights,
 * optionally with one output id forced to win, and BatchTestModel turns them into a blob, a
 * vocabulary and a spec pointing at both. Decoder builds from that spec, so a test that changes a
 * setting has to build again. Forcing the winning id makes token sequences predictable without
 * knowing the other weights.
 */
#include "nlp/parlux/nmt_decoder/offline_batch_decoder_eigen.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/parlux/decode_out.h"
#include "nlp/parlux/nmt_decoder/nmt_decoder_options.pb.h"
#include "nlp/parlux/nmt_decoder/offline_greedy_decoder_eigen.h"
#include "testing/translator_data/nmt_graph_writer.h"
#include "thread/thread_pool.h"

namespace kestrin_nmt {
namespace {

using parlux::DecodeOut;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Ids: <unk> 0, <s> 1, </s> 2, then these words.
const std::vector<std::string>& BatchTestWords() {
  // Allocated once and never freed, so the reference stays valid until the process exits. "a" gets
  // id 3 and "g" id 9, which makes 10 words with the three markers.
  static const auto* words = new std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g"};
  return *words;
}

// A small model, its vocabularies and decoder settings pointing at them.
struct BatchTestModel {
  explicit BatchTestModel(tolva_testing::NmtGraphFloats floats)
      : blob(tolva_testing::MakeNmtGraph(floats)),
        vocab(tolva_testing::MakeNmtVocab(BatchTestWords())) {
    GraphSpec().graph_data = blob.data();
    GraphSpec().graph_data_size = blob.size();
    GraphSpec().num_lstms = 2;
    GraphSpec().num_nodes = floats.num_nodes;
    GraphSpec().src_vocab_size = floats.src_vocab_size;
    GraphSpec().trg_vocab_size = floats.trg_vocab_size;
    // One text serves both sides, so source and target ids name the same words.
    spec.greedy_spec.src_vocab_data = vocab.data();
    spec.greedy_spec.src_vocab_size = vocab.size();
    spec.greedy_spec.trg_vocab_data = vocab.data();
    spec.greedy_spec.trg_vocab_size = vocab.size();
    spec.greedy_spec.max_length_factor = 1.5f;
    // Buckets 1, 2 and 3 start at lengths 4, 11 and 30: the limits are 4, 4e = 10.9 and 4e^2 =
    // 29.6.
    spec.num_buckets = 4;
    spec.min_length = 4;
    spec.log_length_factor = 1.0f;
    spec.max_batch_size = 2;
  }
  OfflineGraphDecoderSpec& GraphSpec() { return spec.greedy_spec.graph_spec; }

  // A failed build records a test failure and returns null, so callers assert on the pointer
  // before using it.
  std::unique_ptr<OfflineBatchDecoderEigen> Decoder() const {
    absl::StatusOr<std::unique_ptr<OfflineBatchDecoderEigen>> decoder =
        OfflineBatchDecoderEigen::Create(spec);
    EXPECT_TRUE(decoder.ok()) << decoder.status();
    return decoder.ok() ? std::move(*decoder) : nullptr;
  }

  std::string blob;
  std::string vocab;
  OfflineBatchDecoderSpec spec;
};

// A model of 10 ids over a vocabulary of 10 words whose output favours
// `favoured` by a wide bias (or nothing when -1).
tolva_testing::NmtGraphFloats BatchTestFloats(int favoured, uint32_t seed = 11) {
  tolva_testing::NmtGraphFloats floats = tolva_testing::RandomNmtGraphFloats(4, 10, 10, seed);
  if (favoured >= 0) {
    // The favoured id leads each other id by 16 in bias, enough to outweigh what the small random
    // weights contribute. With -1 the random biases stay.
    std::fill(floats.softmax_b.begin(), floats.softmax_b.end(), -8.0f);
    floats.softmax_b[favoured] = 8.0f;
  }
  return floats;
}

std::string Tokens(const DecodeOut& out) { return absl::StrJoin(out.tokens, " "); }

// Only spaces separate words. A piece of nothing but whitespace is dropped, while "b\n" and "a\tb"
// keep their inner or trailing whitespace. One final "</s>" is taken as the end marker; an earlier
// one is an ordinary word and is reversed with the rest.
TEST(GreedyDecoderTest, ToWordsReversesAndEndsWithTheEndMarker) {
  EXPECT_THAT(OfflineGreedyDecoderEigen::ToWords("a b c"), ElementsAre("c", "b", "a", "</s>"));
  EXPECT_THAT(OfflineGreedyDecoderEigen::ToWords("a b </s>"), ElementsAre("b", "a", "</s>"));
  EXPECT_THAT(OfflineGreedyDecoderEigen::ToWords(""), ElementsAre("</s>"));
  EXPECT_THAT(OfflineGreedyDecoderEigen::ToWords("  a \t  b\n </s> </s>"),
              ElementsAre("</s>", "b\n", "a", "</s>"));
  EXPECT_THAT(OfflineGreedyDecoderEigen::ToWords("a\tb"), ElementsAre("a\tb", "</s>"));
}

TEST(BatchDecoderTest, BucketsGrowOnTheLogScaleUpToTheLast) {
  BatchTestModel model(BatchTestFloats(-1));
  std::unique_ptr<OfflineBatchDecoderEigen> decoder = model.Decoder();
  ASSERT_NE(decoder, nullptr);
  // The pairs sit on both sides of each limit: ln(10/4) = 0.92 stays in bucket 1 and ln(11/4) =
  // 1.01 moves to 2; ln(29/4) = 1.98 stays in 2 and ln(30/4) = 2.01 moves to 3.
  const std::vector<std::pair<int, int>> cases = {{1, 0}, {3, 0},  {4, 1},  {10, 1},
                                                  {11, 2}, {29, 2}, {30, 3}, {1000, 3}};
  for (const auto& [length, bucket] : cases) {
    EXPECT_EQ(decoder->CalculateBatchIdx(length), bucket) << length;
  }
  // A tiny factor gives a huge quotient: still the last bucket.
  model.spec.log_length_factor = 1e-38f;
  // Create copies the bucketing values, so the changed factor takes effect only in a new decoder.
  // ln(5/4) / 1e-38 is about 2e37, far beyond the range of int.
  decoder = model.Decoder();
  ASSERT_NE(decoder, nullptr);
  EXPECT_EQ(decoder->CalculateBatchIdx(5), 3);
}

TEST(BatchDecoderTest, BatchesCloseAtMaxBatchSize) {
  BatchTestModel model(BatchTestFloats(-1));
  std::unique_ptr<OfflineBatchDecoderEigen> decoder = model.Decoder();
  ASSERT_NE(decoder, nullptr);
  // Five inputs of bucket 1 (4 to 10 words with the end marker), one of 0.
  const std::vector<std::string> inputs = {"a b c", "d e f g", "a", "b c d", "e f g a b",
                                           "g g g g"};
  std::vector<std::vector<OfflineBatchDecoderEigen::Batch>> batches;
  // A start value that no run can produce shows that the count is set, not added to.
  int num_batches = -1;
  decoder->GenerateBatches(inputs, &batches, &num_batches);
  ASSERT_EQ(batches.size(), 4u);
  EXPECT_EQ(num_batches, 4);
  ASSERT_EQ(batches[0].size(), 1u);
  EXPECT_THAT(batches[0][0].indices, ElementsAre(2));
  EXPECT_THAT(batches[0][0].inputs, ElementsAre(ElementsAre("a", "</s>")));
  ASSERT_EQ(batches[1].size(), 3u);
  // Bucket 1 receives inputs 0, 1, 3, 4 and 5 in that order, so with a limit of 2 they split into
  // pairs and a last batch of one.
  EXPECT_THAT(batches[1][0].indices, ElementsAre(0, 1));
  EXPECT_THAT(batches[1][1].indices, ElementsAre(3, 4));
  EXPECT_THAT(batches[1][2].indices, ElementsAre(5));

  model.spec.max_batch_size = 0;  // never closed
  decoder = model.Decoder();
  ASSERT_NE(decoder, nullptr);
  // The same vector is passed again; the old batches must be gone, leaving one batch in bucket 0
  // and one in bucket 1.
  decoder->GenerateBatches(inputs, &batches, &num_batches);
  EXPECT_EQ(num_batches, 2);
  ASSERT_EQ(batches[1].size(), 1u);
  EXPECT_THAT(batches[1][0].indices, ElementsAre(0, 1, 3, 4, 5));
}

TEST(BatchDecoderTest, StepLimitFollowsTheLongestSource) {
  // The end id never wins: every sentence runs to the limit.
  BatchTestModel model(BatchTestFloats(/*favoured=*/5));
  std::unique_ptr<OfflineBatchDecoderEigen> decoder = model.Decoder();
  ASSERT_NE(decoder, nullptr);
  std::vector<std::unique_ptr<DecodeOut>> outputs;
  // 4 ids: 1.5 * 4 = 6, below the floor of 10 steps: 9 words.
  decoder->Decode({"a b c"}, nullptr, &outputs);
  ASSERT_EQ(outputs.size(), 1u);
  // The last of the 10 steps yields no word, hence 9. Id 5 is "c".
  EXPECT_EQ(outputs[0]->tokens.size(), 9u);
  EXPECT_EQ(Tokens(*outputs[0]), "c c c c c c c c c");
  // 12 ids: 18 steps, 17 words, for every sentence of the batch.
  decoder->Decode({"a b c d e f g a b c d", "a b c d e f g a b c d"}, nullptr, &outputs);
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_EQ(outputs[0]->tokens.size(), 17u);
  EXPECT_EQ(outputs[1]->tokens.size(), 17u);
  // A row belongs to one source word and holds one weight per output word.
  for (const auto& row : outputs[0]->align_prob) EXPECT_EQ(row.size(), 17u);
}

TEST(BatchDecoderTest, EndAtTheFirstStepLeavesEmptyRows) {
  // Id 2 is "</s>", so decoding stops before any word is produced.
  BatchTestModel model(BatchTestFloats(/*favoured=*/2));
  std::unique_ptr<OfflineBatchDecoderEigen> decoder = model.Decoder();
  ASSERT_NE(decoder, nullptr);
  std::vector<std::unique_ptr<DecodeOut>> outputs;
  decoder->Decode({"a b c", "d"}, nullptr, &outputs);
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_TRUE(outputs[0]->tokens.empty());
  // The rows are still there, one for each of the three words and the end marker, each without a
  // weight.
  EXPECT_THAT(outputs[0]->align_prob, ElementsAre(testing::IsEmpty(), testing::IsEmpty(),
                                                  testing::IsEmpty(), testing::IsEmpty()));
  EXPECT_EQ(outputs[1]->align_prob.size(), 2u);
  // An empty input list must also clear the two outputs left from the call before.
  decoder->Decode({}, nullptr, &outputs);
  EXPECT_TRUE(outputs.empty());
  // One input runs on the calling thread: a pool that never starts is not
  // waited for.
  ThreadPool idle_pool("nmt_idle", 1);
  decoder->Decode({"a"}, &idle_pool, &outputs);
  ASSERT_EQ(outputs.size(), 1u);
  // Nothing was queued, so the lone sentence did not go through the pool.
  EXPECT_EQ(idle_pool.queue_count(), 0);
}

TEST(BatchDecoderTest, UnknownIdsCopyTheMostAttendedSourceWord) {
  // <unk> always wins. With uniform attention (v = 0) the first model
  // position wins, which is the sentence's last word.
  tolva_testing::NmtGraphFloats uniform = BatchTestFloats(/*favoured=*/0);
  std::fill(uniform.atten_v.begin(), uniform.atten_v.end(), 0.0f);
  uniform.atten_v[0] = 1e-3f;  // a range that is not empty; rounds to 0
  BatchTestModel flat(uniform);
  std::unique_ptr<OfflineBatchDecoderEigen> decoder = flat.Decoder();
  ASSERT_NE(decoder, nullptr);
  std::vector<std::unique_ptr<DecodeOut>> outputs;
  decoder->Decode({"a zzz"}, nullptr, &outputs);
  ASSERT_EQ(outputs.size(), 1u);
  // "zzz" is not in the vocabulary, yet the copy takes the word from the input text. The model
  // reads "zzz a </s>", and equal weights go to the first position.
  EXPECT_EQ(outputs[0]->tokens.front(), "zzz");

  // With real attention each copied word is the one whose row, in the
  // sentence's order with "</s>" last, holds that step's largest weight.
  BatchTestModel model(BatchTestFloats(/*favoured=*/0, /*seed=*/17));
  decoder = model.Decoder();
  ASSERT_NE(decoder, nullptr);
  // Lengths 3, 5 and 3 put the first and last sentence in one batch and the middle one in another,
  // so the indices matter as well.
  const std::vector<std::string> inputs = {"a b", "c x1 d e", "y2 f"};
  decoder->Decode(inputs, nullptr, &outputs);
  ASSERT_EQ(outputs.size(), inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    std::vector<std::string> words = absl::StrSplit(inputs[i], ' ');
    words.push_back("</s>");
    const DecodeOut& out = *outputs[i];
    ASSERT_EQ(out.align_prob.size(), words.size());
    ASSERT_FALSE(out.tokens.empty());
    for (size_t step = 0; step < out.tokens.size(); ++step) {
      size_t best = 0;
      for (size_t k = 0; k < words.size(); ++k) {
        // The strict comparison keeps the earliest row when weights are equal.
        if (out.align_prob[k][step] > out.align_prob[best][step]) best = k;
      }
      EXPECT_EQ(out.tokens[step], words[best]) << i << " step " << step;
      // Adding down a column gives one step's weights over all source positions, which form a
      // distribution.
      float sum = 0.0f;
      for (size_t k = 0; k < words.size(); ++k) sum += out.align_prob[k][step];
      EXPECT_NEAR(sum, 1.0f, 1e-4);
    }
  }
}

TEST(BatchDecoderTest, OutputsReturnToTheirInputsWithOrWithoutAPool) {
  BatchTestModel model(BatchTestFloats(-1, /*seed=*/23));
  model.spec.max_batch_size = 2;
  std::unique_ptr<OfflineBatchDecoderEigen> decoder = model.Decoder();
  ASSERT_NE(decoder, nullptr);
  std::vector<std::string> inputs;
  // Each text has (i * 5) % 13 + 1 words, and these 12 lengths all differ: 1, 6, 11, 3 and so on.
  // The number of attention rows therefore identifies the input an output belongs to. With the end
  // marker they fill buckets 0 to 2 with 2, 6 and 4 sentences, or 6 batches for the 3 workers.
  for (int i = 0; i < 12; ++i) {
    std::string text;
    for (int w = 0; w <= (i * 5) % 13; ++w) {
      text += BatchTestWords()[(i + w) % BatchTestWords().size()] + " ";
    }
    inputs.push_back(text);
  }
  std::vector<std::unique_ptr<DecodeOut>> serial, pooled;
  decoder->Decode(inputs, nullptr, &serial);
  ThreadPool pool("nmt_test", 3);
  // Must come before Decode, which waits for the workers to finish its batches.
  pool.StartWorkers();
  decoder->Decode(inputs, &pool, &pooled);
  ASSERT_EQ(serial.size(), inputs.size());
  ASSERT_EQ(pooled.size(), inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    ASSERT_NE(serial[i], nullptr);
    ASSERT_NE(pooled[i], nullptr);
    // One row per word and the end marker: the output is at its input.
    EXPECT_EQ(serial[i]->align_prob.size(), OfflineGreedyDecoderEigen::ToWords(inputs[i]).size());
    // Exact equality is expected, floats included: the grouping does not depend on the pool, so
    // both runs decode identical batches.
    EXPECT_EQ(serial[i]->tokens, pooled[i]->tokens) << i;
    EXPECT_EQ(serial[i]->align_prob, pooled[i]->align_prob) << i;
  }
  // Alone, a sentence decodes as in its batch when the limit is the same.
  std::vector<std::unique_ptr<DecodeOut>> alone;
  // A single input takes the path without batches.
  decoder->Decode({inputs[0]}, nullptr, &alone);
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_EQ(alone[0]->align_prob.size(), serial[0]->align_prob.size());
}

TEST(BatchDecoderTest, CreateRefusesBadSettingsInOrder) {
  const tolva_testing::NmtGraphFloats floats = BatchTestFloats(-1);
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*change)(BatchTestModel*);
    const char* error;
  };
  // Each case spoils a valid model and names the condition that must appear in the error. The
  // order follows the checks: bucketing values first, then the graph, the vocabularies and the
  // greedy length factor.
  const Case cases[] = {
      {"no buckets", [](BatchTestModel* m) { m->spec.num_buckets = 0; }, "spec_.num_buckets > 0"},
      {"min length 1",
       [](BatchTestModel* m) {
         // Two settings are bad here; the error must name min_length, which is checked before the
         // length factor.
         m->spec.min_length = 1;
         m->spec.log_length_factor = 0.0f;
       },
       "spec_.min_length > 1"},
      {"no length factor", [](BatchTestModel* m) { m->spec.log_length_factor = 0.0f; },
       "spec_.log_length_factor > 0.0"},
      {"graph", [](BatchTestModel* m) { m->GraphSpec().num_lstms = 3; }, "spec_.num_lstms == 2"},
      {"no source vocabulary",
       [](BatchTestModel* m) { m->spec.greedy_spec.src_vocab_data = nullptr; },
       "decoder_spec.src_vocab_data != nullptr"},
      {"empty source vocabulary",
       [](BatchTestModel* m) { m->spec.greedy_spec.src_vocab_size = 0; },
       "decoder_spec.src_vocab_size > 0"},
      {"bad source vocabulary",
       [](BatchTestModel* m) { m->spec.greedy_spec.src_vocab_size = 5; },
       "-1 != bos_id_"},
      {"target size without data",
       [](BatchTestModel* m) { m->spec.greedy_spec.trg_vocab_data = nullptr; },
       "decoder_spec.trg_vocab_size == 0"},
      {"no length factor",
       [](BatchTestModel* m) { m->spec.greedy_spec.max_length_factor = 0.0f; },
       "0.0 < max_length_factor_"},
  };
  // Options left at their defaults fail at the very first check.
  EXPECT_THAT(OfflineBatchDecoderEigen::Create(OfflineBatchDecoderSpec(nlp::NMTDecoderOptions()))
                  .status()
                  .message(),
              HasSubstr("spec_.num_buckets > 0"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh model per case keeps one change from leaking into the next.
    BatchTestModel model(floats);
    c.change(&model);
    absl::StatusOr<std::unique_ptr<OfflineBatchDecoderEigen>> decoder =
        OfflineBatchDecoderEigen::Create(model.spec);
    ASSERT_FALSE(decoder.ok());
    EXPECT_EQ(decoder.status().code(), absl::StatusCode::kInvalidArgument);
    EXPECT_THAT(decoder.status().message(), HasSubstr(c.error));
  }
}

TEST(BatchDecoderTest, VocabulariesMustFitTheGraphTables) {
  // A graph with 12 source and 9 target rows: the 10-word target vocabulary
  // does not fit, the shared one neither.
  tolva_testing::NmtGraphFloats floats = tolva_testing::RandomNmtGraphFloats(4, 12, 9, 3);
  BatchTestModel model(floats);
  absl::StatusOr<std::unique_ptr<OfflineBatchDecoderEigen>> decoder =
      OfflineBatchDecoderEigen::Create(model.spec);
  ASSERT_FALSE(decoder.ok());
  EXPECT_THAT(decoder.status().message(), HasSubstr("the target vocabulary has 10 words"));
  // Both fields have to be cleared to share the source vocabulary; a null pointer with a nonzero
  // size is refused for another reason. The shared text has 10 words as well, against 9 target
  // rows.
  model.spec.greedy_spec.trg_vocab_data = nullptr;
  model.spec.greedy_spec.trg_vocab_size = 0;
  EXPECT_FALSE(OfflineBatchDecoderEigen::Create(model.spec).ok());
  BatchTestModel few_sources(tolva_testing::RandomNmtGraphFloats(4, 9, 12, 3));
  EXPECT_THAT(OfflineBatchDecoderEigen::Create(few_sources.spec).status().message(),
              HasSubstr("the source vocabulary has 10 words"));
  // A shorter target vocabulary fits; the source one shares nothing.
  const std::string small = tolva_testing::MakeNmtVocab({"x", "y"});
  model.spec.greedy_spec.trg_vocab_data = small.data();
  model.spec.greedy_spec.trg_vocab_size = small.size();
  decoder = OfflineBatchDecoderEigen::Create(model.spec);
  ASSERT_TRUE(decoder.ok()) << decoder.status();
  std::vector<std::unique_ptr<DecodeOut>> outputs;
  (*decoder)->Decode({"a b", "c"}, nullptr, &outputs);
  ASSERT_EQ(outputs.size(), 2u);
  for (const auto& out : outputs) {
    for (const std::string& token : out->tokens) {
      // Ids past the vocabulary's end give "", known ones x or y, unknown
      // ones a source word.
      EXPECT_THAT(token, testing::AnyOf("", "x", "y", "<s>", "a", "b", "c", "</s>"));
    }
  }
}

}  // namespace
}  // namespace kestrin_nmt
