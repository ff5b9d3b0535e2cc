#include "translating/offline/translator/hybrid/model.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"
#include "testing/fixtures/scratch_dir.h"
#include "testing/inference/tflite_translation_graphs.h"
#include "translating/offline/translator/hybrid/graph_model_test_util.h"
#include "translating/offline/translator/hybrid/model_files.h"
#include "vantor/device/mt/embedded/batch.h"

namespace translating::offline::translator::hybrid {
namespace {

using graph_model_testing::kKnownEosId;
using graph_model_testing::kKnownStartId;
using graph_model_testing::kKnownVocab;
using graph_model_testing::kKnownWidth;
using graph_model_testing::Results;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using vantor::device::mt::embedded::Batch;
using vantor::device::mt::embedded::DecodedSequence;
using vantor::device::mt::embedded::FileHandleMap;

// Graphs with known log-probabilities. Tokens: 0 and 1 are words, 2 starts
// and 3 ends a sentence. The decoder state holds the token fed at this step
// (v, in state dimensions 0-3) and the one fed before it (u, in 4-7); the
// encodings hold the source token (in dimensions 8-11), and the attention,
// whose query and keys share no dimension, is uniform over the source. The
// step graph's log-probabilities of word w are then
//   log_softmax(kFedLogits[v] + kBeforeLogits[u] + kSourceWeight * share of w in the source)
// with no kBeforeLogits term at step 0.
constexpr float kSourceWeight = 2.0f;
constexpr float kFedLogits[kKnownVocab][kKnownVocab] = {
    {-1.0f, 0.5f, -4.0f, 0.2f}, {0.8f, -1.0f, -4.0f, 0.0f}, {1.0f, 0.6f, -4.0f, -1.0f}, {}};
constexpr float kBeforeLogits[kKnownVocab][kKnownVocab] = {
    {-1.5f, 0.4f, 0.0f, 0.3f}, {0.2f, -1.5f, 0.0f, 0.6f}, {}, {}};

tolva_testing::HybridWeights KnownWeights() {
  const int d = kKnownWidth, v = kKnownVocab;
  tolva_testing::HybridWeights w;
  w.dims = {v, d, d};
  w.source_embedding.assign(v * d, 0.0f);
  w.encoder_weights.assign(d * d, 0.0f);
  w.encoder_bias.assign(d, 0.0f);
  w.source_vec_weights.assign(d * d, 0.0f);
  w.target_embedding.assign(v * d, 0.0f);
  w.rnn_weights.assign(d * 3 * d, 0.0f);
  w.rnn_bias.assign(d, 0.0f);
  w.output_weights.assign(v * 2 * d, 0.0f);
  w.output_bias.assign(v, 0.0f);
  for (int i = 0; i < d; ++i) w.encoder_weights[i * d + i] = 1.0f;
  for (int t = 0; t < v; ++t) {
    w.source_embedding[t * d + 8 + t] = 1.0f;
    w.target_embedding[t * d + t] = 1.0f;
    // Cell input is [embedded, cell, context]: row t copies the fed token,
    // row 4 + t the previous step's row t.
    w.rnn_weights[t * 3 * d + t] = 1.0f;
    w.rnn_weights[(4 + t) * 3 * d + d + t] = 1.0f;
  }
  // Features are [cell, context]; the cell's entries are tanh(1) for the fed
  // token and tanh(tanh(1)) for the one before, the context's tanh(1) times
  // the share of each source token.
  const float fed = std::tanh(1.0f), before = std::tanh(std::tanh(1.0f));
  for (int word = 0; word < v; ++word) {
    float* row = &w.output_weights[word * 2 * d];
    for (int t = 0; t < v; ++t) {
      row[t] = kFedLogits[t][word] / fed;
      row[4 + t] = kBeforeLogits[t][word] / before;
    }
    row[d + 8 + word] = kSourceWeight / fed;
  }
  return w;
}

// The step graph's log-probability of `word` after feeding `fed`, with
// `before` fed one step earlier (-1 at step 0).
double KnownLogProb(const std::vector<int>& source, int before, int fed, int word) {
  double logits[kKnownVocab];
  for (int w = 0; w < kKnownVocab; ++w) {
    double share = 0;
    for (int s : source) share += s == w ? 1.0 / source.size() : 0.0;
    logits[w] =
        kFedLogits[fed][w] + (before >= 0 ? kBeforeLogits[before][w] : 0.0) + kSourceWeight * share;
  }
  double sum = 0;
  for (double l : logits) sum += std::exp(l);
  return logits[word] - std::log(sum);
}

// The sum of the log-probabilities of a target sequence.
double KnownScore(const std::vector<int>& source, const std::vector<int>& target) {
  double score = 0;
  int before = -1, fed = kKnownStartId;
  for (int word : target) {
    score += KnownLogProb(source, before, fed, word);
    before = fed;
    fed = word;
  }
  return score;
}

// The searches of two hypotheses each (an end within 1.0 of the best
// candidate ends a hypothesis; no length or coverage normalisation), by hand
// over KnownLogProb:
//   source 0 0 0: step 0 keeps [0] -0.104, [1] -2.504. Step 1 ends [0 3]
//   -1.628 and keeps [0 0] -0.828, [0 1] -1.328 (both from [0]). Step 2 ends
//   [0 0 3] -1.883 and keeps [0 0 1], [0 1 0]. Step 3 ends [0 1 0 3] -2.729;
//   its best live hypothesis (-1.903) is below -1.628: done.
//   source 1 1: step 0 keeps [1] -0.208, [0] -1.808. Step 1 keeps [1 1]
//   -0.993, [1 0] -1.193 (both from [1]). Step 2 ends [1 1 3] -2.035 and
//   [1 0 3] -2.081, keeps [1 1 0], [1 0 1]. Step 3 ends [1 1 0 3] -2.523,
//   keeps two hypotheses in swapped order below -2.035: done.
struct KnownSearch {
  std::vector<int> source;
  std::vector<std::vector<int>> best_first;
};
const KnownSearch kKnownSearches[] = {
    {{0, 0, 0}, {{0, 3}, {0, 0, 3}}},
    {{1, 1}, {{1, 1, 3}, {1, 0, 3}}},
};

HybridModelParams KnownParams(bool batch_major) {
  HybridModelParams params;
  auto& files = *params.mutable_model_files();
  files["encoder_0"] = "encoder.tflite";
  files["decoder_init_0"] = "init.tflite";
  files["decoder_step_0"] = "step.tflite";
  params.mutable_inference_params()->set_batch_major(batch_major);
  graph_model_testing::SetKnownSearch(2, params.mutable_decoder_params());
  return params;
}

// Writes the three graphs into `dir`/pair under the names KnownParams uses.
std::string WriteHybridPackage(const tolva_testing::ScratchDir& dir,
                               const tolva_testing::HybridWeights& weights,
                               const tolva_testing::HybridLayout& layout) {
  dir.Write("pair/encoder.tflite", tolva_testing::HybridEncoderModel(weights, layout));
  dir.Write("pair/init.tflite", tolva_testing::HybridDecoderInitModel(weights, layout));
  dir.Write("pair/step.tflite", tolva_testing::HybridDecoderStepModel(weights, layout));
  return dir.Path("pair");
}

Batch KnownBatch(int batch_size) {
  return graph_model_testing::KnownBatch(kKnownSearches, batch_size);
}

void ExpectKnownHypotheses(const KnownSearch& search, const std::vector<DecodedSequence>& found) {
  ASSERT_EQ(found.size(), search.best_first.size());
  for (size_t h = 0; h < found.size(); ++h) {
    SCOPED_TRACE(found[h].DebugString());
    EXPECT_EQ(found[h].ids, search.best_first[h]);
    EXPECT_NEAR(found[h].score, KnownScore(search.source, search.best_first[h]), 1e-4);
    // One uniform attention row per token over the source's own length.
    ASSERT_EQ(found[h].atten_probs.size(), found[h].ids.size());
    for (const std::vector<float>& row : found[h].atten_probs) {
      ASSERT_EQ(row.size(), search.source.size());
      for (float p : row) EXPECT_NEAR(p, 1.0 / search.source.size(), 1e-5);
    }
  }
}

class HybridModelLayoutTest : public ::testing::TestWithParam<tolva_testing::HybridLayout> {};

TEST_P(HybridModelLayoutTest, SearchesEverySlotAsWorkedOutByHand) {
  const tolva_testing::HybridLayout layout = GetParam();
  tolva_testing::ScratchDir dir;
  const std::string package = WriteHybridPackage(dir, KnownWeights(), layout);
  absl::StatusOr<std::unique_ptr<base::MTModel>> model =
      Model::Create(package, KnownParams(layout.batch_major));
  ASSERT_TRUE(model.ok()) << model.status();

  // Two slots, then the same model again with one of three slots empty:
  // nothing of the first batch carries over, and empty slots get no list.
  Results results;
  ASSERT_TRUE((*model)->Run(KnownBatch(2), &results).ok());
  ASSERT_THAT(results, SizeIs(2));
  ExpectKnownHypotheses(kKnownSearches[0], results[0]);
  ExpectKnownHypotheses(kKnownSearches[1], results[1]);

  Batch sparse(3, 3, false, false);
  ASSERT_TRUE(sparse.AddSequence({"w", "w"}, kKnownSearches[1].source));
  absl::Status status = (*model)->Run(sparse, &results);
  ASSERT_TRUE(status.ok()) << status;
  ASSERT_THAT(results, SizeIs(3));
  ExpectKnownHypotheses(kKnownSearches[1], results[2]);
}

INSTANTIATE_TEST_SUITE_P(Layouts, HybridModelLayoutTest,
                         ::testing::Values(tolva_testing::HybridLayout{false, true},
                                           tolva_testing::HybridLayout{false, false},
                                           tolva_testing::HybridLayout{true, true},
                                           tolva_testing::HybridLayout{true, false}),
                         [](const auto& info) {
                           return std::string(info.param.batch_major ? "BatchMajor" : "TimeMajor") +
                                  (info.param.with_source_vecs ? "WithSourceVecs" : "");
                         });

class HybridModelTest : public ::testing::Test {
 protected:
  HybridModelTest() : package_(WriteHybridPackage(dir_, KnownWeights(), {})) {}

