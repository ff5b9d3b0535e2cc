// The process-wide converter between the language enumeration and language
// codes, and three conversions built on it.
//
//   const auto& converter = LanguageEnumLanguageCodeConverter::GetSingleton();
//   converter.FromOther(i18n::languages::PORTUGUESE_B);     // pt
//   converter.ToOther(pt_pt);                               // PORTUGUESE_P (exact look-up)
//   converter.ToOtherBestMatch(pt_ao);                      // the nearest enumerated language
//
// Value to code is a fixed table; code to value is an exact map, with a
// language matcher and a bounded cache behind it for codes the map does not
// hold. Nothing fails: unknown input gives UNKNOWN_LANGUAGE or UNDEFINED.
// Every operation may run on any thread.
#ifndef TOLVA_I18N_IDENTIFIERS_LANGUAGE_ENUM_LANGUAGE_CODE_CONVERTER_H_
#define TOLVA_I18N_IDENTIFIERS_LANGUAGE_ENUM_LANGUAGE_CODE_CONVERTER_H_

#include <memory>
#include <string>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "i18n/identifiers/code_converter.h"
#include "i18n/identifiers/language_code.h"
#include "i18n/languages/language.pb.h"
#include "strings/pieces/short_string.h"
#include "util/cache/flat_concurrent_cache.h"

namespace i18n_identifiers {

class LanguageCodeConverter;
class LanguageMatcher;

class LanguageEnumLanguageCodeConverter
    : public CodeConverter<const LanguageCode&, i18n::languages::Language, const LanguageCode&,
                           i18n::languages::Language> {
 public:
  // Made on first call, never destroyed.
  static const LanguageEnumLanguageCodeConverter& GetSingleton();

  LanguageEnumLanguageCodeConverter(const LanguageEnumLanguageCodeConverter&) = delete;
  LanguageEnumLanguageCodeConverter& operator=(const LanguageEnumLanguageCodeConverter&) = delete;

  // The value mapped to exactly the code's text; UNKNOWN_LANGUAGE when none
  // is ("zh-Hant-TW" is not found although "zh-Hant" is).
  i18n::languages::Language ToOther(const LanguageCode& code) const override;
  // The code of a value; UNDEFINED for a value outside 0..182. PORTUGUESE
  // and PORTUGUESE_P both give pt-PT; pt belongs to PORTUGUESE_B.
  const LanguageCode& FromOther(i18n::languages::Language language) const override;
  // ILL_FORMED for a value outside 0..182, else the status of its code.
  CodeStatus GetStatusFromOther(i18n::languages::Language language) const override;
  // UNKNOWN for a code no table holds (other than UNDEFINED), else the
  // canonicalizer's status.
  CodeStatus GetStatus(const LanguageCode& code) const override;
  const LanguageCode& GetUnknown() const override;
  ~LanguageEnumLanguageCodeConverter() override;

  // The exact value if there is one, else the value of the supported code
  // that the language matcher finds best; UNKNOWN_LANGUAGE for no match.
  virtual i18n::languages::Language ToOtherBestMatch(const LanguageCode& code) const;

 private:
  LanguageEnumLanguageCodeConverter();

  void MapCodeToValue(const LanguageCode& code, i18n::languages::Language value);
  void MapValueToCode(i18n::languages::Language value, const LanguageCode& code);

  const LanguageCodeConverter* canonicalizer_;
  std::vector<LanguageCode> from_other_;  // by value, 0..182
  absl::flat_hash_map<std::string, i18n::languages::Language> frozen_cache_;
  util::cache::FlatConcurrentCache<ShortString<15, false>, i18n::languages::Language>
      best_match_cache_;
  std::unique_ptr<LanguageMatcher> matcher_;
};

// For the codes of a language-identification model: the best match, else
// for a few romanized or unusually written languages (bg-Latn, el-Latn,
// ks-Deva, ms-Arab, pa-Arab, ru-Latn) their language.
i18n::languages::Language HackEnumFromLangIdLanguageCode(const LanguageCode& code);

// As ToOtherBestMatch, but a "pt" code without a region, or with BR or PT,
// gives PORTUGUESE, PORTUGUESE_B or PORTUGUESE_P.
i18n::languages::Language WebEnumFromLanguageCode(const LanguageCode& code);

// The inverse of WebEnumFromLanguageCode: pt, zh-CN, zh-TW and pt-BR for
// PORTUGUESE, CHINESE, CHINESE_T and PORTUGUESE_B, else FromOther.
const LanguageCode& WebLanguageCodeFromEnum(i18n::languages::Language language);

}  // namespace i18n_identifiers

#endif  // TOLVA_I18N_IDENTIFIERS_LANGUAGE_ENUM_LANGUAGE_CODE_CONVERTER_H_
