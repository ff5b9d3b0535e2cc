// The embedded translation model from a package's spec and pipeline files,
// over the fr->en demo package: a switch byte (its value mod 8 below 5
// names the pipeline whose file the second field replaces, in the order
// encoder_embed_ids_0, encoder_swizzled_birnn_0, decoder_init_0,
// decoder_step_embed_ids_0, decoder_step_0), a field merged into the
// package's model spec, the pipeline field, then source ids (one byte each).
// Creation fails with a status or gives a model whose run fails with a
// status or gives one list per sequence with attention rows as long as the
// source. Sizes, beams and lengths are capped, so that a run stays short.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/match.h"
#include "tensorflow/lite/kernels/register.h"
#include "testing/packages/demo_package/demo_package.h"
#include "testing/fuzz/fuzz_support.h"
#include "vantor/device/inference/driver/tflite/tflite_driver.h"
#include "vantor/device/inference/scheduling/scheduler.h"
#include "vantor/device/mt/embedded/model.h"

namespace {

namespace vme = vantor::device::mt::embedded;

struct EmbeddedModelFuzzPackage {
  vme::TranslationModelSpec spec;
  vme::FileHandleMap files;
};

const EmbeddedModelFuzzPackage& GetEmbeddedModelFuzzPackage() {
  static const auto* package = [] {
    FUZZ_CHECK(vantor::device::inference::RegisterTfliteDriver(
                   std::make_shared<tflite::ops::builtin::BuiltinOpResolverWithXNNPACK>(false), 1)
                   .ok());
    auto* p = new EmbeddedModelFuzzPackage;
    absl::StatusOr<tolva_testing::ZipEntries> entries = tolva_testing::EnFrPackageEntries();
    FUZZ_CHECK(entries.ok()) << entries.status();
    const std::string dir = std::string(tolva_testing::kDemoFrEnModelDir) + "/";
    for (const tolva_testing::ZipEntry& entry : *entries) {
      if (!absl::StartsWith(entry.name, dir) || absl::EndsWith(entry.name, "/")) continue;
      const std::string name = entry.name.substr(dir.size());
      if (name == "translation_model.pb") {
        FUZZ_CHECK(p->spec.ParseFromString(entry.data));
      } else {
        p->files[name] = std::make_shared<vme::MemoryFileHandle>(entry.data);
      }
    }
    return p;
  }();
  return *package;
}

bool EmbeddedModelWithinCaps(const vme::TranslationModelSpec& spec) {
  const vme::TranslationModelParams& params = spec.model_params();
  const vantor::device::ops::BeamSearchParams& beam = params.beam_search_params();
  return params.max_sequence_length() <= 64 && params.max_batch_size() <= 4 &&
         params.encoder_params().top_layer() <= 8 &&
         params.decoder_params().target_seq_len_ratio() <= 4 && beam.batch_size() <= 4 &&
         beam.num_hyps_per_beam() <= 4;
}

}  // namespace

TOLVA_FUZZ_TARGET(embedded_model_fuzzer) {
  tolva_fuzz::QuietLogs();
  const EmbeddedModelFuzzPackage& package = GetEmbeddedModelFuzzPackage();
  tolva_fuzz::FuzzInput in(data, size);
  const uint8_t mode = in.Byte();
  const std::string spec_field = in.Field();
  const std::string pipeline = in.Field();
  const absl::string_view ids = in.Rest();

  vme::TranslationModelSpec spec = package.spec;
  vme::TranslationModelSpec extra;
  if (!extra.ParseFromString(spec_field)) return 0;
  spec.MergeFrom(extra);
  if (!spec.has_model_params() || !EmbeddedModelWithinCaps(spec)) return 0;
  vme::FileHandleMap files = package.files;
  if (mode % 8 < 5) {
    files[package.spec.pipeline_refs(mode % 8).path()] =
        std::make_shared<vme::MemoryFileHandle>(pipeline);
  }
  auto model = vme::Model::Create(std::make_shared<vantor::device::inference::Scheduler>(), spec,
                                  files);
  if (!model.ok()) return 0;

  const vme::TranslationModelParams& params = spec.model_params();
  auto batch = vme::Batch::Create(params.max_sequence_length(), params.max_batch_size(),
                                  !params.keep_source_order(), /*time_major=*/true);
  if (!batch.ok()) return 0;
  std::vector<int> source;
  for (char c : ids) source.push_back(static_cast<uint8_t>(c) % 64);
  if (!source.empty()) batch->AddSequence(std::vector<std::string>(source.size(), "w"), source);

  std::vector<std::vector<vme::DecodedSequence>> results;
  if (!(*model)->Run(*batch, &results).ok()) {
    FUZZ_CHECK(results.empty()) << "a failed run left results";
    return 0;
  }
  FUZZ_CHECK(results.size() == static_cast<size_t>(batch->num_sequences()));
  for (size_t j = 0; j < results.size(); ++j) {
    for (const vme::DecodedSequence& hypothesis : results[j]) {
      FUZZ_CHECK(hypothesis.atten_probs.size() == hypothesis.ids.size());
      for (const std::vector<float>& row : hypothesis.atten_probs) {
        FUZZ_CHECK(row.size() == static_cast<size_t>(batch->sequence_lengths()[j]));
      }
    }
  }
  return 0;
}
