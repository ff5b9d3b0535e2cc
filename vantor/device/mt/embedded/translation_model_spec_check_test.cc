/*
 * Drives the three settings checks through tables of cases. The validation table starts each case
 * from a sound embedded, hybrid or empty spec, applies one edit and expects either OK or a given
 * piece of the error text; the other two tables fill a beam-search message directly. All three end
 * in ExpectRefusalOrOk, so a case with an empty message asserts success. Because an edit changes
 * only what its case is about, a refusal can be traced to that change.
 */
#include "vantor/device/mt/embedded/translation_model_spec_check.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace vantor {
namespace device {
namespace mt {
namespace embedded {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;

// The extremes of int32 catch a check that would overflow or wrap while it compares or prints the
// value.
constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();

// Sound embedded and sound hybrid model settings, as packages hold them.
TranslationModelSpec Embedded() {
  // Sets just what validation requires of an embedded model, so clearing one of these fields is
  // enough to make a refusal case. Fields left out, such as lm_weight, rely on their defaults
  // being finite.
  TranslationModelSpec spec;
  spec.mutable_model_params()->mutable_decoder_params()->set_target_seq_len_ratio(2);
  spec.mutable_model_params()->set_max_sequence_length(32);
  ops::BeamSearchParams& beam = *spec.mutable_model_params()->mutable_beam_search_params();
  beam.set_start_id(1);
  beam.set_eos_id(2);
  // The secondary id is not looked at by ValidateTranslationModelSpec; -1 is the unset form that
  // CheckBeamSearchIds accepts.
  beam.set_secondary_eos_id(-1);
  // Has to be set: left alone it reads as 0 and the spec would be refused.
  beam.set_eos_margin(1.0f);
  return spec;
}

TranslationModelSpec Hybrid() {
  TranslationModelSpec spec;
  // Setting a field through the mutable accessors also selects the hybrid member of the model
  // oneof, which is what sends validation down its hybrid branch.
  auto& decoder = *spec.mutable_hybrid_model_params()->mutable_decoder_params();
  decoder.set_target_seq_len_ratio(2);
  decoder.mutable_beam_search_params()->set_start_id(1);
  decoder.mutable_beam_search_params()->set_eos_id(2);
  decoder.mutable_beam_search_params()->set_eos_margin(1.0f);
  spec.mutable_hybrid_model_params()->mutable_inference_params()->set_max_sequence_length(32);
  return spec;
}

// These helpers return pointers into the spec they are given, so an edit through them changes the
// case's own copy. Use the helper that matches the base: calling an embedded one on a hybrid spec
// would switch the oneof and drop the hybrid settings.
auto* EmbeddedDecoder(TranslationModelSpec& s) {
  return s.mutable_model_params()->mutable_decoder_params();
}
auto* EmbeddedBeam(TranslationModelSpec& s) {
  return s.mutable_model_params()->mutable_beam_search_params();
}
auto* HybridDecoder(TranslationModelSpec& s) {
  return s.mutable_hybrid_model_params()->mutable_decoder_params();
}
auto* HybridBeam(TranslationModelSpec& s) { return HybridDecoder(s)->mutable_beam_search_params(); }
auto* HybridInference(TranslationModelSpec& s) {
  return s.mutable_hybrid_model_params()->mutable_inference_params();
}

// NaN fails every ordered comparison and infinity passes some of them, so both are needed to show
// that the finiteness check does not lean on a plain range test.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// OK for an empty `message`; otherwise a refusal saying it and naming the
// settings' file.
void ExpectRefusalOrOk(const absl::Status& status, const std::string& message) {
  // Prints the status on failure, because an unexpected refusal is explained by its own message.
  if (message.empty()) {
    EXPECT_TRUE(status.ok()) << status;
    return;
  }
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  // The expected text is a fragment, so a case can pin just the field and value it cares about,
  // while the check below still demands the file name at the very end.
  EXPECT_THAT(status.message(), HasSubstr(message));
  EXPECT_THAT(std::string(status.message()),
              EndsWith("; in package file \"translation_model.pb\""));
}

// One row of the validation table: a starting spec, one change to it and the expected outcome.
struct Case {
  const char* name;
  // A plain function pointer is enough, since the bases capture nothing; a captureless lambda
  // converts to it too, as the "neither model" case shows.
  TranslationModelSpec (*base)();
  // Runs on a freshly built spec, so edits cannot leak from one case into the next.
  std::function<void(TranslationModelSpec&)> edit;
  // Empty: the model settings file is sound.
  std::string message;
};

// The cases sit at the edges of each range: 16 passes and 17 fails for the ratio, 0 and -1 fail
// below it, and 3 passes where 2 fails for the source length. Embedded and hybrid rows are both
// present because each model has its own branch in the validation.
TEST(TranslationModelSpecCheckTest, RefusesFieldsNoModelCouldTranslateWith) {
  const Case kCases[] = {
      {"sound embedded", Embedded, [](TranslationModelSpec&) {}, ""},
      {"sound hybrid", Hybrid, [](TranslationModelSpec&) {}, ""},
      {"neither model", [] { return TranslationModelSpec(); }, [](TranslationModelSpec&) {}, ""},
      {"largest ratio", Embedded,
       [](TranslationModelSpec& s) { EmbeddedDecoder(s)->set_target_seq_len_ratio(16); }, ""},
      {"embedded ratio 2^31-1", Embedded,
       [](TranslationModelSpec& s) { EmbeddedDecoder(s)->set_target_seq_len_ratio(kInt32Max); },
       "target_seq_len_ratio 2147483647 is outside [1, 16]"},
      {"embedded ratio one past", Embedded,
       [](TranslationModelSpec& s) { EmbeddedDecoder(s)->set_target_seq_len_ratio(17); },
       "target_seq_len_ratio 17 is outside [1, 16]"},
      {"embedded negative ratio", Embedded,
       [](TranslationModelSpec& s) { EmbeddedDecoder(s)->set_target_seq_len_ratio(-1); },
       "target_seq_len_ratio -1 is outside [1, 16]"},
      {"embedded negative start id", Embedded,
       [](TranslationModelSpec& s) { EmbeddedBeam(s)->set_start_id(-7); },
       "embedded beam search has start_id -7 and eos_id 2"},
      {"embedded smallest eos id", Embedded,
       [](TranslationModelSpec& s) { EmbeddedBeam(s)->set_eos_id(kInt32Min); },
       "eos_id -2147483648; ids are never negative"},
      {"hybrid ratio 2^31-1", Hybrid,
       [](TranslationModelSpec& s) { HybridDecoder(s)->set_target_seq_len_ratio(kInt32Max); },
       "target_seq_len_ratio 2147483647 is outside [1, 16]"},
      {"hybrid fixed length 2^31-1", Hybrid,
       [](TranslationModelSpec& s) { HybridDecoder(s)->set_target_seq_len(kInt32Max); },
       "target_seq_len 2147483647 is outside [1, 4096]"},
      {"hybrid negative fixed length", Hybrid,
       [](TranslationModelSpec& s) { HybridDecoder(s)->set_target_seq_len(-5); },
       "target_seq_len -5 is outside [1, 4096]"},
      {"hybrid negative start id", Hybrid,
       [](TranslationModelSpec& s) {
         // eos_id stays at the base's 2, so the refusal comes from the start id alone.
         HybridDecoder(s)->mutable_beam_search_params()->set_start_id(-1);
       },
       "hybrid beam search has start_id -1"},
      // Settings with which no hypothesis ends, or a search has no step.
      {"embedded ratio 0", Embedded,
       [](TranslationModelSpec& s) { EmbeddedDecoder(s)->set_target_seq_len_ratio(0); },
       "target_seq_len_ratio 0 is outside [1, 16]"},
      {"hybrid ratio 0", Hybrid,
       [](TranslationModelSpec& s) { HybridDecoder(s)->set_target_seq_len_ratio(0); },
       "target_seq_len_ratio 0 is outside [1, 16]"},
      {"hybrid fixed length 0", Hybrid,
       [](TranslationModelSpec& s) { HybridDecoder(s)->set_target_seq_len(0); },
       "target_seq_len 0 is outside [1, 4096]"},
      {"hybrid without a target length", Hybrid,
       [](TranslationModelSpec& s) { HybridDecoder(s)->clear_target_seq_len_param(); },
       "neither target_seq_len_ratio nor target_seq_len"},
      {"embedded eos_margin 0", Embedded,
       [](TranslationModelSpec& s) { EmbeddedBeam(s)->set_eos_margin(0); },
       "embedded beam search has eos_margin 0; with a margin of 0 or less no hypothesis ends"},
      {"embedded eos_margin unset", Embedded,
       [](TranslationModelSpec& s) { EmbeddedBeam(s)->clear_eos_margin(); },
       "eos_margin 0; with a margin of 0 or less"},
      {"hybrid eos_margin -1", Hybrid,
       [](TranslationModelSpec& s) { HybridBeam(s)->set_eos_margin(-1); },
       "hybrid beam search has eos_margin -1; with a margin of 0 or less"},
      {"smallest eos_margin", Hybrid,
       [](TranslationModelSpec& s) {
         // The smallest positive float is still above 0, so it passes. This pins the rule as
         // strictly greater than 0 rather than greater than some small tolerance.
         HybridBeam(s)->set_eos_margin(std::numeric_limits<float>::denorm_min());
       },
       ""},
      // Every float of the search must be a number it can rank by.
      {"eos_margin NaN", Hybrid,
       [](TranslationModelSpec& s) { HybridBeam(s)->set_eos_margin(kNaN); },
       "hybrid beam search has eos_margin nan; it must be a finite number"},
      {"eos_margin +Inf", Embedded,
       [](TranslationModelSpec& s) { EmbeddedBeam(s)->set_eos_margin(kInf); },
       "eos_margin inf; it must be a finite number"},
      {"length_penalty_exponent NaN", Hybrid,
       [](TranslationModelSpec& s) { HybridBeam(s)->set_length_penalty_exponent(kNaN); },
       "length_penalty_exponent nan; it must be a finite number"},
      {"length_penalty_exponent -Inf", Embedded,
       [](TranslationModelSpec& s) { EmbeddedBeam(s)->set_length_penalty_exponent(-kInf); },
       "length_penalty_exponent -inf; it must be a finite number"},
      {"coverage_weight +Inf", Hybrid,
       [](TranslationModelSpec& s) { HybridBeam(s)->set_coverage_weight(kInf); },
       "coverage_weight inf; it must be a finite number"},
      {"coverage_weight NaN", Embedded,
       [](TranslationModelSpec& s) { EmbeddedBeam(s)->set_coverage_weight(kNaN); },
       "coverage_weight nan"},
      {"termination_margin NaN", Embedded,
       [](TranslationModelSpec& s) { EmbeddedBeam(s)->set_termination_margin(kNaN); },
       "termination_margin nan; it must be a finite number"},
      {"termination_margin -Inf", Hybrid,
       [](TranslationModelSpec& s) { HybridBeam(s)->set_termination_margin(-kInf); },
       "termination_margin -inf"},
      {"lm_weight +Inf", Hybrid,
       [](TranslationModelSpec& s) { HybridBeam(s)->set_lm_weight(kInf); },
       "lm_weight inf; it must be a finite number"},
      // The longest source must hold a word, its mark and the end piece.
      {"embedded max_sequence_length 2", Embedded,
       [](TranslationModelSpec& s) { s.mutable_model_params()->set_max_sequence_length(2); },
       "max_sequence_length 2 is a source sequence length too short for a word, its mark and "
       "the end piece (3 pieces)"},
      {"embedded max_sequence_length unset", Embedded,
       [](TranslationModelSpec& s) { s.mutable_model_params()->clear_max_sequence_length(); },
       "max_sequence_length 0 is a source sequence length too short"},
      {"embedded shortest max_sequence_length", Embedded,
       [](TranslationModelSpec& s) { s.mutable_model_params()->set_max_sequence_length(3); }, ""},
      {"hybrid max_sequence_length 2", Hybrid,
       [](TranslationModelSpec& s) { HybridInference(s)->set_max_sequence_length(2); },
       "max_sequence_length 2 is a source sequence length too short"},
      {"hybrid sequence lengths up to 2", Hybrid,
       [](TranslationModelSpec& s) {
         // max_sequence_length is still 32 from the base. The refusal therefore shows that a
         // non-empty sequence_lengths takes its place, and the message reports 2, the longest of
         // {2, 1}.
         HybridInference(s)->add_sequence_lengths(2);
         HybridInference(s)->add_sequence_lengths(1);
       },
       "longest of sequence_lengths 2 is a source sequence length too short"},
      {"hybrid sequence lengths up to 8", Hybrid,
       [](TranslationModelSpec& s) {
         // The reverse of the case above: max_sequence_length 0 would be refused by itself, but
         // the list is what counts and its longest entry, 8, is enough. The 1 beside it does no
         // harm.
         HybridInference(s)->set_max_sequence_length(0);
         HybridInference(s)->add_sequence_lengths(1);
         HybridInference(s)->add_sequence_lengths(8);
       },
       ""},
  };
  for (const Case& c : kCases) {
    // Names the case in the output of a failure, which otherwise would point at the shared helper
    // for each row.
    SCOPED_TRACE(c.name);
    TranslationModelSpec spec = c.base();
    c.edit(spec);
    ExpectRefusalOrOk(ValidateTranslationModelSpec(spec), c.message);
  }
}

// Both runner kinds ask one rule of their output layer: start and end ids
// are pieces it scores, and the second end too unless it is unset.
TEST(TranslationModelSpecCheckTest, BeamSearchIdsArePiecesOfTheOutputLayer) {
  // The rows probe both ends of an output layer of 40 pieces: ids 0 and 39 are accepted, 40 and -1
  // are not. For the secondary id a negative value means unset, so even the smallest int32 is
  // accepted there, while the same value as eos_id is refused.
  const struct {
    int32_t start_id;
    int32_t eos_id;
    int32_t secondary_eos_id;
    // Empty: the ids are sound for an output layer of 40 pieces.
    std::string message;
  } kCases[] = {
      {1, 2, -1, ""},
      {0, 39, 39, ""},
      {1, 2, kInt32Min, ""},
      {1, 100000, -1, "The beam search's eos_id 100000 is outside the output layer's 40 target pieces"},
      {100000, 2, -1, "The beam search's start_id 100000 is outside the output layer's 40 target"},
      {40, 2, -1, "start_id 40 is outside"},
      {1, 2, 40, "secondary_eos_id 40 is outside"},
      {-1, 2, -1, "start_id -1 is outside"},
      {1, kInt32Min, -1, "eos_id -2147483648 is outside"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.message);
    ops::BeamSearchParams beam;
    beam.set_start_id(c.start_id);
    beam.set_eos_id(c.eos_id);
    beam.set_secondary_eos_id(c.secondary_eos_id);
    // 40 is the vocabulary size that the expected messages above spell out; change them together.
    ExpectRefusalOrOk(CheckBeamSearchIds(beam, 40), c.message);
  }
}

// A search ends on the target vocabulary's end piece, never on a word.
TEST(TranslationModelSpecCheckTest, BeamSearchEndsOnTheVocabularysEndPiece) {
  // eos_id is compared with end_id, and `piece` is what eos_id names, passed in for the message.
  // The row with end_id -1 stands for a vocabulary without an end piece, where eos_id 5 is
  // accepted although nothing confirms it.
  const struct {
    int32_t eos_id;
    int32_t end_id;
    std::string piece;
    // Empty: the end id is sound.
    std::string message;
  } kCases[] = {
      {2, 2, "</s>", ""},
      {5, -1, "", ""},
      {7, 2, "\u2581Hello",
       "The beam search's eos_id 7 names the target piece \"\u2581Hello\", not the target "
       "vocabulary's end piece 2; no sentence would end"},
      {28, 2, "no", "eos_id 28 names the target piece \"no\""},
      {0, 2, "<unk>", "eos_id 0 names the target piece \"<unk>\""},
  };
  for (const auto& c : kCases) {
    // Traces the id rather than the message, since sound rows have no message to tell them apart.
    SCOPED_TRACE(c.eos_id);
    ops::BeamSearchParams beam;
    // Just eos_id is set, because CheckBeamSearchEnd reads no other field of the message.
    beam.set_eos_id(c.eos_id);
    ExpectRefusalOrOk(CheckBeamSearchEnd(beam, c.end_id, c.piece), c.message);
  }
}

}  // namespace
}  // namespace embedded
}  // namespace mt
}  // namespace device
}  // namespace vantor
