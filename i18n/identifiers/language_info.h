// Facts about a language code that need data beyond the code: its maximal
// and minimal forms (CLDR's Add and Remove Likely Subtags), its likely
// script and region, writing direction, letter case, script density,
// currency, and which Chinese script a Chinese code means.
//
//   const LanguageInfo* info = LanguageInfo::GetSingleton();
//   info->AddLikelySubtags(zh_tw);           // zh-Hant-TW
//   info->MinimizeSubtags(zh_hans_cn);       // zh
//   info->IsRightToLeftLanguage(arabic);     // true
//
// Unknown languages give empty optionals, Zzzz, "ZZ" or density 1, never an
// error. The maximal and minimal forms are kept per code text for the life
// of the process (up to a fixed number of texts). Every operation may run on
// any thread.
#ifndef TOLVA_I18N_IDENTIFIERS_LANGUAGE_INFO_H_
#define TOLVA_I18N_IDENTIFIERS_LANGUAGE_INFO_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "i18n/identifiers/currency_code.h"
#include "i18n/identifiers/language_code.h"
#include "i18n/identifiers/region_code.h"
#include "i18n/identifiers/script_code.h"

namespace i18n_identifiers {

namespace internal {
class LanguageCodeCacheManager;
class LanguageInfoImpl;
}  // namespace internal

class LanguageInfo {
 public:
  // Made on first call, never destroyed.
  static const LanguageInfo* GetSingleton();

  LanguageInfo(const LanguageInfo&) = delete;
  LanguageInfo& operator=(const LanguageInfo&) = delete;
  ~LanguageInfo();

  // The maximal form, with likely script and region added and the code's
  // variants and extensions kept; empty when the code has no language
  // subtag or no row applies ("qaa").
  std::optional<LanguageCode> AddLikelySubtags(const LanguageCode& code) const;
  // The minimal form; empty exactly when AddLikelySubtags is.
  std::optional<LanguageCode> MinimizeSubtags(const LanguageCode& code) const;

  // The code's own script unless absent or Zzzz, else the likely one; Zzzz
  // when there is none.
  ScriptCode GetLikelyScriptCode(const LanguageCode& code) const;
  // The code's own region unless absent or "ZZ", else the likely one; "ZZ"
  // when there is none.
  RegionCode GetLikelyRegionCode(const LanguageCode& code) const;

  static bool IsRightToLeftScript(ScriptCode script);
  static bool ScriptHasCapitalization(ScriptCode script);
  bool IsRightToLeftLanguage(const LanguageCode& code) const;
  bool HasCapitalization(const LanguageCode& code) const;

  // ICU's currency for the code, with likely subtags added when the code
  // names neither a region nor a currency ("cu" option); "XXX" when none.
  CurrencyCode GetCurrency(const LanguageCode& code) const;

  // A code built from `base` with its language, script, region or variants
  // replaced by those given; `base`'s extensions stay. The language (given
  // or `base`'s) must not be empty.
  LanguageCode CreateLanguageCode(const std::optional<LanguageCode>& language,
                                  std::optional<ScriptCode> script,
                                  std::optional<RegionCode> region,
                                  const std::optional<std::vector<std::string>>& variants,
                                  const LanguageCode& base) const;

  // Fatal unless the likely-subtags table is sorted strictly by key.
  static void CheckIntegrity();

  // How much a character of the likely script carries: 3 for Han, Hangul
  // and similar scripts, 2 for syllabaries, 1 otherwise.
  int GetScriptDensity(const LanguageCode& code) const;
  // For a "zh" code: its own script subtag if it has one (even Zzzz), else
  // the likely one (Hans or Hant). Zzzz for every other language.
  ScriptCode GetChineseScriptCode(const LanguageCode& code) const;

 private:
  LanguageInfo();

  std::unique_ptr<internal::LanguageInfoImpl> impl_;
  internal::LanguageCodeCacheManager* cache_;
};

}  // namespace i18n_identifiers

#endif  // TOLVA_I18N_IDENTIFIERS_LANGUAGE_INFO_H_
