/*
 * Packs currency texts into integers, unpacks them, and holds the table of known currencies that
 * the iterator and the index look-up read. A code carries its characters in its value, so
 * converting to and from text needs no table, and a packed code need not be a known one.
 */
#include "i18n/identifiers/currency_code.h"

namespace i18n_identifiers {
namespace {

// "XXX" comes first and the rest are in alphabetical order. Adding or removing an entry shifts the
// index of those after it.
constexpr const char* kCurrencyTexts[] = {
    "XXX", "ADP", "AED", "AFA", "AFN", "ALK", "ALL", "AMD", "ANG", "AOA", "AOK", "AON",
    "AOR", "ARA", "ARL", "ARM", "ARP", "ARS", "ATS", "AUD", "AWG", "AZM", "AZN", "BAD",
    "BAM", "BAN", "BBD", "BDT", "BEF", "BGL", "BGM", "BGN", "BGO", "BHD", "BIF", "BMD",
    "BND", "BOB", "BOL", "BOP", "BRB", "BRC", "BRE", "BRL", "BRN", "BRR", "BRZ", "BSD",
    "BTN", "BUK", "BWP", "BYB", "BYN", "BYR", "BZD", "CAD", "CDF", "CHF", "CLE", "CLF",
    "CLP", "CNY", "COP", "CRC", "CSD", "CSK", "CUC", "CUP", "CVE", "CYP", "CZK", "DDM",
    "DEM", "DJF", "DKK", "DOP", "DZD", "ECS", "EEK", "EGP", "ERN", "ESP", "ETB", "EUR",
    "FIM", "FJD", "FKP", "FRF", "GBP", "GEK", "GEL", "GHC", "GHP", "GHS", "GIP", "GMD",
    "GNF", "GNS", "GQE", "GRD", "GTQ", "GWE", "GWP", "GYD", "HKD", "HNL", "HRD", "HRK",
    "HTG", "HUF", "IDR", "IEP", "ILP", "ILR", "ILS", "INR", "IQD", "IRR", "ISJ", "ISK",
    "ITL", "JMD", "JOD", "JPY", "KES", "KGS", "KHR", "KMF", "KPW", "KRH", "KRO", "KRW",
    "KWD", "KYD", "KZT", "LAK", "LBP", "LKR", "LRD", "LSL", "LTL", "LTT", "LUF", "LVL",
    "LVR", "LYD", "MAD", "MAF", "MCF", "MDC", "MDL", "MGA", "MGF", "MKD", "MKN", "MLF",
    "MMK", "MNT", "MOP", "MRO", "MRU", "MTL", "MTP", "MUR", "MVP", "MVR", "MWK", "MXN",
    "MXP", "MYR", "MZE", "MZM", "MZN", "NAD", "NGN", "NIC", "NIO", "NLG", "NOK", "NPR",
    "NZD", "OMR", "PAB", "PEI", "PEN", "PES", "PGK", "PHP", "PKR", "PLN", "PLZ", "PTE",
    "PYG", "QAR", "RHD", "ROL", "RON", "RSD", "RUB", "RUR", "RWF", "SAR", "SBD", "SCR",
    "SDD", "SDG", "SDP", "SEK", "SGD", "SHP", "SIT", "SKK", "SLE", "SLL", "SOS", "SRD",
    "SRG", "SSP", "STD", "STN", "SUR", "SVC", "SYP", "SZL", "THB", "TJR", "TJS", "TMM",
    "TMT", "TND", "TOP", "TPE", "TRL", "TRY", "TTD", "TWD", "TZS", "UAH", "UAK", "UGS",
    "UGX", "USD", "UYP", "UYU", "UZS", "VEB", "VEF", "VES", "VND", "VNN", "VUV", "WST",
    "XAF", "XCD", "XCG", "XOF", "XPF", "YDD", "YER", "YUD", "YUM", "YUN", "YUR", "ZAR",
    "ZMK", "ZMW", "ZRN", "ZRZ", "ZWD", "ZWL", "ZWR",
};
// Keeps the table and kNumCurrencies in step, so both must change together.
static_assert(sizeof(kCurrencyTexts) / sizeof(kCurrencyTexts[0]) ==
              CurrencyCode::kNumCurrencies);

}  // namespace

CurrencyCode CurrencyCode::FromChars(absl::string_view chars) {
  uint32_t value = 0;
  for (size_t i = 0; i < chars.size() && i < 3; ++i) {
    // The first character goes into the lowest byte: "EUR" gives 0x525545. The cast to unsigned
    // char stops a byte of 0x80 or more from being sign-extended over the other positions.
    // Characters after the third are ignored, and letter case is kept.
    value |= static_cast<uint32_t>(static_cast<unsigned char>(chars[i])) << (8 * i);
  }
  return CurrencyCode(value);
}

std::string CurrencyCode::ToString() const {
  std::string text;
  // Stops once only zero bytes remain, so a shorter text comes back at its own length and value 0
  // gives an empty string.
  for (uint32_t v = value_; v != 0 && text.size() < 3; v >>= 8) {
    text.push_back(static_cast<char>(v & 0xFF));
  }
  return text;
}

namespace internal {
// `index` is not checked and must be from 0 to kNumCurrencies - 1. The view points at a string
// literal, so it stays valid.
absl::string_view KnownCurrencyText(int index) { return kCurrencyTexts[index]; }
}  // namespace internal

CurrencyCode CurrencyCode::Iterator::Next() {
  // Once the end is reached, further calls return a default code and leave next_ alone, so the
  // table is not read past its end.
  if (Done()) return CurrencyCode();
  return FromChars(kCurrencyTexts[next_++]);
}

}  // namespace i18n_identifiers
