#include "vantor/device/mt/embedded/translation_model_spec_check.h"

#include "file/package_dir.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"

namespace vantor {
namespace device {
namespace mt {
namespace embedded {
namespace {

absl::Status CheckRange(const char* field, int64_t value, int64_t low, int64_t high) {
  if (value >= low && value <= high) return absl::OkStatus();
  return util::InvalidArgumentErrorBuilder() << "The model settings' " << field << " "
                                             << value << " is outside [" << low << ", " << high
                                             << "]";
}

absl::Status CheckBeamSearch(const char* runner, const ops::BeamSearchParams& beam) {
  if (beam.start_id() < 0 || beam.eos_id() < 0) {
    return util::InvalidArgumentErrorBuilder()
           << "The model settings' " << runner << " beam search has start_id "
           << beam.start_id() << " and eos_id " << beam.eos_id() << "; ids are never negative";
  }
  return absl::OkStatus();
}

absl::Status ValidateFields(const TranslationModelSpec& spec) {
  if (spec.has_model_params()) {
    const TranslationModelParams& params = spec.model_params();
    RETURN_IF_ERROR(CheckRange("target_seq_len_ratio",
                               params.decoder_params().target_seq_len_ratio(), 0,
                               kMaxTargetSeqLenRatio));
    RETURN_IF_ERROR(CheckBeamSearch("embedded", params.beam_search_params()));
  }
  if (spec.has_hybrid_model_params()) {
    const translating::offline::translator::hybrid::DecoderParams& decoder =
        spec.hybrid_model_params().decoder_params();
    RETURN_IF_ERROR(CheckRange("target_seq_len_ratio", decoder.target_seq_len_ratio(), 0,
                               kMaxTargetSeqLenRatio));
    RETURN_IF_ERROR(CheckRange("target_seq_len", decoder.target_seq_len(), 0, kMaxTargetSeqLen));
    RETURN_IF_ERROR(CheckBeamSearch("hybrid", decoder.beam_search_params()));
  }
  return absl::OkStatus();
}

}  // namespace

absl::Status ValidateTranslationModelSpec(const TranslationModelSpec& spec) {
  return file::AnnotatePackageFile(ValidateFields(spec), kTranslationModelSpecFile);
}

absl::Status CheckBeamSearchIds(const ops::BeamSearchParams& beam, int64_t vocabulary) {
  const struct {
    const char* name;
    int32_t id;
    bool may_be_unset;
  } kIds[] = {{"start_id", beam.start_id(), false},
              {"eos_id", beam.eos_id(), false},
              {"secondary_eos_id", beam.secondary_eos_id(), true}};
  for (const auto& id : kIds) {
    if (id.may_be_unset && id.id < 0) continue;
    if (id.id < 0 || id.id >= vocabulary) {
      return file::AnnotatePackageFile(util::InvalidArgumentErrorBuilder()
                                           << "The beam search's " << id.name << " " << id.id
                                           << " is outside the output layer's " << vocabulary
                                           << " target pieces",
                                       kTranslationModelSpecFile);
    }
  }
  return absl::OkStatus();
}

}  // namespace embedded
}  // namespace mt
}  // namespace device
}  // namespace vantor
