// The post-processor of languages written with spaces between words. On top
// of the base steps it rebuilds the tokens from their texts, capitalises the
// first word of each sentence, writes Romanian ş and ţ with a comma below and
// glues English negative contractions (do n't -> don't).
//
//   nlp::legacy_postproc::LatinPostProcessor pp(i18n::languages::ENGLISH);
//   pp.PostProcessString(i18n::languages::ENGLISH, "i do n't know .", "", false, false, &text);
//   text.GetRawString(" ", "\n");  // "I don't know."
//
// TitleCase capitalises every word of a unit's raw text except inner minor
// words ("The Lord of the Rings").
#ifndef TOLVA_NLP_POSTPROC_LEGACY_LATIN_POSTPROCESSOR_H_
#define TOLVA_NLP_POSTPROC_LEGACY_LATIN_POSTPROCESSOR_H_

#include <string>

#include "absl/container/flat_hash_set.h"
#include "nlp/postproc/legacy/base_postprocessor.h"

namespace nlp {
namespace legacy_postproc {

// The translation marks the end of a byline with this token; it is output as
// kTrueBylineEndToken.
inline constexpr char kInternalBylineEndToken[] = "#--#";
inline constexpr char kTrueBylineEndToken[] = "--";

class LatinPostProcessor : public BasePostProcessor {
 public:
  explicit LatinPostProcessor(const Language& language);

  void RemoveSuffixes(PreProcText* text) const override;
  void SelectiveTrueCase(absl::string_view source_sentence, bool is_partial_sentence,
                         bool is_title_or_headline, PreProcText* text) const override;
  void SelectiveTitleCase(absl::string_view source_sentence, bool is_partial_sentence,
                          bool is_title_or_headline, PreProcText* text) const override;
  void MapCharactersInToken(const Language& language, std::string* s) const override;
  void MergeCompoundParts(Language language, PreProcText* text) const override;
  void MergeContractions(Language language, PreProcText* text) const override;
};

class TitleCase {
 public:
  TitleCase();

  bool Process(PreProcText* text) const;  // always true
  bool ProcessTextUnit(TextUnit* unit) const;  // always true
  // 0 without a letter, 1 for a minor word, 2 otherwise.
  int DetermineTokenClass(const std::string& s) const;
  static bool IsUpperChar(const char* p, int length);

 private:
  absl::flat_hash_set<std::string> minor_words_;
};

}  // namespace legacy_postproc
}  // namespace nlp

#endif  // TOLVA_NLP_POSTPROC_LEGACY_LATIN_POSTPROCESSOR_H_
