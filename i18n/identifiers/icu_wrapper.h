// The currency ICU gives for a locale, now or at a point in time.
//
//   CurrencyCode c = ICUWrapper::GetSingleton()->GetCurrency("de_DE", std::nullopt);  // EUR
//   c = ICUWrapper::GetSingleton()->GetCurrency("de_DE", absl::FromCivil(...));      // DEM in 1990
//
// "XXX" whenever ICU has no currency for the locale. Thread-safe.
#ifndef TOLVA_I18N_IDENTIFIERS_ICU_WRAPPER_H_
#define TOLVA_I18N_IDENTIFIERS_ICU_WRAPPER_H_

#include <optional>

#include "absl/time/time.h"
#include "i18n/identifiers/currency_code.h"

namespace i18n_identifiers {

class CanonicalCurrencyCodeConverter;

class ICUWrapper {
 public:
  // Made on first call, never destroyed.
  static const ICUWrapper* GetSingleton();

  ICUWrapper(const ICUWrapper&) = delete;
  ICUWrapper& operator=(const ICUWrapper&) = delete;

  // The currency of the locale identifier ("en_US", "de-CH-u-cu-chf"): the
  // one in use at `when` if given (the first of those ICU lists), else the
  // current one. "XXX" when ICU reports no code or a failure.
  CurrencyCode GetCurrency(const char* locale, std::optional<absl::Time> when) const;

 private:
  ICUWrapper();

  const CanonicalCurrencyCodeConverter* currency_converter_;
};

}  // namespace i18n_identifiers

#endif  // TOLVA_I18N_IDENTIFIERS_ICU_WRAPPER_H_
