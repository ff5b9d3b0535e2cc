/*
 * Decides from the model settings alone whether a package could translate at all, and turns the
 * first bad value into an INVALID_ARGUMENT that names the settings' file. ValidateFields picks the
 * embedded or the hybrid branch by the model the settings hold and runs the small range checks in
 * turn, returning at the first failure. CheckBeamSearchIds and CheckBeamSearchEnd need facts from
 * outside the settings, the size of the output layer and the vocabulary's end piece, so they are
 * separate calls. Nothing here keeps state.
 */
#include "vantor/device/mt/embedded/translation_model_spec_check.h"

#include <algorithm>
#include <cmath>

#include "file/package_dir.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"

namespace vantor {
namespace device {
namespace mt {
namespace embedded {
namespace {

// Both bounds are allowed values: with [1, 16], 16 passes and 17 is refused. Values are widened to
// int64_t, so an int32 field at its extreme is compared and printed exactly.
absl::Status CheckRange(const char* field, int64_t value, int64_t low, int64_t high) {
  if (value >= low && value <= high) return absl::OkStatus();
  return util::InvalidArgumentErrorBuilder() << "The model settings' " << field << " "
                                             << value << " is outside [" << low << ", " << high
                                             << "]";
}

// `runner` only tells the two kinds of model apart in the message. The order matters for what is
// reported: ids first, then finiteness, then the sign of eos_margin, so a NaN margin is reported
// as not finite.
absl::Status CheckBeamSearch(const char* runner, const ops::BeamSearchParams& beam) {
  if (beam.start_id() < 0 || beam.eos_id() < 0) {
    return util::InvalidArgumentErrorBuilder()
           << "The model settings' " << runner << " beam search has start_id "
           << beam.start_id() << " and eos_id " << beam.eos_id() << "; ids are never negative";
  }
  // A NaN score breaks the order the search ranks by, and an infinite one
  // ranks every hypothesis alike.
  const struct {
    const char* name;
    float value;
  } kFloats[] = {{"termination_margin", beam.termination_margin()},
                 {"lm_weight", beam.lm_weight()},
                 {"eos_margin", beam.eos_margin()},
                 {"coverage_weight", beam.coverage_weight()},
                 {"length_penalty_exponent", beam.length_penalty_exponent()}};
  for (const auto& field : kFloats) {
    // The table's order decides which field is named when several are not finite;
    // termination_margin comes first.
    if (std::isfinite(field.value)) continue;
    return util::InvalidArgumentErrorBuilder()
           << "The model settings' " << runner << " beam search has " << field.name << " "
           << field.value << "; it must be a finite number";
  }
  // An end candidate ends its hypothesis only when it scores above the
  // best candidate minus the margin: with none, nothing ever ends.
  if (!(beam.eos_margin() > 0)) {
    // An unset eos_margin reads as 0 and ends up here too, so a package has to set it explicitly.
    return util::InvalidArgumentErrorBuilder()
           << "The model settings' " << runner << " beam search has eos_margin "
           << beam.eos_margin() << "; with a margin of 0 or less no hypothesis ends";
  }
  return absl::OkStatus();
}

// `longest` is the greatest source length the model offers, not each one: shorter ones may sit
// beside it as long as one reaches kMinSequenceLength.
absl::Status CheckSourceLength(const char* field, int64_t longest) {
  if (longest >= kMinSequenceLength) return absl::OkStatus();
  return util::InvalidArgumentErrorBuilder()
         << "The model settings' " << field << " " << longest
         << " is a source sequence length too short for a word, its mark and the end piece ("
         << kMinSequenceLength << " pieces)";
}

// The two models are members of one oneof, so at most one branch runs. Settings that hold neither
// model pass, since there is no field to judge.
absl::Status ValidateFields(const TranslationModelSpec& spec) {
  if (spec.has_model_params()) {
    const TranslationModelParams& params = spec.model_params();
    RETURN_IF_ERROR(CheckRange("target_seq_len_ratio",
                               params.decoder_params().target_seq_len_ratio(), 1,
                               kMaxTargetSeqLenRatio));
    RETURN_IF_ERROR(CheckSourceLength("max_sequence_length", params.max_sequence_length()));
    RETURN_IF_ERROR(CheckBeamSearch("embedded", params.beam_search_params()));
  }
  if (spec.has_hybrid_model_params()) {
    const translating::offline::translator::hybrid::DecoderParams& decoder =
        spec.hybrid_model_params().decoder_params();
    using DecoderParams = translating::offline::translator::hybrid::DecoderParams;
    // The hybrid target length is itself a oneof, so the case, not the value, tells which limit
    // applies: 100 is refused as a ratio but accepted as a fixed length.
    switch (decoder.target_seq_len_param_case()) {
      case DecoderParams::kTargetSeqLenRatio:
        RETURN_IF_ERROR(CheckRange("target_seq_len_ratio", decoder.target_seq_len_ratio(), 1,
                                   kMaxTargetSeqLenRatio));
        break;
      case DecoderParams::kTargetSeqLen:
        RETURN_IF_ERROR(
            CheckRange("target_seq_len", decoder.target_seq_len(), 1, kMaxTargetSeqLen));
        break;
      case DecoderParams::TARGET_SEQ_LEN_PARAM_NOT_SET:
        return util::InvalidArgumentErrorBuilder()
               << "The model settings give neither target_seq_len_ratio nor target_seq_len; "
                  "the decoder would take no step";
    }
    const auto& inference = spec.hybrid_model_params().inference_params();
    // When sequence_lengths has entries, max_sequence_length is not looked at. The emptiness test
    // also guards max_element below, whose result could not be dereferenced for an empty list.
    if (inference.sequence_lengths().empty()) {
      RETURN_IF_ERROR(CheckSourceLength("max_sequence_length", inference.max_sequence_length()));
    } else {
      // The list need not be sorted. {1, 8} passes because 8 is at least 3; {2, 1} is refused with
      // 2 as its longest.
      RETURN_IF_ERROR(CheckSourceLength(
          "longest of sequence_lengths",
          *std::max_element(inference.sequence_lengths().begin(),
                            inference.sequence_lengths().end())));
    }
    RETURN_IF_ERROR(CheckBeamSearch("hybrid", decoder.beam_search_params()));
  }
  return absl::OkStatus();
}

}  // namespace

absl::Status ValidateTranslationModelSpec(const TranslationModelSpec& spec) {
  return file::AnnotatePackageFile(ValidateFields(spec), kTranslationModelSpecFile);
}

// Valid ids run from 0 to vocabulary - 1: for 40 pieces 39 passes and 40 does not. Negative start
// and end ids are refused here as well, so the rule holds without ValidateTranslationModelSpec
// having run first.
absl::Status CheckBeamSearchIds(const ops::BeamSearchParams& beam, int64_t vocabulary) {
  const struct {
    const char* name;
    int32_t id;
    bool may_be_unset;
  } kIds[] = {{"start_id", beam.start_id(), false},
              {"eos_id", beam.eos_id(), false},
              {"secondary_eos_id", beam.secondary_eos_id(), true}};
  for (const auto& id : kIds) {
    // Any negative secondary_eos_id means unset, not just -1; a non-negative one must pass the
    // same range check as the others.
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

absl::Status CheckBeamSearchEnd(const ops::BeamSearchParams& beam, int32_t end_id,
                                absl::string_view eos_piece) {
  // A negative end_id leaves nothing to compare with, so any eos_id is accepted. `eos_piece` is
  // used for the message alone and takes no part in the decision.
  if (end_id < 0 || beam.eos_id() == end_id) return absl::OkStatus();
  return file::AnnotatePackageFile(util::InvalidArgumentErrorBuilder()
                                       << "The beam search's eos_id " << beam.eos_id()
                                       << " names the target piece \"" << eos_piece
                                       << "\", not the target vocabulary's end piece " << end_id
                                       << "; no sentence would end",
                                   kTranslationModelSpecFile);
}

}  // namespace embedded
}  // namespace mt
}  // namespace device
}  // namespace vantor
