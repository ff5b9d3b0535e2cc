// Number parsing of any text, and the formatters that parsing must undo:
// doubles and floats written for a round trip read back to the same value,
// fingerprints and base-36 digits back to the same integer.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "absl/numeric/int128.h"
#include "absl/strings/numbers.h"
#include "absl/strings/string_view.h"
#include "strings/numbers/numbers.h"
#include "testing/fuzz/fuzz_support.h"

namespace {

namespace s = TOLVAx_strings;

// Builds a value from the first bytes of the input. Missing bytes stay zero, so short or empty
// input still gives a defined value.
template <typename T>
T Load(const std::string& bytes) {
  T v{};
  std::memcpy(&v, bytes.data(), std::min(sizeof(T), bytes.size()));
  return v;
}

int Sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

TOLVA_FUZZ_TARGET(numbers_fuzzer) {
  tolva_fuzz::QuietLogs();
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The text up to its first NUL, for the functions that take a C string and the pointer checks
  // that need its real end.
  const std::string c_text = text.substr(0, strnlen(text.data(), text.size()));

  // The parsers run on arbitrary text with a default of 7; their results are not checked.
  s::ParseLeadingInt32Value(text, 7);
  s::ParseLeadingDec32Value(text, 7);
  s::ParseLeadingUInt32Value(text, 7);
  s::ParseLeadingUDec32Value(text, 7);
  s::ParseLeadingInt64Value(text, 7);
  s::ParseLeadingDec64Value(text, 7);
  s::ParseLeadingUInt64Value(text, 7);
  s::ParseLeadingUDec64Value(text, 7);
  s::ParseLeadingHex64Value(text, 7);
  s::ParseLeadingDoubleValue(c_text.c_str(), 7.0);
  s::ParseLeadingBoolValue(text, false);
  // Base 0 lets the prefix decide; the others include both limits, 2 and 36.
  for (int base : {0, 2, 8, 10, 16, 36}) {
    char* end = nullptr;
    s::strto32_adapter(c_text.c_str(), &end, base);
    // The end pointer must stay within the text, its terminator included.
    FUZZ_CHECK(end >= c_text.c_str() && end <= c_text.c_str() + c_text.size());
    s::strtou32_adapter(c_text.c_str(), &end, base);
    FUZZ_CHECK(end >= c_text.c_str() && end <= c_text.c_str() + c_text.size());
    size_t consumed = 0;
    s::ParseInt32Prefix(text, &consumed, base);
    FUZZ_CHECK(consumed <= size);
    s::ParseInt64Prefix(text, &consumed, base);
    FUZZ_CHECK(consumed <= size);
    size_t value = 0;
    // The parser runs in each base, but only base 10 has a second opinion to compare with.
    if (s::safe_strtosize_t_base(text, &value, base) && base == 10) {
      uint64_t again = 0;
      FUZZ_CHECK(absl::SimpleAtoi(text, &again) && again == value) << "disagrees with Abseil";
    }
  }
  (void)s::SafeAtoiKmgt(c_text.c_str());
  s::HexDigitsPrefix(text.data(), static_cast<int>(size));
  uint64_t fp = 0;
  if (s::StringToFp(text, &fp)) {
    // Accepted text may use upper-case digits, so the value and not the text goes round.
    FUZZ_CHECK(s::StringToFp(s::FpToString(fp), &fp));
  }
  std::string zeros = text;
  s::ConsumeStrayLeadingZeroes(&zeros);
  // The two rounds switch the optional syntax on and off together and change the separator, which
  // decides how "." and "-" are read.
  for (bool currency : {false, true}) {
    s::DoubleRangeOptions options;
    options.allow_currency = currency;
    options.allow_comparators = currency;
    options.allow_unbounded_markers = currency;
    options.separators = currency ? "." : "-";
    double from = 0, to = 0;
    bool is_currency = false;
    const char* end = nullptr;
    if (s::ParseDoubleRange(text.data(), static_cast<int>(size), &end, &from, &to, &is_currency,
                            options)) {
      FUZZ_CHECK(end == nullptr || (end >= text.data() && end <= text.data() + size));
    }
    // A length of -1 means up to the NUL, so this call needs `c_text`.
    s::ParseDoubleRange(c_text.c_str(), -1, &end, &from, &to, &is_currency, options);
  }

  // The halves of the input compare consistently both ways.
  const absl::string_view a = absl::string_view(text).substr(0, size / 2);
  const absl::string_view b = absl::string_view(text).substr(size / 2);
  for (bool strict : {false, true}) {
    // Swapping the arguments must flip the sign, or a sort using this order could misbehave.
    FUZZ_CHECK(Sign(s::AutoDigitStrCmp(a, b, strict)) == -Sign(s::AutoDigitStrCmp(b, a, strict)));
    FUZZ_CHECK(s::AutoDigitStrCmp(a, a, strict) == 0);
  }

  // Formatters, on values made of the input's bytes.
  const double d = Load<double>(text);
  const std::string dtoa = s::RoundTripDtoa(d);
  // NaN differs from itself, so comparing it after the round trip would fail.
  if (!std::isnan(d)) {
    double back = 0;
    FUZZ_CHECK(absl::SimpleAtod(dtoa, &back) && back == d) << dtoa;
  }
  const float f = Load<float>(text);
  const std::string ftoa = s::RoundTripFtoa(f);
  if (!std::isnan(f)) {
    float back = 0;
    FUZZ_CHECK(absl::SimpleAtof(ftoa, &back) && back == f) << ftoa;
  }
  const uint64_t u = Load<uint64_t>(text);
  // Unlike the earlier call on raw text, this one must succeed: the formatter writes the 16 digits
  // the parser demands.
  FUZZ_CHECK(s::StringToFp(s::FpToString(u), &fp) && fp == u);
  // A 64-bit value has at most 13 base-36 digits, so 16 bytes hold them and the NUL.
  char base36[16];
  const size_t digits = s::u64tostr_base36(u, sizeof(base36), base36);
  FUZZ_CHECK(digits > 0 && std::strtoull(base36, nullptr, 36) == u) << base36;
  // Three bytes leave room for two digits; a longer value must give 0.
  FUZZ_CHECK(s::u64tostr_base36(u, 3, base36) <= 2);
  s::Uint128ToHexString(absl::MakeUint128(u, ~u));
  // Values of 2^63 and above become negative here, which covers the minus sign.
  s::ItoaKMGT(static_cast<int64_t>(u));
  char time_buffer[s::kFastTimeToBufferSize];
  s::FastTimeToBuffer(static_cast<time_t>(u), time_buffer);
  // A terminator must lie within the buffer, also for times far outside the calendar.
  FUZZ_CHECK(strnlen(time_buffer, sizeof(time_buffer)) < sizeof(time_buffer));
  return 0;
}
