// A package's translation graphs and their parameters, made into the runner
// the parameters ask for (hybrid or transformer) and run on a batch. Input:
// fields holding the serialized parameters and up to three graphs (given to
// the parameters' distinct file names in name order), then the batch as
// "tok tok\tid id" lines. Creating and running give results or an error;
// neither reads nor writes outside a tensor. Search lengths, beams and sizes
// are capped, so that a run stays short: long searches are the model's
// right, not a fault.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "testing/fuzz/fuzz_support.h"
#include "translating/offline/translator/base/mt_model.h"
#include "translating/offline/translator/hybrid/fuzz/cap_runner_params.h"
#include "translating/offline/translator/hybrid/model.h"
#include "translating/offline/translator/transformer/model.h"
#include "vantor/device/mt/embedded/batch.h"
#include "vantor/device/mt/embedded/decoded_sequence.h"
#include "vantor/device/mt/embedded/file_handle.h"
#include "vantor/device/mt/embedded/hybrid_model_params.pb.h"

namespace {

namespace hybrid = translating::offline::translator::hybrid;
using vantor::device::mt::embedded::Batch;
using vantor::device::mt::embedded::DecodedSequence;
using vantor::device::mt::embedded::MemoryFileHandle;

}  // namespace

TOLVA_FUZZ_TARGET(translation_runner_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  hybrid::HybridModelParams params;
  if (!params.ParseFromString(in.Field())) return 0;
  tolva_fuzz::CapRunnerParams(&params);
  std::set<std::string> names;
  for (const auto& [signature, name] : params.model_files()) names.insert(name);
  vantor::device::mt::embedded::FileHandleMap files;
  for (const std::string& name : names) {
    if (files.size() == 3) break;
    files[name] = std::make_shared<const MemoryFileHandle>(in.Field());
  }

  absl::StatusOr<std::unique_ptr<translating::offline::translator::base::MTModel>> runner =
      params.is_transformer_model()
          ? translating::offline::translator::transformer::Model::Create(files, params)
          : hybrid::Model::Create(files, params);
  if (!runner.ok()) return 0;
  FUZZ_CHECK(*runner != nullptr);
  // Runners take batch-major batches.
  absl::StatusOr<Batch> batch = Batch::Create(4, 2, /*reverse=*/false, /*time_major=*/false);
  FUZZ_CHECK(batch.ok()) << batch.status();
  (void)batch->AddSequencesFromText(in.Rest());
  std::vector<std::vector<DecodedSequence>> results;
  if ((*runner)->Run(*batch, &results).ok()) {
    FUZZ_CHECK(results.size() <= static_cast<size_t>(batch->batch_size_ub()));
  }
  return 0;
}
