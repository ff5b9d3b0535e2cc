// The process-wide converter between LanguageCode and ICU's icu::Locale, in
// both directions, with a bounded cache shared by the two.
//
//   const IcuLocaleConverter* converter = IcuLocaleConverter::GetSingleton();
//   icu::Locale locale = converter->ToOther(code);           // zh_Hant_TW
//   LanguageCode back = converter->FromOther(locale);        // zh-Hant-TW
//
// A text that ICU rejects becomes the "und" locale; a bogus locale becomes
// LanguageCode::UNDEFINED(). Every operation may run on any thread.
#ifndef TOLVA_I18N_IDENTIFIERS_ICU_LOCALE_CONVERTER_H_
#define TOLVA_I18N_IDENTIFIERS_ICU_LOCALE_CONVERTER_H_

#include <utility>

#include "i18n/identifiers/code_converter.h"
#include "i18n/identifiers/language_code.h"
#include "strings/pieces/short_string.h"
#include "unicode/locid.h"
#include "util/cache/flat_concurrent_cache.h"

namespace i18n_identifiers {

class LanguageCodeConverter;

class IcuLocaleConverter : public CodeConverter<const LanguageCode&, const icu::Locale&,
                                                LanguageCode, icu::Locale> {
 public:
  // Made on first call, never destroyed.
  static const IcuLocaleConverter* GetSingleton();

  IcuLocaleConverter(const IcuLocaleConverter&) = delete;
  IcuLocaleConverter& operator=(const IcuLocaleConverter&) = delete;

  // ICU's locale for the code's text; the "und" locale when ICU rejects it.
  icu::Locale ToOther(const LanguageCode& code) const override;
  // The canonical code of the locale's BCP 47 tag; GetUnknown() for a bogus
  // locale.
  LanguageCode FromOther(const icu::Locale& locale) const override;
  // ILL_FORMED for a bogus locale, else the canonicalizer's status of its tag.
  CodeStatus GetStatusFromOther(const icu::Locale& locale) const override;
  // ILL_FORMED when ICU rejects the code's text, else the canonicalizer's
  // status of the code.
  CodeStatus GetStatus(const LanguageCode& code) const override;
  LanguageCode GetUnknown() const override;

 private:
  using Cache =
      util::cache::FlatConcurrentCache<ShortString<15, false>, std::pair<LanguageCode, icu::Locale>>;

  IcuLocaleConverter();

  Cache cache_;
  const LanguageCodeConverter* canonicalizer_;
};

}  // namespace i18n_identifiers

#endif  // TOLVA_I18N_IDENTIFIERS_ICU_LOCALE_CONVERTER_H_