  tolva_testing::ScratchDir dir_;
  const std::string package_;
};

TEST_F(HybridModelTest, RunsFromFilesTheCallerNoLongerHolds) {
  absl::StatusOr<std::unique_ptr<base::MTModel>> model =
      graph_model_testing::CreateFromDroppedFiles<Model>(package_, KnownParams(false));
  ASSERT_TRUE(model.ok()) << model.status();
  Results results;
  absl::Status status = (*model)->Run(KnownBatch(2), &results);
  ASSERT_TRUE(status.ok()) << status;
  ASSERT_THAT(results, SizeIs(2));
  ExpectKnownHypotheses(kKnownSearches[0], results[0]);
  ExpectKnownHypotheses(kKnownSearches[1], results[1]);
}

TEST_F(HybridModelTest, CreationNamesWhatIsMissing) {
  struct Case {
    std::string name;
    HybridModelParams params;
    absl::StatusCode code;
    std::string message;
  };
  std::vector<Case> cases;
  cases.push_back({"no files", HybridModelParams(), absl::StatusCode::kInternal,
                   "Could not find the path to encoder_0"});
  HybridModelParams no_init = KnownParams(false);
  no_init.mutable_model_files()->erase("decoder_init_0");
  cases.push_back({"no init graph", no_init, absl::StatusCode::kInternal,
                   "Could not find the path to decoder_init_0"});
  HybridModelParams tessal = KnownParams(false);
  tessal.mutable_inference_params()->mutable_tessal_params();
  cases.push_back(
      {"Tessal", tessal, absl::StatusCode::kUnavailable, "Binary built without Tessal delegate.; in package file \"translation_model.pb\""});
  HybridModelParams coreml = KnownParams(false);
  coreml.mutable_inference_params()->mutable_coreml_params();
  cases.push_back(
      {"CoreML", coreml, absl::StatusCode::kUnavailable, "Binary built without CoreML delegate; in package file \"translation_model.pb\""});
  HybridModelParams step_as_encoder = KnownParams(false);
  (*step_as_encoder.mutable_model_files())["encoder_0"] = "step.tflite";
  cases.push_back({"wrong graph", step_as_encoder, absl::StatusCode::kInternal,
                   "The interpreter does not have a signature definition named: encoder_0; in "
                   "package file \"step.tflite\""});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    absl::StatusOr<FileHandleMap> files = OpenModelFiles(package_, c.params);
    ASSERT_TRUE(files.ok()) << files.status();
    absl::StatusOr<std::unique_ptr<base::MTModel>> model = Model::Create(*files, c.params);
    EXPECT_EQ(model.status().code(), c.code);
    EXPECT_EQ(model.status().message(), c.message);
  }

