// The checks model settings ("translation_model.pb") pass before
// any model is built from them, whichever runner they name: what the
// settings alone decide, so that a package that could never
// translate fails its load; and the one rule for the beam search's ids,
// which every runner asks once it knows its output layer. Each failure
// names the package file the settings were read from.
//
//   RETURN_IF_ERROR(ValidateTranslationModelSpec(spec));
//   RETURN_IF_ERROR(CheckBeamSearchIds(spec.model_params().beam_search_params(), vocabulary));
#ifndef TOLVA_VANTOR_DEVICE_MT_EMBEDDED_TRANSLATION_MODEL_SPEC_CHECK_H_
#define TOLVA_VANTOR_DEVICE_MT_EMBEDDED_TRANSLATION_MODEL_SPEC_CHECK_H_

#include <cstdint>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "vantor/device/mt/embedded/translation_model_spec.pb.h"
#include "vantor/device/ops/beam_search_params.pb.h"

namespace vantor {
namespace device {
namespace mt {
namespace embedded {

// The package file that holds the model settings.
inline constexpr char kTranslationModelSpecFile[] = "translation_model.pb";

// Decoder steps per source piece; real models take two or three.
inline constexpr int32_t kMaxTargetSeqLenRatio = 16;
// Decoder steps of a fixed target length.
inline constexpr int32_t kMaxTargetSeqLen = 4096;
// The shortest source a model may take: a word, its mark and the end piece.
inline constexpr int32_t kMinSequenceLength = 3;

// INVALID_ARGUMENT naming the first field out of its range: a target
// length ratio outside [1, kMaxTargetSeqLenRatio], a fixed target length
// outside [1, kMaxTargetSeqLen] or neither given, a longest source shorter
// than kMinSequenceLength, a negative start or end id, a beam-search float
// that is not finite, an eos_margin of 0 or less (nothing would end).
absl::Status ValidateTranslationModelSpec(const TranslationModelSpec& spec);

// OK when the beam search's start_id and eos_id, and its secondary_eos_id
// unless negative (no second end), are ids of an output layer that scores
// `vocabulary` target pieces; otherwise INVALID_ARGUMENT naming the first
// that is not. An end id outside the layer is never chosen, so no
// hypothesis would ever end.
absl::Status CheckBeamSearchIds(const ops::BeamSearchParams& beam, int64_t vocabulary);

// OK when the target vocabulary has no end piece (`end_id` negative) or
// the beam search's eos_id is it; otherwise INVALID_ARGUMENT naming the
// piece `eos_id` names instead, `eos_piece`. A search that ends on an
// ordinary word piece ends no sentence where it should.
absl::Status CheckBeamSearchEnd(const ops::BeamSearchParams& beam, int32_t end_id,
                                absl::string_view eos_piece);

}  // namespace embedded
}  // namespace mt
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_MT_EMBEDDED_TRANSLATION_MODEL_SPEC_CHECK_H_
