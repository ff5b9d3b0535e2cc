// KoreanPronunciationGenerator: an input normalizer that rewrites Hangul
// syllables into romanised sounds, one token ending in "_" per sounded jamo,
// so that dictionaries keyed by sounds can take Hangul text. Registered as
// "KoreanPronunciationGenerator".
//
//   KoreanPronunciationGenerator generator;
//   generator.NormalizeInput("\xED\x95\x9C\xEA\xB5\xAD");  // "h_ a_ n_ g_ u_ k_"
//   generator.NormalizeInput("\xEA\xB5\xAD\xEC\x96\xB4");  // "g_ u_ g_ eo_"
//
// A final consonant before a syllable with the silent lead is sounded as
// that syllable's onset. A syllable with a compound final consonant cannot
// be rewritten and empties the whole result. Other characters pass through
// as tokens of their own.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_KOREAN_PRONUNCIATION_GENERATOR_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_KOREAN_PRONUNCIATION_GENERATOR_H_

#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/korean/input_normalizer_interface.h"

namespace i18n_input::engine::hmm {

class KoreanPronunciationGenerator : public InputNormalizerInterface {
 public:
  static constexpr int kFirstJamoUnicode = 0xAC00;
  static constexpr int kLastJamoUnicode = 0xD7A3;

  // The parts joined by single spaces; empty when the text cannot be
  // rewritten (or is empty).
  std::string NormalizeInput(const std::string& input) const override;

  // Replaces `parts` with the tokens of `text`; false (parts undefined) when
  // a syllable has a compound final consonant.
  static bool GetKoreanPronunciation(absl::string_view text, std::vector<std::string>* parts);
  // Whether `code_point` is a Hangul syllable whose lead is the silent one.
  static bool IsStartedWithNoSoundJamo(int code_point);
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_KOREAN_PRONUNCIATION_GENERATOR_H_
