// Conversions between numbers and text with this library's fixed rules.
//
// Parsing: the ParseLeading* family reads a number at the start of a text
// and falls back to a caller's default; the strict forms accept a whole text
// or nothing. Formatting: size texts, base-36, fingerprints, round-tripping
// doubles and floats, RFC 1123 dates. AutoDigitStrCmp orders embedded
// numbers by value.
//
//   int32_t v = TOLVAx_strings::ParseLeadingInt32Value("0x10", 7);  // 16
//   uint64_t n = TOLVAx_strings::atoi_kmgt("2m");                    // 2097152
//   std::string s = TOLVAx_strings::RoundTripDtoa(0.1);             // "0.1"
#ifndef TOLVA_STRINGS_NUMBERS_NUMBERS_H_
#define TOLVA_STRINGS_NUMBERS_NUMBERS_H_

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "absl/numeric/int128.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"

namespace TOLVAx_strings {

// ---- Leading-value parsers -------------------------------------------------
// Each converts the longest valid prefix of `text` (leading whitespace, a
// sign and, for base 0, a "0x" or "0" prefix allowed), ignores what follows,
// and returns `deflt` when no digit was converted.

// strtol, base 0, clamped to the int32 range.
int32_t ParseLeadingInt32Value(absl::string_view text, int32_t deflt);
// strtol, base 10, clamped to the int32 range.
int32_t ParseLeadingDec32Value(absl::string_view text, int32_t deflt);
// strtoll, base 0. Values within +-(2^32 - 1) are taken modulo 2^32 (so "-1"
// gives 0xFFFFFFFF); any other value gives 0xFFFFFFFF.
uint32_t ParseLeadingUInt32Value(absl::string_view text, uint32_t deflt);
// strtoll, base 10, otherwise as ParseLeadingUInt32Value.
uint32_t ParseLeadingUDec32Value(absl::string_view text, uint32_t deflt);
// strtoll, base 0 / 10, saturated at the int64 limits.
int64_t ParseLeadingInt64Value(absl::string_view text, int64_t deflt);
int64_t ParseLeadingDec64Value(absl::string_view text, int64_t deflt);
// strtoull, base 0 / 10 / 16.
uint64_t ParseLeadingUInt64Value(absl::string_view text, uint64_t deflt);
uint64_t ParseLeadingUDec64Value(absl::string_view text, uint64_t deflt);
uint64_t ParseLeadingHex64Value(absl::string_view text, uint64_t deflt);
// strtod; `deflt` also when the value is out of range.
double ParseLeadingDoubleValue(const char* text, double deflt);
// Reads one word (ASCII letters and digits) after leading whitespace:
// "1", "y", "yes", "true" are true; "0", "n", "no", "false" are false
// (words of 2 to 5 bytes in any case). Anything else gives `deflt`.
bool ParseLeadingBoolValue(absl::string_view text, bool deflt);

// ---- 32-bit strtol/strtoul ----------------------------------------------------
// Like strtol/strtoul but for 32-bit results: an out-of-range value returns
// the 32-bit limit of its sign (0xFFFFFFFF for every out-of-range unsigned
// value, "-1" included) with errno set to ERANGE. On success errno keeps the
// value it had before the call.
int32_t strto32_adapter(const char* nptr, char** endptr, int base);
uint32_t strtou32_adapter(const char* nptr, char** endptr, int base);

// Parses a number at the start of `text`; `consumed` (when non-null)
// receives the number of bytes used, 0 when none.
int32_t ParseInt32Prefix(absl::string_view text, size_t* consumed, int base);
int64_t ParseInt64Prefix(absl::string_view text, size_t* consumed, int base);

// Strict: the whole text (less surrounding ASCII whitespace) must be one
// unsigned number in `base` (0 picks 16 after "0x", 8 after "0", else 10;
// base 16 takes an optional "0x"; others must be 2 to 36). An optional "+"
// is allowed, "-" is not. `*out` is 0 on a sign or syntax failure, the value
// read so far at a bad byte, and the largest value on overflow.
bool safe_strtosize_t_base(absl::string_view text, size_t* out, int base);

// A decimal number with an optional binary size suffix K, M, G or T (either
// case; bytes after it are ignored): "5KB" is 5120. Any other suffix is an
// InvalidArgument error "Invalid mnemonic: 'x'; should be one of 'K', 'M',
// 'G', and 'T'.".
absl::StatusOr<uint64_t> SafeAtoiKmgt(const char* text);
// As SafeAtoiKmgt for text the program controls (flags, constants): a bad
// suffix ends the process with the same message.
uint64_t atoi_kmgt(const char* text);

// True when n <= 0 or the first n bytes of p are all hexadecimal digits.
bool HexDigitsPrefix(const char* p, int n);

// Reads exactly 16 hexadecimal digits (either case); the inverse of
// FpToString.
bool StringToFp(absl::string_view text, uint64_t* fp);

// "007" becomes "7"; a string of only zeros keeps one.
void ConsumeStrayLeadingZeroes(std::string* s);

// Options of ParseDoubleRange.
struct DoubleRangeOptions {
  // Bytes that separate the two bounds; with ".", ".." is a separator too.
  const char* separators = "-";
  // Bytes that may follow the range.
  const char* acceptable_terminators = "";
  // How many bounds must be present: 0, 1 or 2.
  int num_required_bounds = 0;
  bool require_separator = false;
  // The end of the text is an acceptable terminator.
  bool null_terminator_ok = true;
  // "?" stands for an open bound.
  bool allow_unbounded_markers = false;
  // Open bounds leave *from / *to as the caller set them.
  bool dont_modify_unbounded = false;
  // A "$" may precede a number; *is_currency tells whether one did.
  bool allow_currency = false;
  // A leading "<", "<=", ">" or ">=" gives a one-sided range.
  bool allow_comparators = false;
};

// Parses a range such as "3-7", "-7", "3-", "<5" or "$3-$7" from `text`
// (`length` bytes, or NUL-terminated when length is -1). Open bounds are
// -inf / +inf. `*end` (when non-null) receives the position after the range.
bool ParseDoubleRange(const char* text, int length, const char** end,
                      double* from, double* to, bool* is_currency,
                      const DoubleRangeOptions& opts);

// ---- Formatting --------------------------------------------------------------

// A size with a binary suffix, truncated: 2047 -> "2047", 3000 -> "2K",
// 2097152 -> "2M", -3145728 -> "-3M".
std::string ItoaKMGT(int64_t n);

// Writes `value` in base 36 (lower-case digits) and a NUL into `buffer`;
// returns the number of digits, or 0 when the buffer is too small. A zero
// buffer size or a null buffer is a fatal error.
size_t u64tostr_base36(uint64_t value, size_t buf_size, char* buffer);

// Exactly 16 lower-case hexadecimal digits.
std::string FpToString(uint64_t fp);
// Exactly 32 lower-case hexadecimal digits, high half first.
std::string Uint128ToHexString(absl::uint128 value);

// Shortest of "%.15g" / "%.17g" that reads back to the same double; "nan"
// for NaN, "inf" and "-inf" for the infinities.
inline constexpr int kDoubleToBufferSize = 32;
std::string RoundTripDtoa(double value);
char* DoubleToBuffer(double value, char* buffer);

// The shortest decimal digits that read back to the same float: fixed
// notation for magnitudes from 1e-4 to below 1e8, else "1.5e-05" style.
inline constexpr int kFloatToBufferSize = 24;
std::string RoundTripFtoa(float value);
char* FloatToBuffer(float value, char* buffer);

// "true" or "false".
std::string SimpleBtoa(bool value);

// RFC 1123 date in UTC ("Sun, 06 Nov 1994 08:49:37 GMT"); t = 0 means now.
// A time that cannot be written gives "Invalid:" and t in decimal.
inline constexpr int kFastTimeToBufferSize = 30;
char* FastTimeToBuffer(time_t t, char* buffer);

// Compares two texts byte by byte, except that runs of ASCII digits compare
// by numeric value ("a9" < "a10"). With `strict`, equal numbers with more
// leading zeros are smaller ("a09" < "a9"). Returns -1, 0 or 1.
int AutoDigitStrCmp(absl::string_view a, absl::string_view b, bool strict);
int AutoDigitStrCmpZ(const char* a, const char* b, bool strict);

}  // namespace TOLVAx_strings

#endif  // TOLVA_STRINGS_NUMBERS_NUMBERS_H_
