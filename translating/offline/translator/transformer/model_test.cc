#include "translating/offline/translator/transformer/model.h"

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/scratch_dir.h"
#include "testing/inference/tflite_translation_graphs.h"
#include "translating/offline/translator/hybrid/graph_model_test_util.h"
#include "translating/offline/translator/hybrid/model_files.h"
#include "vantor/device/mt/embedded/batch.h"

namespace translating::offline::translator::transformer {
namespace {

using hybrid::graph_model_testing::kKnownEosId;
using hybrid::graph_model_testing::kKnownStartId;
using hybrid::graph_model_testing::kKnownVocab;
using hybrid::graph_model_testing::kKnownWidth;
using ::testing::HasSubstr;
using ::testing::SizeIs;
using vantor::device::mt::embedded::Batch;
using vantor::device::mt::embedded::DecodedSequence;
using vantor::device::mt::embedded::FileHandleMap;
using TransformerResults = hybrid::graph_model_testing::Results;

// Graphs with known log-probabilities. Tokens: 0 and 1 are words, 2 starts
// and 3 ends a sentence. Every query weight is zero, so self-attention is
// uniform over the cache slots up to the current step and cross-attention
// uniform over the source's tokens. Dimensions 0-3 of the model carry the
// token fed at this step, 4-7 (through the self-attention values) the share
// of each token among those fed so far, start included, and 8-11 (through
// the cross-attention values) tanh(1) times the share of each source
// token. The step's log-probabilities of word w are then
//   log_softmax(kStepFedLogits[fed][w] + sum_u kStepHistoryLogits[u][w] * tanh(fed share of u)
//               + kStepSourceWeight * tanh(tanh(1) * source share of w)).
// The history term only comes out right when every earlier slot of the
// caches was carried over between steps.
constexpr float kStepSourceWeight = 2.0f;
constexpr float kStepFedLogits[kKnownVocab][kKnownVocab] = {
    {-1.0f, 1.0f, -4.0f, 6.0f}, {0.8f, -1.0f, -4.0f, 6.0f}, {1.0f, 0.6f, -4.0f, 0.0f}, {}};
// The end grows likelier as the start's share falls.
constexpr float kStepHistoryLogits[kKnownVocab][kKnownVocab] = {
    {-1.0f, 0.5f, 0.0f, 0.0f}, {0.5f, -1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, -20.0f}, {}};

tolva_testing::TransformerWeights KnownTransformerWeights() {
  const int d = kKnownWidth, v = kKnownVocab;
  tolva_testing::TransformerWeights w = tolva_testing::TransformerWeights::Zero({v, d, 1});
  tolva_testing::TransformerLayerWeights& layer = w.layers[0];
  // Dense weights are [output, input].
  for (int i = 0; i < d; ++i) w.encoder_weights[i * d + i] = 1.0f;
  for (int t = 0; t < v; ++t) {
    w.source_embedding[t * d + 8 + t] = 1.0f;
    w.target_embedding[t * d + t] = 1.0f;
    layer.value[(4 + t) * d + t] = 1.0f;
    layer.cross_value[(8 + t) * d + 8 + t] = 1.0f;
  }
  const float fed = std::tanh(1.0f);
  for (int word = 0; word < v; ++word) {
    float* row = &w.output_weights[word * d];
    for (int t = 0; t < v; ++t) {
      row[t] = kStepFedLogits[t][word] / fed;
      row[4 + t] = kStepHistoryLogits[t][word];
    }
    row[8 + word] = kStepSourceWeight;
  }
  return w;
}

// The step's log-probability of `word` after the tokens `fed` (start first).
double KnownStepLogProb(const std::vector<int>& source, const std::vector<int>& fed, int word) {
  double logits[kKnownVocab];
  for (int w = 0; w < kKnownVocab; ++w) {
    logits[w] = kStepFedLogits[fed.back()][w];
    for (int u = 0; u < kKnownVocab; ++u) {
      double share = 0;
      for (int f : fed) share += f == u ? 1.0 / fed.size() : 0.0;
      logits[w] += kStepHistoryLogits[u][w] * std::tanh(share);
    }
    double share = 0;
    for (int s : source) share += s == w ? 1.0 / source.size() : 0.0;
    logits[w] += kStepSourceWeight * std::tanh(std::tanh(1.0) * share);
  }
  double sum = 0;
  for (double l : logits) sum += std::exp(l);
  return logits[word] - std::log(sum);
}

// The sum of the log-probabilities of a target sequence.
double KnownStepScore(const std::vector<int>& source, const std::vector<int>& target) {
  double score = 0;
  std::vector<int> fed = {kKnownStartId};
  for (int word : target) {
    score += KnownStepLogProb(source, fed, word);
    fed.push_back(word);
  }
  return score;
}

// Greedy searches (one hypothesis per row; an end within 1.0 of the best
// candidate ends a hypothesis; no length or coverage normalisation), by
// hand over KnownStepLogProb:
//   source 0 0 0: step 0 keeps [0] -0.172 (end -17.7), step 1 [0 1] -0.404
//   (end -4.7), step 2 [0 1 0] -0.538 (end -2.5). Step 3: the end is best,
//   ending [0 1 0 3] -1.332 above the live [0 1 0 1] -1.447: done.
//   source 1 1: [1] -0.348, [1 0] -0.625, [1 0 1] -0.736; step 3 ends
//   [1 0 1 3] -1.453 above the live -1.769: done.
struct KnownTransformerSearch {
  std::vector<int> source;
  std::vector<int> best;
};
const KnownTransformerSearch kKnownTransformerSearches[] = {
    {{0, 0, 0}, {0, 1, 0, 3}},
    {{1, 1}, {1, 0, 1, 3}},
};

hybrid::HybridModelParams KnownTransformerParams() {
  hybrid::HybridModelParams params;
  (*params.mutable_model_files())["encode"] = "encode.tflite";
  (*params.mutable_model_files())["decode_step"] = "step.tflite";
  params.set_is_transformer_model(true);
  hybrid::graph_model_testing::SetKnownSearch(1, params.mutable_decoder_params());
  return params;
}

// Writes both graphs into `dir`/pair under the names KnownTransformerParams
// uses; the encoder's weights may differ from the decoder's.
std::string WriteTransformerPackage(const tolva_testing::ScratchDir& dir,
                                    const tolva_testing::TransformerWeights& encoder,
                                    const tolva_testing::TransformerWeights& decoder) {
  dir.Write("pair/encode.tflite", tolva_testing::TransformerEncodeModel(encoder));
  dir.Write("pair/step.tflite", tolva_testing::TransformerDecodeStepModel(decoder));
  return dir.Path("pair");
}

Batch KnownTransformerBatch(int batch_size) {
  return hybrid::graph_model_testing::KnownBatch(kKnownTransformerSearches, batch_size);
}

void ExpectKnownTransformerHypothesis(const KnownTransformerSearch& search,
                                      const std::vector<DecodedSequence>& found) {
  ASSERT_THAT(found, SizeIs(1));
  SCOPED_TRACE(found[0].DebugString());
  EXPECT_EQ(found[0].ids, search.best);
  EXPECT_NEAR(found[0].score, KnownStepScore(search.source, search.best), 1e-4);
  // No attention is given: one row of zeros per token over the source.
  ASSERT_EQ(found[0].atten_probs.size(), found[0].ids.size());
  for (const std::vector<float>& row : found[0].atten_probs) {
    EXPECT_EQ(row, std::vector<float>(search.source.size(), 0.0f));
  }
}

// Runs the first two known searches as one batch and checks both.
void ExpectKnownTransformerPair(base::MTModel& model, TransformerResults* results) {
  absl::Status status = model.Run(KnownTransformerBatch(2), results);
  ASSERT_TRUE(status.ok()) << status;
  ASSERT_THAT(*results, SizeIs(2));
  ExpectKnownTransformerHypothesis(kKnownTransformerSearches[0], (*results)[0]);
  ExpectKnownTransformerHypothesis(kKnownTransformerSearches[1], (*results)[1]);
}

class TransformerModelTest : public ::testing::Test {
 protected:
  TransformerModelTest()
      : package_(
            WriteTransformerPackage(dir_, KnownTransformerWeights(), KnownTransformerWeights())) {}

