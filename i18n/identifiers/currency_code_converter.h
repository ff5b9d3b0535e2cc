// The process-wide converter between currency codes and their three-letter
// texts, in upper case ("EUR").
#ifndef TOLVA_I18N_IDENTIFIERS_CURRENCY_CODE_CONVERTER_H_
#define TOLVA_I18N_IDENTIFIERS_CURRENCY_CODE_CONVERTER_H_

#include "absl/strings/string_view.h"
#include "i18n/identifiers/code_converter.h"
#include "i18n/identifiers/currency_code.h"

namespace i18n_identifiers {

class CanonicalCurrencyCodeConverter : public CaseNormalizingStringConverter<CurrencyCode> {
 public:
  // Made on first call, never destroyed.
  static const CanonicalCurrencyCodeConverter* GetSingleton();

  // ILL_FORMED unless three ASCII letters; VALID when known, else UNKNOWN.
  CodeStatus GetStatusFromOther(absl::string_view text) const override;
  CodeStatus GetStatus(CurrencyCode code) const override { return VALID; }
  CurrencyCode GetUnknown() const override { return CurrencyCode(); }

 private:
  CanonicalCurrencyCodeConverter();
};

}  // namespace i18n_identifiers

#endif  // TOLVA_I18N_IDENTIFIERS_CURRENCY_CODE_CONVERTER_H_
