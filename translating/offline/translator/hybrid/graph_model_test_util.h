// What the tests of the two TensorFlow Lite runners share: the vocabulary of
// their hand-made graphs, and the check of what every GraphModel does with
// batches whatever its graphs.
#ifndef TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_HYBRID_GRAPH_MODEL_TEST_UTIL_H_
#define TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_HYBRID_GRAPH_MODEL_TEST_UTIL_H_

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "translating/offline/translator/base/mt_model.h"
#include "translating/offline/translator/hybrid/model_files.h"
#include "vantor/device/mt/embedded/batch.h"
#include "vantor/device/mt/embedded/decoded_sequence.h"
#include "vantor/device/mt/embedded/file_handle.h"
#include "vantor/device/mt/embedded/hybrid_model_params.pb.h"

namespace translating::offline::translator::hybrid::graph_model_testing {

using Results = std::vector<std::vector<vantor::device::mt::embedded::DecodedSequence>>;

// Tokens 0 and 1 are words, 2 starts and 3 ends a sentence; the graphs are
// kKnownWidth wide.
constexpr int kKnownVocab = 4;
constexpr int kKnownWidth = 12;
constexpr int kKnownStartId = 2;
constexpr int kKnownEosId = 3;

// At most 8 target steps searched with `num_hyps_per_beam` hypotheses, an
// end within 1.0 of the best candidate ending a hypothesis, and no length or
// coverage normalisation.
inline void SetKnownSearch(int num_hyps_per_beam, DecoderParams* decoder) {
  decoder->set_target_seq_len(8);
  vantor::device::ops::BeamSearchParams& beam = *decoder->mutable_beam_search_params();
  beam.set_num_hyps_per_beam(num_hyps_per_beam);
  beam.set_start_id(kKnownStartId);
  beam.set_eos_id(kKnownEosId);
  beam.set_secondary_eos_id(-1);
  beam.set_eos_margin(1.0f);
  beam.set_coverage_weight(0.0f);
  beam.set_length_penalty_exponent(0.0f);
}

// A batch-major batch of `batch_size` slots holding the sources of the
// first `batch_size` searches (each with a `source` of token ids), every
// token spelt "w".
template <typename Search, size_t N>
vantor::device::mt::embedded::Batch KnownBatch(const Search (&searches)[N], int batch_size) {
  vantor::device::mt::embedded::Batch batch(3, batch_size, /*reverse=*/false,
                                            /*time_major=*/false);
  for (const Search& search : searches) {
    if (batch.num_sequences() == batch_size) break;
    EXPECT_TRUE(
        batch.AddSequence(std::vector<std::string>(search.source.size(), "w"), search.source));
  }
  return batch;
}

// Model::Create over files opened from the package directory `package` and
// dropped before it returns, so that the runner must keep its own references.
template <typename Model>
absl::StatusOr<std::unique_ptr<base::MTModel>> CreateFromDroppedFiles(
    const std::string& package, const HybridModelParams& params) {
  absl::StatusOr<vantor::device::mt::embedded::FileHandleMap> files =
      OpenModelFiles(package, params);
  if (!files.ok()) return files.status();
  return Model::Create(*files, params);
}

// `model` was made for batch sizes {1, 2, 4} and any sequence length: it
// says so, refuses a batch of 3 naming both bounds and a time-major batch
// for `kind` models, and appends nothing for either.
template <typename Model>
void ExpectRefusesUnsupportedAndTimeMajorBatches(Model& model, const std::string& kind,
                                                 Results* results) {
  EXPECT_TRUE(model.IsSupportedBatchAndSeqLen(2, 17));
  EXPECT_FALSE(model.IsSupportedBatchAndSeqLen(3, 17));

  vantor::device::mt::embedded::Batch three(4, 3, false, false);
  ASSERT_TRUE(three.AddSequence({"a"}, {0}));
  absl::Status status = model.Run(three, results);
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
  EXPECT_THAT(
      status.message(),
      ::testing::HasSubstr("IsSupportedBatchAndSeqLen(batch_size, sequence_length) Batch size of 3 "
                           "and sequence length of 4is not supported by this model."));

  vantor::device::mt::embedded::Batch time_major(4, 2, false, /*time_major=*/true);
  ASSERT_TRUE(time_major.AddSequence({"a"}, {0}));
  status = model.Run(time_major, results);
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
  EXPECT_EQ(status.message(), "The batches should be batch major for " + kind + " models");
  EXPECT_THAT(*results, ::testing::IsEmpty());
}

}  // namespace translating::offline::translator::hybrid::graph_model_testing

#endif  // TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_HYBRID_GRAPH_MODEL_TEST_UTIL_H_