  tolva_testing::ScratchDir dir_;
  const std::string package_;
};

TEST_F(TransformerModelTest, SearchesEverySlotAsWorkedOutByHand) {
  absl::StatusOr<std::unique_ptr<base::MTModel>> model =
      Model::Create(package_, KnownTransformerParams());
  ASSERT_TRUE(model.ok()) << model.status();

  // Two slots, then the same model again with one of three slots used:
  // nothing of the first batch carries over, and empty slots get no list.
  TransformerResults results;
  ExpectKnownTransformerPair(**model, &results);

  Batch sparse(3, 3, false, false);
  ASSERT_TRUE(sparse.AddSequence({"w", "w"}, kKnownTransformerSearches[1].source));
  absl::Status status = (*model)->Run(sparse, &results);
  ASSERT_TRUE(status.ok()) << status;
  ASSERT_THAT(results, SizeIs(3));
  ExpectKnownTransformerHypothesis(kKnownTransformerSearches[1], results[2]);
}

TEST_F(TransformerModelTest, RunsFromFilesTheCallerNoLongerHolds) {
  absl::StatusOr<std::unique_ptr<base::MTModel>> model =
      hybrid::graph_model_testing::CreateFromDroppedFiles<Model>(package_,
                                                                 KnownTransformerParams());
  ASSERT_TRUE(model.ok()) << model.status();
  TransformerResults results;
  ExpectKnownTransformerPair(**model, &results);
}

TEST_F(TransformerModelTest, CreationNamesWhatIsMissing) {
  struct Case {
    std::string name;
    hybrid::HybridModelParams params;
    absl::StatusCode code;
    std::string message;
  };
  std::vector<Case> cases;
  cases.push_back({"no files", hybrid::HybridModelParams(), absl::StatusCode::kInternal,
                   "Could not find the path to encode"});
  hybrid::HybridModelParams no_step = KnownTransformerParams();
  no_step.mutable_model_files()->erase("decode_step");
  cases.push_back({"no step graph", no_step, absl::StatusCode::kInternal,
                   "Could not find the path to decode_step"});
  hybrid::HybridModelParams tessal = KnownTransformerParams();
  tessal.mutable_inference_params()->mutable_tessal_params();
  cases.push_back(
      {"Tessal", tessal, absl::StatusCode::kUnavailable, "Binary built without Tessal delegate.; in package file \"translation_model.pb\""});
  hybrid::HybridModelParams coreml = KnownTransformerParams();
  coreml.mutable_inference_params()->mutable_coreml_params();
  cases.push_back(
      {"CoreML", coreml, absl::StatusCode::kUnavailable, "Binary built without CoreML delegate; in package file \"translation_model.pb\""});
  hybrid::HybridModelParams step_as_encoder = KnownTransformerParams();
  (*step_as_encoder.mutable_model_files())["encode"] = "step.tflite";
  cases.push_back({"step graph as encoder", step_as_encoder, absl::StatusCode::kInternal,
                   "The interpreter does not have a signature definition named: encode; in package "
                   "file \"step.tflite\""});
  hybrid::HybridModelParams encoder_as_step = KnownTransformerParams();
  (*encoder_as_step.mutable_model_files())["decode_step"] = "encode.tflite";
  cases.push_back({"encoder as step graph", encoder_as_step, absl::StatusCode::kInternal,
                   "The interpreter does not have a signature definition named: decode_step; in "
                   "package file \"encode.tflite\""});
  // One row per hypothesis is all the step graph's inputs hold.
  for (int hyps : {0, 2, 4}) {
    hybrid::HybridModelParams wide = KnownTransformerParams();
    wide.mutable_decoder_params()->mutable_beam_search_params()->set_num_hyps_per_beam(hyps);
    cases.push_back({"hyps " + std::to_string(hyps), wide, absl::StatusCode::kInvalidArgument,
                     "Transformer models decode one hypothesis per batch row; num_hyps_per_beam "
                     "is " + std::to_string(hyps) + ", not 1; in package file "
                     "\"translation_model.pb\""});
  }
  hybrid::HybridModelParams no_beam = KnownTransformerParams();
  no_beam.mutable_decoder_params()->clear_beam_search_params();
  cases.push_back({"no beam parameters", no_beam, absl::StatusCode::kInvalidArgument,
                   "Transformer models decode one hypothesis per batch row; num_hyps_per_beam "
                   "is 0, not 1; in package file \"translation_model.pb\""});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    absl::StatusOr<FileHandleMap> files = hybrid::OpenModelFiles(package_, c.params);
    ASSERT_TRUE(files.ok()) << files.status();
    absl::StatusOr<std::unique_ptr<base::MTModel>> model = Model::Create(*files, c.params);
    EXPECT_EQ(model.status().code(), c.code);
    EXPECT_EQ(model.status().message(), c.message);
  }

