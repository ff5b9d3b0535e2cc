// The Korean post-processor replaces the whole pipeline by one spacing pass
// that joins particles and endings to the word before them.
//
//   nlp::legacy_postproc::KoreanPostProcessor pp(i18n::languages::KOREAN);
//   pp.PostProcessString(i18n::languages::KOREAN, "나 는 사과 를 먹었다 .", "", false, false, &text);
//   text.GetRawString(" ", "\n");  // "나는 사과를 먹었다."
#ifndef TOLVA_NLP_POSTPROC_LEGACY_KOREAN_POSTPROCESSOR_H_
#define TOLVA_NLP_POSTPROC_LEGACY_KOREAN_POSTPROCESSOR_H_

#include <set>
#include <string>

#include "nlp/postproc/legacy/base_postprocessor.h"

namespace nlp {
namespace legacy_postproc {

class KoreanPostProcessor : public BasePostProcessor {
 public:
  explicit KoreanPostProcessor(const Language& language);

  // Only SetSpace; always OK.
  absl::Status PostProcess(const Language& language, absl::string_view source_sentence,
                           bool is_partial_sentence, bool is_title_or_headline,
                           PreProcText* text) const override;
  void SetSpace(PreProcText* text) const override;
  void SetSpaceUnit(TextUnit* unit, int* apostrophe_count, int* quote_count) const override;

  // The attached particles and endings; the empty string is a member too.
  const std::set<std::string, std::less<>>& suffixes() const { return suffixes_; }

 private:
  std::set<std::string, std::less<>> suffixes_;
};

}  // namespace legacy_postproc
}  // namespace nlp

#endif  // TOLVA_NLP_POSTPROC_LEGACY_KOREAN_POSTPROCESSOR_H_
