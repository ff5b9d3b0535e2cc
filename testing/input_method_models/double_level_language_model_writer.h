// Test writer of double-level language model files, as the input-method
// engine's DoubleLevelLanguageModelReader loads them: the parameters behind a
// 4-byte length, then the high and the low level model's bytes, each behind
// an 8-byte length, every item padded with zero bytes to a multiple of 8.
//
//   i18n_input::engine::hmm::proto::DoubleLevelLanguageModelParams params;
//   params.set_high_level_model_type("BigramModel");
//   params.set_low_level_model_type("BigramModel");
//   std::string file = tolva_testing::MakeDoubleLevelLanguageModel(
//       params, tolva_testing::MakeBigramModel(words), tolva_testing::MakeBigramModel(syllables));
//
// DoubleLevelModelBytes takes the parameter record's bytes as they are, for
// files whose record does not parse.
#ifndef TESTING_DOUBLE_LEVEL_LANGUAGE_MODEL_WRITER_H_
#define TESTING_DOUBLE_LEVEL_LANGUAGE_MODEL_WRITER_H_

#include <string>

#include "absl/strings/string_view.h"
#include "i18n/input/schemas/engine_hmm_language_model.pb.h"

namespace tolva_testing {

std::string DoubleLevelModelBytes(absl::string_view params_record, absl::string_view high_level,
                                  absl::string_view low_level);
std::string MakeDoubleLevelLanguageModel(
    const i18n_input::engine::hmm::proto::DoubleLevelLanguageModelParams& params,
    absl::string_view high_level, absl::string_view low_level);

}  // namespace tolva_testing

#endif  // TESTING_DOUBLE_LEVEL_LANGUAGE_MODEL_WRITER_H_
