// Post-processors that add one rule each to the base pipeline:
//   ArabicPostProcessor      undoes the "@" clitic join markers and writes
//                            Arabic punctuation;
//   DandaPostProcessor       writes the danda for a full stop (not Marathi);
//   KazakhPostProcessor      writes ASCII double quotes as guillemets;
//   PolynesianPostProcessor  writes the ʻokina for apostrophes in Hawaiian
//                            and Samoan.
//
//   nlp::legacy_postproc::ArabicPostProcessor pp(i18n::languages::ARABIC);
//   pp.PostProcessString(i18n::languages::ARABIC, "و@ كتاب", "", false, false, &text);
//   text.GetRawString(" ", "\n");  // "وكتاب"
#ifndef TOLVA_NLP_POSTPROC_LEGACY_SCRIPT_POSTPROCESSORS_H_
#define TOLVA_NLP_POSTPROC_LEGACY_SCRIPT_POSTPROCESSORS_H_

#include <set>
#include <string>

#include "absl/container/flat_hash_map.h"
#include "nlp/postproc/legacy/latin_postprocessor.h"

namespace nlp {
namespace legacy_postproc {

class ArabicPostProcessor : public BasePostProcessor {
 public:
  explicit ArabicPostProcessor(const Language& language);

  bool Finish(PreProcText* text) const override;  // DeNormalize; true
  void DeNormalize(PreProcText* text) const;
  // Appends `token` with its ASCII punctuation written in Arabic to `out`;
  // whether anything changed.
  bool DeNormalizeToken(absl::string_view token, std::string* out) const;

 private:
  absl::flat_hash_map<char, std::string> denormalization_map_;
};

class DandaPostProcessor : public LatinPostProcessor {
 public:
  explicit DandaPostProcessor(const Language& language);
};

inline constexpr char kUTF8LeftDoubleAngleQuotation[] = "\u00AB";
inline constexpr char kUTF8RightDoubleAngleQuotation[] = "\u00BB";
inline constexpr char kASCIIQuotation[] = "\"";

class KazakhPostProcessor : public LatinPostProcessor {
 public:
  explicit KazakhPostProcessor(const Language& language);

  bool Finish(PreProcText* text) const override;
};

class PolynesianPostProcessor : public LatinPostProcessor {
 public:
  using WordSet = std::set<std::string, std::less<>>;

  explicit PolynesianPostProcessor(const Language& language);

  bool FinishPostProcessing(Token* token) const override;
  std::string NormalizeApostrophesToOkinas(const std::string& in) const;
  // The okina-initial words of the language; empty for other languages.
  const WordSet& GetWhitelist() const;
};

}  // namespace legacy_postproc
}  // namespace nlp

#endif  // TOLVA_NLP_POSTPROC_LEGACY_SCRIPT_POSTPROCESSORS_H_
