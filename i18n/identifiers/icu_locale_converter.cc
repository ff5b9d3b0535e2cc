/*
 * Converts between language codes and ICU locales by way of their BCP 47 text. Both directions
 * look in one cache keyed by that text, and a miss stores the code and the locale as a pair, so an
 * entry made by one direction can answer the other. The status queries bypass the cache.
 */
#include "i18n/identifiers/icu_locale_converter.h"

#include <string>

#include "absl/strings/string_view.h"
#include "i18n/identifiers/language_code_converter.h"
#include "util/icu/errorcode.h"

namespace i18n_identifiers {
namespace {

constexpr size_t kIcuLocaleCacheSize = 212;

// ICU's locale for a BCP 47 tag; "und" for a tag ICU rejects.
icu::Locale LocaleForLanguageTag(absl::string_view tag) {
  static const icu::Locale* const kUnd = [] {
    vskicu::ErrorCode status;
    auto* und = new icu::Locale(icu::Locale::forLanguageTag("und", status));
    status.assertSuccess();
    return und;
  }();
  vskicu::ErrorCode status;
  icu::Locale locale = icu::Locale::forLanguageTag(
      icu::StringPiece(tag.data(), static_cast<int32_t>(tag.size())), status);
  // Only an illegal argument counts as a rejected tag. It is cleared once handled, and any other
  // failure goes on to assertSuccess().
  if (status.get() == U_ILLEGAL_ARGUMENT_ERROR) {
    status.reset();
    return *kUnd;
  }
  status.assertSuccess();
  return locale;
}

std::string LanguageTagOf(const icu::Locale& locale) {
  vskicu::ErrorCode status;
  std::string tag = locale.toLanguageTag<std::string>(status);
  status.assertSuccess();
  return tag;
}

}  // namespace

const IcuLocaleConverter* IcuLocaleConverter::GetSingleton() {
  static const IcuLocaleConverter* const converter = new IcuLocaleConverter();
  return converter;
}

IcuLocaleConverter::IcuLocaleConverter()
    : cache_(kIcuLocaleCacheSize), canonicalizer_(LanguageCodeConverter::GetSingleton()) {}

icu::Locale IcuLocaleConverter::ToOther(const LanguageCode& code) const {
  const absl::string_view text = code.ToString();
  const ShortString<15, false> key(text);
  // Placeholder values: a hit fills the pair through the pointer, and a miss overwrites both
  // halves before Insert().
  std::pair<LanguageCode, icu::Locale> entry(LanguageCode::ROOT(), icu::Locale());
  if (cache_.Lookup(key, &entry)) return entry.second;
  entry.first = code;
  // For a text ICU rejects, the "und" locale is stored under the rejected text, so a repeat need
  // not ask ICU again.
  entry.second = LocaleForLanguageTag(text);
  cache_.Insert(key, entry);
  return entry.second;
}

LanguageCode IcuLocaleConverter::FromOther(const icu::Locale& locale) const {
  if (locale.isBogus()) return GetUnknown();
  const std::string tag = LanguageTagOf(locale);
  const ShortString<15, false> key(tag);
  std::pair<LanguageCode, icu::Locale> entry(LanguageCode::ROOT(), icu::Locale());
  if (cache_.Lookup(key, &entry)) return entry.first;
  // ICU's tag need not be canonical: "he" becomes "iw" here, while the entry stays keyed by "he".
  entry.first = canonicalizer_->FromOther(tag);
  entry.second = locale;
  cache_.Insert(key, entry);
  return entry.first;
}

CodeStatus IcuLocaleConverter::GetStatusFromOther(const icu::Locale& locale) const {
  if (locale.isBogus()) return ILL_FORMED;
  return canonicalizer_->GetStatusFromOther(LanguageTagOf(locale));
}

CodeStatus IcuLocaleConverter::GetStatus(const LanguageCode& code) const {
  const absl::string_view text = code.ToString();
  vskicu::ErrorCode status;
  // The locale is dropped, as only the status matters. A cached entry would not do here, since it
  // holds "und" without showing that ICU rejected the text.
  icu::Locale::forLanguageTag(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())),
                              status);
  if (status.get() == U_ILLEGAL_ARGUMENT_ERROR) {
    status.reset();
    return ILL_FORMED;
  }
  status.assertSuccess();
  return canonicalizer_->GetStatus(code);
}

LanguageCode IcuLocaleConverter::GetUnknown() const { return canonicalizer_->GetUnknown(); }

}  // namespace i18n_identifiers
