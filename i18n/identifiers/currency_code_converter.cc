/*
 * Registers the text of each known currency with the base converter at construction, then judges a
 * text by its shape first and by that table second.
 */
#include "i18n/identifiers/currency_code_converter.h"

#include "re2/re2.h"

namespace i18n_identifiers {

const CanonicalCurrencyCodeConverter* CanonicalCurrencyCodeConverter::GetSingleton() {
  static const CanonicalCurrencyCodeConverter* const converter =
      new CanonicalCurrencyCodeConverter();
  return converter;
}

CanonicalCurrencyCodeConverter::CanonicalCurrencyCodeConverter()
    : CaseNormalizingStringConverter(UPPER) {
  for (int i = 0; i < CurrencyCode::kNumCurrencies; ++i) {
    const absl::string_view text = internal::KnownCurrencyText(i);
    Add(text, CurrencyCode::FromChars(text));
  }
}

CodeStatus CanonicalCurrencyCodeConverter::GetStatusFromOther(absl::string_view text) const {
  static const RE2* const kThreeLetters = new RE2("[a-zA-Z]{3}");
  // The shape test comes first, so "EURO" and "E1R" are ILL_FORMED without a lookup, while "eur"
  // passes and is normalized to match the upper-case table.
  if (!RE2::FullMatch(re2::StringPiece(text.data(), text.size()), *kThreeLetters)) return ILL_FORMED;
  return ContainsOther(Normalize(text)) ? VALID : UNKNOWN;
}

}  // namespace i18n_identifiers
