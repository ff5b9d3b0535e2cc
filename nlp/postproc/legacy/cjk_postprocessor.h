// Post-processors of languages written without spaces between words. A unit
// is split into runs of ASCII-like tokens, spaced by the base rules, and runs
// of the script's own tokens, joined without separators.
//
//   nlp::legacy_postproc::ChinesePostProcessor pp(i18n::languages::CHINESE);
//   pp.PostProcessString(i18n::languages::CHINESE, "你好 , 世界 .", "", false, false, &text);
//   text.GetRawString(" ", "\n");  // "你好，世界。"
//
// The Thai post-processor also serves Lao, Khmer and Burmese.
#ifndef TOLVA_NLP_POSTPROC_LEGACY_CJK_POSTPROCESSOR_H_
#define TOLVA_NLP_POSTPROC_LEGACY_CJK_POSTPROCESSOR_H_

#include <string>

#include "absl/container/flat_hash_set.h"
#include "nlp/postproc/legacy/base_postprocessor.h"

namespace nlp {
namespace legacy_postproc {

class CJKPostProcessor : public BasePostProcessor {
 public:
  // With `attach_ascii_to_cjk` no separator is put where an ASCII run meets
  // the script's own tokens.
  CJKPostProcessor(const Language& language, bool attach_ascii_to_cjk);

  bool SpacePrecedesDefault() const override;
  bool SpaceFollowsASCIIDefault() const override;
  bool SetSpaceToken(bool odd_apostrophes, bool* space_precedes, bool* space_follows,
                     int* apostrophe_count, int* quote_count, bool* cur_ascii_like,
                     bool* prev_ascii_like, std::string* cur_form, std::string* prev_form,
                     Token* prev, Token* cur, Token* next) const override;
  bool TokenIsASCIILike(Token* token, std::string* form) const override;

 private:
  bool attach_ascii_to_cjk_;
};

class ChinesePostProcessor : public CJKPostProcessor {
 public:
  explicit ChinesePostProcessor(const Language& language);

  bool SpacePrecedesQuote(int n) const override;
  bool SpaceFollowsQuote(int n) const override;
  bool FinishPostProcessing(Token* token) const override;
  // ASCII double quotes become curly ones, alternating per unit.
  bool Finish(PreProcText* text) const override;
};

class JapanesePostProcessor : public CJKPostProcessor {
 public:
  explicit JapanesePostProcessor(const Language& language);
};

class ThaiPostProcessor : public CJKPostProcessor {
 public:
  explicit ThaiPostProcessor(const Language& language);

  bool Finish(PreProcText* text) const override;
  bool SpaceOffset(absl::string_view s) const;
  bool SpaceBefore(absl::string_view s) const;
  bool SpaceAfter(absl::string_view s) const;

 private:
  absl::flat_hash_set<std::string> space_offset_set_;
  absl::flat_hash_set<std::string> space_before_set_;
  absl::flat_hash_set<std::string> space_after_set_;
};

}  // namespace legacy_postproc
}  // namespace nlp

#endif  // TOLVA_NLP_POSTPROC_LEGACY_CJK_POSTPROCESSOR_H_
