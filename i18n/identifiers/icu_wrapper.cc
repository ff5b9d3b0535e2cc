/*
 * Asks ICU for a locale's currency and turns the UTF-16 code it writes into a CurrencyCode. The
 * dated and undated calls share one buffer and one status, checked together after the branch.
 */
#include "i18n/identifiers/icu_wrapper.h"

#include <algorithm>

#include "i18n/identifiers/currency_code_converter.h"
#include "unicode/ucurr.h"
#include "unicode/unistr.h"
#include "util/icu/errorcode.h"
#include "util/icu/unicode_string_conversions.h"

namespace i18n_identifiers {

const ICUWrapper* ICUWrapper::GetSingleton() {
  static const ICUWrapper* const wrapper = new ICUWrapper();
  return wrapper;
}

ICUWrapper::ICUWrapper() : currency_converter_(CanonicalCurrencyCodeConverter::GetSingleton()) {}

CurrencyCode ICUWrapper::GetCurrency(const char* locale, std::optional<absl::Time> when) const {
  // Room for three letters and the terminating NUL.
  constexpr int32_t kCapacity = 4;
  UChar buffer[kCapacity];
  vskicu::ErrorCode status;
  int32_t length;
  if (when.has_value()) {
    const UDate date = absl::ToDoubleMilliseconds(*when - absl::UnixEpoch());
    // ICU counts the currencies in use at a date from 1; index 0 never
    // names one.
    length = ucurr_forLocaleAndDate(locale, date, 1, buffer, kCapacity, status);
  } else {
    length = ucurr_forLocale(locale, buffer, kCapacity, status);
  }
  if (length > 0 && status.isSuccess()) {
    // ICU may report a length beyond the capacity, so the bound keeps the read inside the buffer;
    // for "EUR" it is min(3, 4) = 3.
    const icu::UnicodeString code(buffer, std::min(length, kCapacity));
    return currency_converter_->FromOther(i18n_utils::StringFromUnicodeString(code));
  }
  status.reset();
  return CurrencyCode::Unknown();
}

}  // namespace i18n_identifiers