  // The directory form fails with the storage layer's error for the path.
  HybridModelParams missing = KnownParams(false);
  (*missing.mutable_model_files())["decoder_step_0"] = "absent.tflite";
  absl::StatusOr<std::unique_ptr<base::MTModel>> model = Model::Create(package_, missing);
  EXPECT_EQ(model.status().code(), absl::StatusCode::kNotFound);
  EXPECT_THAT(model.status().message(), HasSubstr("absent.tflite"));
}

TEST_F(HybridModelTest, RefusesUnsupportedAndTimeMajorBatches) {
  HybridModelParams params = KnownParams(false);
  for (int size : {1, 2, 4}) params.mutable_inference_params()->add_batch_sizes(size);
  absl::StatusOr<std::unique_ptr<base::MTModel>> created = Model::Create(package_, params);
  ASSERT_TRUE(created.ok()) << created.status();
  Results results;
  graph_model_testing::ExpectRefusesUnsupportedAndTimeMajorBatches(static_cast<Model&>(**created),
                                                                   "hybrid", &results);

  // Lists in any order are looked up as sorted lists.
  HybridModelParams unsorted = KnownParams(false);
  for (int size : {4, 1, 2}) unsorted.mutable_inference_params()->add_sequence_lengths(size);
  created = Model::Create(package_, unsorted);
  ASSERT_TRUE(created.ok()) << created.status();
  EXPECT_TRUE(static_cast<Model&>(**created).IsSupportedBatchAndSeqLen(9, 1));
  EXPECT_FALSE(static_cast<Model&>(**created).IsSupportedBatchAndSeqLen(9, 3));
}

TEST_F(HybridModelTest, WithoutALengthBoundNoStepRuns) {
  HybridModelParams params = KnownParams(false);
  params.mutable_decoder_params()->clear_target_seq_len_param();
  absl::StatusOr<std::unique_ptr<base::MTModel>> model = Model::Create(package_, params);
  ASSERT_TRUE(model.ok()) << model.status();
  Batch batch(3, 4, false, false);
  ASSERT_TRUE(batch.AddSequence({"a"}, {0}));
  ASSERT_TRUE(batch.AddSequence({"b", "a"}, {1, 0}));
  Results results;
  ASSERT_TRUE((*model)->Run(batch, &results).ok());
  EXPECT_THAT(results, ::testing::ElementsAre(IsEmpty(), IsEmpty()));
}

TEST_F(HybridModelTest, EncodingsOfAnotherLayoutFailTheCopy) {
  // Time-major graphs run as batch-major: the encodings come out
  // {length, batch, width} where the decoder expects {batch, length, width}.
  absl::StatusOr<std::unique_ptr<base::MTModel>> model =
      Model::Create(package_, KnownParams(/*batch_major=*/true));
  ASSERT_TRUE(model.ok()) << model.status();
  Batch batch(3, 2, false, false);
  ASSERT_TRUE(batch.AddSequence({"a"}, {0}));
  Results results;
  absl::Status status = (*model)->Run(batch, &results);
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_THAT(status.message(), HasSubstr("The src and dest tensor have different dimensions.\n"
                                          "src_tensor dim: [3, 2, 12]\n"
                                          "dest_tensor dim: [2, 3, 12]"));
  EXPECT_THAT(results, IsEmpty());
}

TEST(HybridModelLogTest, AnInitGraphWithoutSourceVectorsIsNotedOncePerCreation) {
  tolva_testing::ScratchDir dir;
  const std::string package =
      WriteHybridPackage(dir, tolva_testing::HybridWeights::Random({16, 8, 8}, 5), {false, false});
  LogCapture log;
  ASSERT_TRUE(Model::Create(package, KnownParams(false)).ok());
  EXPECT_THAT(log.Messages(absl::LogSeverity::kInfo),
              ::testing::ElementsAre("Using a hybridv2 decoder_init_0 model which does not contain "
                                     "atten_init:source_vecs:00in its output."));
}

}  // namespace
}  // namespace translating::offline::translator::hybrid