  // Files missing from the caller's map.
  absl::StatusOr<FileHandleMap> files = hybrid::OpenModelFiles(package_, KnownTransformerParams());
  ASSERT_TRUE(files.ok()) << files.status();
  FileHandleMap without_step = *files;
  without_step.erase("step.tflite");
  EXPECT_EQ(Model::Create(without_step, KnownTransformerParams()).status().message(),
            "Could not find the uri of step.tflite");
  FileHandleMap without_encoder = *files;
  without_encoder.erase("encode.tflite");
  EXPECT_EQ(Model::Create(without_encoder, KnownTransformerParams()).status().message(),
            "Could not find uri corresponding to file encode.tflite");

  // The directory form fails with the storage layer's error for the path.
  hybrid::HybridModelParams missing = KnownTransformerParams();
  (*missing.mutable_model_files())["decode_step"] = "absent.tflite";
  absl::StatusOr<std::unique_ptr<base::MTModel>> model = Model::Create(package_, missing);
  EXPECT_EQ(model.status().code(), absl::StatusCode::kNotFound);
  EXPECT_THAT(model.status().message(), HasSubstr("absent.tflite"));
}

// The start and end ids answer to the output layer at creation, by the rule
// the embedded model asks; the layer's last piece is an id like any other.
TEST_F(TransformerModelTest, IdsOutsideTheOutputLayerFailCreation) {
  using vantor::device::ops::BeamSearchParams;
  const struct {
    const char* name;
    std::function<void(BeamSearchParams&)> edit;
    // Empty: the model is created.
    std::string message;
  } kCases[] = {
      {"known ids", [](BeamSearchParams&) {}, ""},
      {"end id 100000", [](BeamSearchParams& b) { b.set_eos_id(100000); },
       "The beam search's eos_id 100000 is outside the output layer's 4 target pieces; in "
       "package file \"translation_model.pb\""},
      {"start id 100000", [](BeamSearchParams& b) { b.set_start_id(100000); },
       "The beam search's start_id 100000 is outside the output layer's 4 target pieces; in "
       "package file \"translation_model.pb\""},
      {"start id one past", [](BeamSearchParams& b) { b.set_start_id(kKnownVocab); },
       "The beam search's start_id 4 is outside the output layer's 4 target pieces; in package "
       "file \"translation_model.pb\""},
      {"second end id one past", [](BeamSearchParams& b) { b.set_secondary_eos_id(kKnownVocab); },
       "The beam search's secondary_eos_id 4 is outside the output layer's 4 target pieces; in "
       "package file \"translation_model.pb\""},
      {"second end id the last piece",
       [](BeamSearchParams& b) { b.set_secondary_eos_id(kKnownVocab - 1); }, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    hybrid::HybridModelParams params = KnownTransformerParams();
    c.edit(*params.mutable_decoder_params()->mutable_beam_search_params());
    absl::StatusOr<std::unique_ptr<base::MTModel>> model = Model::Create(package_, params);
    if (c.message.empty()) {
      ASSERT_TRUE(model.ok()) << model.status();
      EXPECT_EQ((*model)->OutputVocabularySize(), kKnownVocab);
      EXPECT_EQ((*model)->InputVocabularySize(), kKnownVocab);
    } else {
      EXPECT_EQ(model.status().code(), absl::StatusCode::kInvalidArgument);
      EXPECT_EQ(model.status().message(), c.message);
    }
  }
}

TEST_F(TransformerModelTest, RefusesUnsupportedAndTimeMajorBatchesAndStaysUsable) {
  hybrid::HybridModelParams params = KnownTransformerParams();
  for (int size : {4, 1, 2}) params.mutable_inference_params()->add_batch_sizes(size);
  absl::StatusOr<std::unique_ptr<base::MTModel>> created = Model::Create(package_, params);
  ASSERT_TRUE(created.ok()) << created.status();
  auto& model = static_cast<Model&>(**created);
  hybrid::graph_model_testing::Results results;
  hybrid::graph_model_testing::ExpectRefusesUnsupportedAndTimeMajorBatches(model, "transformer",
                                                                           &results);

  absl::Status status = model.Run(KnownTransformerBatch(2), &results);
  ASSERT_TRUE(status.ok()) << status;
  ASSERT_THAT(results, SizeIs(2));
  ExpectKnownTransformerHypothesis(kKnownTransformerSearches[0], results[0]);
}

TEST_F(TransformerModelTest, WithoutTargetStepsEverySequenceGetsAnEmptyList) {
  hybrid::HybridModelParams zero = KnownTransformerParams();
  zero.mutable_decoder_params()->set_target_seq_len(0);
  hybrid::HybridModelParams unset = KnownTransformerParams();
  unset.mutable_decoder_params()->clear_target_seq_len_param();
  for (const hybrid::HybridModelParams& params : {zero, unset}) {
    absl::StatusOr<std::unique_ptr<base::MTModel>> model = Model::Create(package_, params);
    ASSERT_TRUE(model.ok()) << model.status();
    Batch batch(3, 4, false, false);
    ASSERT_TRUE(batch.AddSequence({"a"}, {0}));
    ASSERT_TRUE(batch.AddSequence({"b", "a"}, {1, 0}));
    TransformerResults results;
    absl::Status status = (*model)->Run(batch, &results);
    ASSERT_TRUE(status.ok()) << status;
    EXPECT_THAT(results, ::testing::ElementsAre(::testing::IsEmpty(), ::testing::IsEmpty()));
  }
}

TEST(TransformerModelGraphsTest, EncoderOutputsTheStepGraphLacksFailTheRun) {
  // Two encoder layers against a one-layer step graph: "cross_k_1" and
  // "cross_v_1" have nowhere to go.
  tolva_testing::ScratchDir dir;
  tolva_testing::TransformerWeights two_layers = KnownTransformerWeights();
  two_layers.dims.layers = 2;
  two_layers.layers.push_back(two_layers.layers[0]);
  const std::string package =
      WriteTransformerPackage(dir, two_layers, KnownTransformerWeights());
  absl::StatusOr<std::unique_ptr<base::MTModel>> model =
      Model::Create(package, KnownTransformerParams());
  ASSERT_TRUE(model.ok()) << model.status();
  TransformerResults results;
  absl::Status status = (*model)->Run(KnownTransformerBatch(2), &results);
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
  EXPECT_EQ(status.message(), "The encoder output cross_k_1 has no decode_step input of that name");
  EXPECT_THAT(results, ::testing::IsEmpty());
}

TEST(TransformerModelGraphsTest, CrossAttentionOfAnotherWidthFailsTheCopy) {
  tolva_testing::ScratchDir dir;
  const std::string package =
      WriteTransformerPackage(dir, tolva_testing::TransformerWeights::Random({4, 8, 1}, 3),
                              KnownTransformerWeights());
  absl::StatusOr<std::unique_ptr<base::MTModel>> model =
      Model::Create(package, KnownTransformerParams());
  ASSERT_TRUE(model.ok()) << model.status();
  TransformerResults results;
  absl::Status status = (*model)->Run(KnownTransformerBatch(2), &results);
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_THAT(status.message(), HasSubstr("The src and dest tensor have different dimensions.\n"
                                          "src_tensor dim: [2, 3, 8]\n"
                                          "dest_tensor dim: [2, 3, 12]"));
  EXPECT_THAT(results, ::testing::IsEmpty());
}

// Sources longer than the encoder's position table, or more target steps
// than the step graph's, would fail the graphs as they run: the parameters
// that allow them fail creation. Graphs without position tables take any
// length.
TEST(TransformerModelGraphsTest, LengthsPastThePositionTablesFailCreation) {
  constexpr int kPositions = 8;
  tolva_testing::ScratchDir dir;
  const tolva_testing::TransformerWeights positioned =
      tolva_testing::TransformerWeights::Random({16, 8, 1, kPositions}, 5);
  const std::string package = WriteTransformerPackage(dir, positioned, positioned);
  const std::string unpositioned = dir.Path("bag");
  dir.Write("bag/encode.tflite", tolva_testing::TransformerEncodeModel(KnownTransformerWeights()));
  dir.Write("bag/step.tflite", tolva_testing::TransformerDecodeStepModel(KnownTransformerWeights()));
  const struct {
    const char* name;
    std::string package;
    int max_sequence_length;
    std::vector<int> sequence_lengths;
    std::optional<int> target_seq_len;
    std::optional<int> ratio;
    // Empty: the model is created.
    std::string message;
  } kCases[] = {
      {"as many as the tables", package, kPositions, {}, kPositions, {}, ""},
      {"ratio within the tables", package, 4, {}, {}, 2, ""},
      {"no length bound", package, 0, {}, {}, 2, ""},
      {"source one past", package, kPositions + 1, {}, 1, {},
       "The model settings allow sources of 9 pieces, more than the 8 positions of the "
       "graph \"encode.tflite\"; in package file \"translation_model.pb\""},
      {"largest sequence length past", package, 2, {12, 4}, 1, {},
       "allow sources of 12 pieces, more than the 8 positions"},
      {"ratio past", package, 4, {}, {}, 3,
       "The model settings allow 12 decoder steps for sources of 4 pieces, more than the 8 "
       "positions of the graph \"step.tflite\"; in package file \"translation_model.pb\""},
      {"fixed steps past", package, 0, {}, kPositions + 1, {},
       "The model settings allow 9 decoder steps, more than the 8 positions of the graph "
       "\"step.tflite\""},
      {"no tables", unpositioned, 1000, {}, {}, 16, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    hybrid::HybridModelParams params = KnownTransformerParams();
    hybrid::InferenceParams& inference = *params.mutable_inference_params();
    inference.set_max_sequence_length(c.max_sequence_length);
    for (int length : c.sequence_lengths) inference.add_sequence_lengths(length);
    hybrid::DecoderParams& decoding = *params.mutable_decoder_params();
    decoding.clear_target_seq_len_param();
    if (c.target_seq_len.has_value()) decoding.set_target_seq_len(*c.target_seq_len);
    if (c.ratio.has_value()) decoding.set_target_seq_len_ratio(*c.ratio);
    absl::StatusOr<std::unique_ptr<base::MTModel>> model = Model::Create(c.package, params);
    if (c.message.empty()) {
      EXPECT_TRUE(model.ok()) << model.status();
    } else {
      EXPECT_EQ(model.status().code(), absl::StatusCode::kInvalidArgument);
      EXPECT_THAT(model.status().message(), HasSubstr(c.message));
    }
  }
}

// A step graph that cannot take one step of one row (here one whose
// embedding has no row at all) fails creation naming its file, not the
// first translation.
TEST(TransformerModelGraphsTest, AStepGraphThatCannotTakeAStepFailsCreation) {
  tolva_testing::ScratchDir dir;
  tolva_testing::TransformerWeights empty_embedding = KnownTransformerWeights();
  empty_embedding.target_embedding.clear();
  const std::string package =
      WriteTransformerPackage(dir, KnownTransformerWeights(), empty_embedding);
  absl::StatusOr<std::unique_ptr<base::MTModel>> model =
      Model::Create(package, KnownTransformerParams());
  EXPECT_EQ(model.status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(model.status().message(),
            "The step graph fails one step of one row over zeroed inputs; in package file "
            "\"step.tflite\"");
}

}  // namespace
}  // namespace translating::offline::translator::transformer
