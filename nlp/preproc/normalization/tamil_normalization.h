// The Tamil word-join normalisation: Tamil writes a consonant with virama
// at a word's end when the next word starts with that consonant; the
// translation models were trained on text without the doubled letter.
//
//   std::string out;
//   nlp::TamilPreProcessor::ApplyTamilNormalization("பத் தமிழ்", &out);
//   // "ப தமிழ்": the த் before a word starting with த is dropped
#ifndef TOLVA_NLP_PREPROC_NORMALIZATION_TAMIL_NORMALIZATION_H_
#define TOLVA_NLP_PREPROC_NORMALIZATION_TAMIL_NORMALIZATION_H_

#include <string>

#include "absl/strings/string_view.h"

namespace nlp {

// Pairs of a word ending and the start of the next word, "ending:start",
// separated by ','. Each ending is one of க ச த ப with virama; each start
// is the same consonant alone.
extern const absl::string_view kTamilDropJoinSuffixes;

class TamilPreProcessor {
 public:
  TamilPreProcessor() = delete;

  // `output` becomes the words of `input` (split at spaces, empty pieces
  // dropped) joined with single spaces, where a word other than the last
  // loses the first listed ending it has whose start begins the next word.
  // Always true. `output` must not be null and may not alias `input`.
  static bool ApplyTamilNormalization(const std::string& input, std::string* output);
};

}  // namespace nlp

#endif  // TOLVA_NLP_PREPROC_NORMALIZATION_TAMIL_NORMALIZATION_H_
