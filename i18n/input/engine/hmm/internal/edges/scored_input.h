// The engine's input records: ScoredInput, one scored alternative of what
// was typed, and InputType, what kind of input an input edge carries.
//
//   std::vector<ScoredInput> alternatives = {ScoredInput("a", -0.1f), ScoredInput("s", -2.3f)};
//   input_decoder.Push(alternatives, KEY_INPUT);
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_EDGES_SCORED_INPUT_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_EDGES_SCORED_INPUT_H_

#include <stdint.h>

#include <string>
#include <utility>

namespace i18n_input::engine::hmm {

enum InputType : int32_t {
  KEY_INPUT = 0,               // one key or character per edge
  SOURCE_TOKEN_INPUT = 1,      // bulk input of scored source token sequences
  TARGET_TOKEN_INPUT = 2,      // bulk input of scored target token sequences
  NORMALIZED_TOKEN_INPUT = 3,  // shown as the token dictionary's string
  STRING_INPUT = 4,            // one whole string, split by the engine
};

struct ScoredInput {
  ScoredInput() = default;
  ScoredInput(std::string t, float s, float second)
      : text(std::move(t)), score(s), second_score(second) {}
  // The second score takes the score's value.
  ScoredInput(std::string t, float s) : ScoredInput(std::move(t), s, s) {}

  std::string text;
  // Among the alternatives of one position the highest marks the confident one.
  float score = 0;
  // Carried into the input edge, and from there into the token's ranking score.
  float second_score = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_EDGES_SCORED_INPUT_H_
