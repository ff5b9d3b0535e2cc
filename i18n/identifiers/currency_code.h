// Currency codes (ISO 4217) as a 32-bit value holding three upper-case
// ASCII letters, first letter in the lowest byte.
//
//   CurrencyCode eur = CanonicalCurrencyCodeConverter::GetSingleton()->FromOther("eur");
//   eur.ToString();                                   // "EUR"
#ifndef TOLVA_I18N_IDENTIFIERS_CURRENCY_CODE_H_
#define TOLVA_I18N_IDENTIFIERS_CURRENCY_CODE_H_

#include <cstdint>
#include <string>
#include <utility>

#include "absl/strings/string_view.h"

namespace i18n_identifiers {

class CurrencyCode {
 public:
  static constexpr int kNumCurrencies = 271;

  // The unknown currency, "XXX".
  constexpr CurrencyCode() : value_(0x585858) {}

  // The first three characters of `chars`, taken as they are.
  static CurrencyCode FromChars(absl::string_view chars);
  static constexpr CurrencyCode Unknown() { return CurrencyCode(); }

  constexpr uint32_t value() const { return value_; }
  std::string ToString() const;

  friend constexpr bool operator==(CurrencyCode a, CurrencyCode b) {
    return a.value_ == b.value_;
  }
  friend constexpr bool operator!=(CurrencyCode a, CurrencyCode b) {
    return a.value_ != b.value_;
  }
  template <typename H>
  friend H AbslHashValue(H h, CurrencyCode c) {
    return H::combine(std::move(h), c.value_);
  }

  // Walks the known currencies in table order ("XXX" first); yields "XXX"
  // once exhausted.
  class Iterator {
   public:
    Iterator() = default;
    bool Done() const { return next_ >= kNumCurrencies; }
    CurrencyCode Next();

   private:
    int next_ = 0;
  };

 private:
  explicit constexpr CurrencyCode(uint32_t value) : value_(value) {}

  uint32_t value_;
};

namespace internal {
// The text of the index-th known currency, in iterator order.
absl::string_view KnownCurrencyText(int index);
}  // namespace internal

}  // namespace i18n_identifiers

#endif  // TOLVA_I18N_IDENTIFIERS_CURRENCY_CODE_H_
