// Hiragana written in romaji, by the longest matching key of a fixed table
// (tools/gen/gen_hiragana_romaji_table.py). Anything that is no key (kanji,
// most katakana, Latin letters, digits, punctuation) passes through.
//
//   std::string romaji;
//   HiraganaToRomajiTranslitModel().GetTransliteration("きんえん", &romaji);  // "kin'en"
//   HiraganaToRomajiTranslitModel().GetTransliteration("ラーメン", &romaji);  // "ラ-メン"
#ifndef TOLVA_NLP_QUEND_TRANSLIT_API_HIRAGANA_TO_ROMAJI_TRANSLIT_MODEL_H_
#define TOLVA_NLP_QUEND_TRANSLIT_API_HIRAGANA_TO_ROMAJI_TRANSLIT_MODEL_H_

#include <string>

#include "absl/strings/string_view.h"
#include "i18n/cjk/ja/i18n_kenro/base/conversion_tables.h"

namespace translit {
namespace api {

// 290 keys: kana, small kana, the kana pairs that form one syllable, ん
// before a vowel and っ before a kana whose consonant it doubles.
extern const i18n_kenro::ConversionTable kHiraganaToRomajiTable;

class HiraganaToRomajiTranslitModel {
 public:
  // Replaces `output` with `text` in romaji; a character cut short at the
  // end of `text` is copied as far as it goes.
  void GetTransliteration(absl::string_view text, std::string* output) const {
    i18n_kenro::ConvertByTable(kHiraganaToRomajiTable, text, output);
  }
};

}  // namespace api
}  // namespace translit

#endif  // TOLVA_NLP_QUEND_TRANSLIT_API_HIRAGANA_TO_ROMAJI_TRANSLIT_MODEL_H_
