/*
 * Reads numbers from text and writes them back, with set results for missing, malformed and
 * out-of-range values. Parsers built on the C conversions first copy a string view into a
 * terminated string, then compare the end pointer with the start to tell "no number" from zero.
 * ParseDoubleRange moves a small cursor class over such a copy. The round-trip formatters aim for
 * short text that reads back to the same value. Nothing is kept between calls except errno, which
 * the C conversions may set.
 */
#include "strings/numbers/numbers.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "absl/log/log.h"
#include "absl/status/status.h"
#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"

namespace TOLVAx_strings {
namespace {

// A conversion that finds no digits leaves `end` at the start, so "abc" gives `deflt` while "0"
// gives a real 0. Text after the number is ignored: "12abc" gives 12.
template <typename T, typename Convert>
T ParseLeading(absl::string_view text, T deflt, Convert convert) {
  const std::string copy(text);  // NUL-terminated for the C conversion
  char* end = const_cast<char*>(copy.c_str());
  const auto value = convert(copy.c_str(), &end);
  if (end == copy.c_str()) return deflt;
  return static_cast<T>(value);
}

// Saturates where long is wider than 32 bits: 3000000000 becomes 2147483647 instead of wrapping to
// a negative number.
int32_t ClampToInt32(long value) {
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

// Negative values down to -4294967295 wrap modulo 2^32, so -5 gives 4294967291; values further
// from zero on either side give 0xFFFFFFFF.
uint32_t WrapToUInt32(long long value) {
  constexpr long long kLimit = 0xFFFFFFFFLL;
  if (value < -kLimit || value > kLimit) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(value);
}

// Digit value of c in bases up to 36, or 36 for a non-digit.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // Not below any base up to 36, so the callers' range test also rejects non-digits.
  return 36;
}

// The C conversions reject other bases without setting the end pointer.
bool ValidBase(int base) { return base == 0 || (base >= 2 && base <= 36); }

// strchr also finds the terminator of `set`, so NUL is ruled out first; otherwise the end of the
// text would count as a member.
bool InCharSet(char c, const char* set) {
  return c != '\0' && set != nullptr && std::strchr(set, c) != nullptr;
}

}  // namespace

// ---- Leading-value parsers -------------------------------------------------

int32_t ParseLeadingInt32Value(absl::string_view text, int32_t deflt) {
  // Base 0 follows the prefix: "0x10" gives 16 and "010" gives 8.
  const long value = ParseLeading<long>(
      text, deflt, [](const char* s, char** end) { return std::strtol(s, end, 0); });
  return ClampToInt32(value);
}

int32_t ParseLeadingDec32Value(absl::string_view text, int32_t deflt) {
  // Base 10 knows no prefix: "010" gives 10, and "0x10" gives 0 because reading stops at the x.
  const long value = ParseLeading<long>(
      text, deflt, [](const char* s, char** end) { return std::strtol(s, end, 10); });
  return ClampToInt32(value);
}

uint32_t ParseLeadingUInt32Value(absl::string_view text, uint32_t deflt) {
  const std::string copy(text);  // NUL-terminated for the C conversion
  char* end = const_cast<char*>(copy.c_str());
  // The signed 64-bit conversion keeps a minus sign visible to WrapToUInt32.
  const long long value = std::strtoll(copy.c_str(), &end, 0);
  if (end == copy.c_str()) return deflt;
  return WrapToUInt32(value);
}

uint32_t ParseLeadingUDec32Value(absl::string_view text, uint32_t deflt) {
  const std::string copy(text);  // NUL-terminated for the C conversion
  char* end = const_cast<char*>(copy.c_str());
  const long long value = std::strtoll(copy.c_str(), &end, 10);
  if (end == copy.c_str()) return deflt;
  return WrapToUInt32(value);
}

int64_t ParseLeadingInt64Value(absl::string_view text, int64_t deflt) {
  // strtoll saturates by itself, so no clamp is needed for out-of-range text.
  return ParseLeading<int64_t>(
      text, deflt, [](const char* s, char** end) { return std::strtoll(s, end, 0); });
}

int64_t ParseLeadingDec64Value(absl::string_view text, int64_t deflt) {
  return ParseLeading<int64_t>(
      text, deflt, [](const char* s, char** end) { return std::strtoll(s, end, 10); });
}

uint64_t ParseLeadingUInt64Value(absl::string_view text, uint64_t deflt) {
  // strtoull negates modulo 2^64 after a minus sign, so "-1" gives UINT64_MAX, the same as a value
  // that is too large.
  return ParseLeading<uint64_t>(
      text, deflt, [](const char* s, char** end) { return std::strtoull(s, end, 0); });
}

uint64_t ParseLeadingUDec64Value(absl::string_view text, uint64_t deflt) {
  return ParseLeading<uint64_t>(
      text, deflt, [](const char* s, char** end) { return std::strtoull(s, end, 10); });
}

uint64_t ParseLeadingHex64Value(absl::string_view text, uint64_t deflt) {
  return ParseLeading<uint64_t>(
      text, deflt, [](const char* s, char** end) { return std::strtoull(s, end, 16); });
}

double ParseLeadingDoubleValue(const char* text, double deflt) {
  if (text == nullptr) return deflt;
  const int saved_errno = errno;
  // Cleared so that ERANGE can only come from strtod; the caller's value is put back afterwards.
  // "1e999" thus gives `deflt`, not infinity.
  errno = 0;
  char* end = const_cast<char*>(text);
  const double value = std::strtod(text, &end);
  const bool range_error = errno == ERANGE;
  errno = saved_errno;
  if (end == text || range_error) return deflt;
  return value;
}

bool ParseLeadingBoolValue(absl::string_view text, bool deflt) {
  size_t begin = 0;
  while (begin < text.size() && absl::ascii_isspace(text[begin])) ++begin;
  size_t end = begin;
  while (end < text.size() && absl::ascii_isalnum(text[end])) ++end;
  // The word is compared as a whole: " Yes, sir" is true, while "yes1" has four characters, is not
  // "true" and gives `deflt`.
  const absl::string_view word = text.substr(begin, end - begin);
  switch (word.size()) {
    case 1:
      if (word == "1" || word == "y" || word == "Y") return true;
      if (word == "0" || word == "n" || word == "N") return false;
      return deflt;
    case 2:
      return absl::EqualsIgnoreCase(word, "no") ? false : deflt;
    case 3:
      return absl::EqualsIgnoreCase(word, "yes") ? true : deflt;
    case 4:
      return absl::EqualsIgnoreCase(word, "true") ? true : deflt;
    case 5:
      return absl::EqualsIgnoreCase(word, "false") ? false : deflt;
    default:
      return deflt;
  }
}

// ---- 32-bit strtol/strtoul ----------------------------------------------------

int32_t strto32_adapter(const char* nptr, char** endptr, int base) {
  const int saved_errno = errno;
  errno = 0;
  const long result = std::strtol(nptr, endptr, base);
  // Here strtol itself overflowed and errno is already ERANGE, so only the result has to be
  // narrowed.
  if (errno == ERANGE && result == LONG_MIN) return std::numeric_limits<int32_t>::min();
  if (errno == ERANGE && result == LONG_MAX) return std::numeric_limits<int32_t>::max();
  // The value fits a 64-bit long but not 32 bits, so errno is set by hand: "2147483648" gives
  // 2147483647 with ERANGE.
  if (errno == 0 && result < std::numeric_limits<int32_t>::min()) {
    errno = ERANGE;
    return std::numeric_limits<int32_t>::min();
  }
  if (errno == 0 && result > std::numeric_limits<int32_t>::max()) {
    errno = ERANGE;
    return std::numeric_limits<int32_t>::max();
  }
  // On success the caller's errno comes back, as a successful strtol would have left it.
  if (errno == 0) errno = saved_errno;
  return static_cast<int32_t>(result);
}

uint32_t strtou32_adapter(const char* nptr, char** endptr, int base) {
  const int saved_errno = errno;
  errno = 0;
  // Kept locally because the sign test below needs it even when the caller passes no `endptr`.
  char* end = nullptr;
  const unsigned long result = std::strtoul(nptr, &end, base);
  if (endptr != nullptr) *endptr = end;
  if (errno == ERANGE && result == ULONG_MAX) return std::numeric_limits<uint32_t>::max();
  // strtoul negates a value after a minus sign modulo 2^64 without an error
  // ("-1" gives ULONG_MAX, "-18446744073709551615" gives 1); every negative
  // value but zero is out of range here.
  const char* p = nptr;
  while (absl::ascii_isspace(static_cast<unsigned char>(*p))) ++p;
  // `end > p` requires that digits were converted, so a lone "-" is not a negative number. "-0" is
  // one, but its result 0 is in range.
  const bool negative = *p == '-' && end > p;
  if (errno == 0 && (result > std::numeric_limits<uint32_t>::max() ||
                     (negative && result != 0))) {
    errno = ERANGE;
    return std::numeric_limits<uint32_t>::max();
  }
  if (errno == 0) errno = saved_errno;
  return static_cast<uint32_t>(result);
}

// `consumed` includes leading whitespace and the sign: "  -12x" gives -12 with 5 consumed. It is 0
// when there is no number or the base is invalid.
int32_t ParseInt32Prefix(absl::string_view text, size_t* consumed, int base) {
  if (consumed != nullptr) *consumed = 0;
  if (!ValidBase(base)) return 0;
  const std::string copy(text);  // NUL-terminated for the C conversion
  char* end = const_cast<char*>(copy.c_str());
  const int32_t value = strto32_adapter(copy.c_str(), &end, base);
  if (consumed != nullptr) *consumed = end - copy.c_str();
  return value;
}

int64_t ParseInt64Prefix(absl::string_view text, size_t* consumed, int base) {
  if (consumed != nullptr) *consumed = 0;
  if (!ValidBase(base)) return 0;
  const std::string copy(text);  // NUL-terminated for the C conversion
  char* end = const_cast<char*>(copy.c_str());
  // Saturates at the 64-bit limits, and errno stays as strtoll leaves it.
  const int64_t value = std::strtoll(copy.c_str(), &end, base);
  if (consumed != nullptr) *consumed = end - copy.c_str();
  return value;
}

// The whole text must be a number, apart from surrounding whitespace. After a failure `out` tells
// how far it got: 12 for "12z" in base 10, the maximum on overflow, 0 for a minus sign or empty
// text.
bool safe_strtosize_t_base(absl::string_view text, size_t* out, int base) {
  *out = 0;
  text = absl::StripAsciiWhitespace(text);
  if (text.empty() || text[0] == '-') return false;
  if (text[0] == '+') text.remove_prefix(1);
  // Looked for after the sign is gone, so "+0x1F" is accepted in bases 0 and 16.
  const bool hex_prefix =
      text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (base == 16) {
    if (hex_prefix) text.remove_prefix(2);
  } else if (base == 0) {
    if (hex_prefix) {
      base = 16;
      text.remove_prefix(2);
    } else if (!text.empty() && text[0] == '0') {
      // The zero stays as an octal digit, so a lone "0" still has something to parse.
      base = 8;
    } else {
      base = 10;
    }
  } else if (base < 2 || base > 36) {
    return false;
  }
  // Catches a bare sign or prefix, such as "+" or "0x".
  if (text.empty()) return false;

  constexpr size_t kMax = std::numeric_limits<size_t>::max();
  size_t value = 0;
  for (char c : text) {
    const int digit = DigitValue(c);
    if (digit >= base) {
      *out = value;
      return false;
    }
    // Tested before multiplying, so nothing wraps. With 64 bits, base 10 and value
    // 1844674407370955161, digit 5 still passes, while for digit 6 the quotient drops to one less
    // and the test fails.
    if (value > (kMax - digit) / base) {
      *out = kMax;
      return false;
    }
    value = value * base + digit;
  }
  *out = value;
  return true;
}

absl::StatusOr<uint64_t> SafeAtoiKmgt(const char* text) {
  char* end = const_cast<char*>(text);
  const uint64_t n = std::strtoull(text, &end, 10);
  if (*end == '\0') return n;
  // Only the character where the digits stop is looked at, in either case: "5k" and "5KB" both
  // give 5120.
  switch (absl::ascii_toupper(*end)) {
    case 'K':
      return n << 10;
    case 'M':
      return n << 20;
    case 'G':
      return n << 30;
    case 'T':
      return n << 40;
  }
  return absl::InvalidArgumentError(absl::StrFormat(
      "Invalid mnemonic: '%c'; should be one of 'K', 'M', 'G', and 'T'.", *end));
}

uint64_t atoi_kmgt(const char* text) {
  absl::StatusOr<uint64_t> value = SafeAtoiKmgt(text);
  // A bad suffix ends the process; SafeAtoiKmgt is the form that reports it.
  if (!value.ok()) LOG(FATAL) << value.status().message();
  return *value;
}

// True when `n` is zero or negative. NUL is not a hex digit, so a C string shorter than `n` ends
// the loop at its terminator.
bool HexDigitsPrefix(const char* p, int n) {
  for (int i = 0; i < n; ++i) {
    if (!absl::ascii_isxdigit(p[i])) return false;
  }
  return true;
}

bool StringToFp(absl::string_view text, uint64_t* fp) {
  // Sixteen digits of four bits fill the 64 bits exactly, so the shift below loses nothing. `fp`
  // is written only once they have all passed.
  if (text.size() != 16) return false;
  uint64_t value = 0;
  for (char c : text) {
    const int digit = DigitValue(c);
    if (digit >= 16) return false;
    value = (value << 4) | digit;
  }
  *fp = value;
  return true;
}

// "007" becomes "7" and "000" becomes "0", so a string of zeros never ends up empty.
void ConsumeStrayLeadingZeroes(std::string* s) {
  if (s->size() < 2 || (*s)[0] != '0') return;
  const size_t first_other = s->find_first_not_of('0');
  if (first_other == std::string::npos) {
    s->assign("0");
    return;
  }
  s->erase(0, first_other);
}

// ---- ParseDoubleRange ------------------------------------------------------------

namespace {

// A cursor over a private copy of the text. The reading methods move `pos_` only when they
// succeed, so ParseDoubleRange can try one after another. The options are held by reference and
// must outlive the parser.
class RangeParser {
 public:
  RangeParser(absl::string_view text, const DoubleRangeOptions& opts)
      : text_(text),
        opts_(opts),
        separators_(opts.separators != nullptr ? opts.separators : ""),
        terminators_(opts.acceptable_terminators != nullptr ? opts.acceptable_terminators
                                                            : "") {}

  size_t pos() const { return pos_; }
  bool AtEnd() const { return pos_ >= text_.size(); }
  // NUL stands for the end, so callers need no bounds check; the separator and terminator tests
  // reject it.
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
  void Advance(size_t n) { pos_ += n; }
  void SetPos(size_t pos) { pos_ = pos; }
  bool used_currency() const { return used_currency_; }
  bool IsSeparator(char c) const { return InCharSet(c, separators_); }
  bool IsTerminator(char c) const { return InCharSet(c, terminators_); }

  bool EatCurrency() {
    if (!opts_.allow_currency || Peek() != '$') return false;
    ++pos_;
    // Never cleared, so a "$" before either bound counts for the whole range.
    used_currency_ = true;
    return true;
  }

  // A separator byte; with "." among the separators, ".." is one too.
  bool EatSeparator() {
    const char c = Peek();
    if (!IsSeparator(c)) return false;
    ++pos_;
    // Without this step "3..7" would go on at ".7" and read 0.7 as its upper bound.
    if (c == '.' && Peek() == '.') ++pos_;
    return true;
  }

  // Reads one bound: "?" (when allowed) is an open bound (*open set), else a
  // number read with strtod. A number's trailing "." is left to the
  // separator when "." separates; otherwise *trailing_dot records it.
  bool ReadNumber(double* value, bool* open, bool* trailing_dot) {
    *open = false;
    *trailing_dot = false;
    const char c = Peek();
    if (opts_.allow_unbounded_markers && c == '?') {
      ++pos_;
      *open = true;
      return true;
    }
    // strtod would also take leading whitespace, "inf" and "nan", so the first character is
    // restricted. NUL is tested apart because strchr would find it.
    if (c == '\0' || std::strchr("-+.0123456789", c) == nullptr) return false;
    const char* start = text_.c_str() + pos_;
    char* end = const_cast<char*>(start);
    const double parsed = std::strtod(start, &end);
    size_t used = end - start;
    // A lone "-" or "." passes the test above but is no number.
    if (used == 0) return false;
    if (start[used - 1] == '.') {
      if (IsSeparator('.')) {
        // strtod reads "3." out of "3..7"; giving the dot back leaves both for EatSeparator.
        --used;
      } else {
        *trailing_dot = true;
      }
    }
    *value = parsed;
    pos_ += used;
    return true;
  }

 private:
  const std::string text_;  // NUL-terminated for strtod
  const DoubleRangeOptions& opts_;
  const char* separators_;
  const char* terminators_;
  // Also the offset in the caller's text, since the copy starts at the same byte; `end` is
  // computed from it.
  size_t pos_ = 0;
  bool used_currency_ = false;
};

}  // namespace

// Reads a comparator with one bound, or up to two bounds around a separator, then checks what
// follows. Bounds are stored as they are read, so `from` and `to` may have changed even when the
// result is false.
bool ParseDoubleRange(const char* text, int length, const char** end, double* from,
                      double* to, bool* is_currency, const DoubleRangeOptions& opts) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // The infinities mark sides that stay open: "<5" leaves `from` at minus infinity. With
  // dont_modify_unbounded the caller's values remain there.
  if (!opts.dont_modify_unbounded) {
    *from = -kInf;
    *to = kInf;
  }
  if (opts.allow_currency && is_currency != nullptr) *is_currency = false;
  if (text == nullptr) text = "";
  const size_t size = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
  RangeParser parser(absl::string_view(text, size), opts);

  double value = 0;
  bool open = false;
  bool trailing_dot = false;
  if (opts.allow_comparators && (parser.Peek() == '<' || parser.Peek() == '>')) {
    const bool less = parser.Peek() == '<';
    parser.Advance(1);
    // The "=" is skipped without a trace, so "<5.5" and "<=5.5" both set `to` to 5.5.
    if (parser.Peek() == '=') parser.Advance(1);
    parser.EatCurrency();
    if (!parser.ReadNumber(&value, &open, &trailing_dot)) return false;
    if (!open) (less ? *to : *from) = value;
  } else {
    const bool dollar = parser.EatCurrency();
    int found = 0;
    // With "-" as a separator, a leading "-" may mean "up to" rather than a
    // sign: "-7" is the range up to 7, while "-3-7" starts at -3.
    bool minus_marker = false;
    // Reads the digits without the minus and settles its meaning once it is known whether a
    // separator follows. When two bounds are required the minus can only be a sign, so ReadNumber
    // takes it below.
    if (opts.num_required_bounds < 2 && parser.IsSeparator('-') && !dollar &&
        parser.Peek() == '-') {
      const size_t start = parser.pos();
      parser.Advance(1);
      if (parser.ReadNumber(&value, &open, &trailing_dot)) {
        minus_marker = true;
        found = 1;
      } else {
        // In "-$5" no number follows the minus directly, so it is put back; EatSeparator then
        // takes it, and 5 becomes the upper bound.
        parser.SetPos(start);
      }
    }
    if (!minus_marker && parser.ReadNumber(&value, &open, &trailing_dot)) found = 1;
    // Saved because the second bound reuses `value` and `open`.
    const double first = value;
    const bool first_open = open;

    const bool separator = parser.EatSeparator();
    if (separator) {
      if (found == 1 && !first_open) *from = minus_marker ? -first : first;
      parser.EatCurrency();
      trailing_dot = false;
      // The second bound may be missing: "3-" leaves `to` open and `found` at 1, and the check
      // below decides whether that is enough.
      if (parser.ReadNumber(&value, &open, &trailing_dot)) {
        ++found;
        if (!open) *to = value;
      }
    } else if (found == 1 && !first_open) {
      (minus_marker ? *to : *from) = first;
    }
    // A "?" counts as a found bound although it sets no value.
    if (found < opts.num_required_bounds) return false;
    if (!separator && (opts.require_separator || opts.num_required_bounds == 2)) return false;
  }

  // A range closed by a "." that is also a terminator ends at that ".".
  if (trailing_dot && parser.IsTerminator('.')) parser.SetPos(parser.pos() - 1);
  if (opts.allow_currency && is_currency != nullptr) *is_currency = parser.used_currency();
  if (end != nullptr) *end = text + parser.pos();
  // A well-read range still fails if the wrong character follows it. `end` is set by now, so the
  // caller can see where reading stopped.
  if (parser.AtEnd()) return opts.null_terminator_ok;
  return parser.IsTerminator(parser.Peek());
}

// ---- Formatting --------------------------------------------------------------

std::string ItoaKMGT(int64_t n) {
  std::string result;
  uint64_t magnitude = static_cast<uint64_t>(n);
  if (n < 0) {
    result = "-";
    // Unsigned negation also works for the smallest int64_t, whose magnitude 2^63 has no signed
    // form.
    magnitude = 0 - magnitude;
  }
  // A unit starts at twice its size, so at least 2 is shown: 2047 stays "2047", 2048 is "2K",
  // 2097151 is "2047K" and 2097152 is "2M". The shift drops the remainder.
  if (magnitude < 2048) return absl::StrCat(result, magnitude);
  int shift = 10;
  const char* suffix = "K";
  if (magnitude >= (uint64_t{1} << 41)) {
    shift = 40;
    suffix = "T";
  } else if (magnitude >= (uint64_t{1} << 31)) {
    shift = 30;
    suffix = "G";
  } else if (magnitude >= (uint64_t{1} << 21)) {
    shift = 20;
    suffix = "M";
  }
  return absl::StrCat(result, magnitude >> shift, suffix);
}

size_t u64tostr_base36(uint64_t value, size_t buf_size, char* buffer) {
  if (!(buf_size > 0)) LOG(FATAL) << "Check buf_size > 0 failed: Buffer size must be positive.";
  if (buffer == nullptr) {
    LOG(FATAL) << "Check buffer != nullptr failed: Output buffer must not be nullptr.";
  }
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  char reversed[16];  // 36^13 > 2^64
  size_t count = 0;
  // Digits come lowest first: 71 is 1 * 36 + 35 and gives "z", then "1", which the copy below
  // turns into "1z". The body runs once even for 0, which gives "0".
  do {
    reversed[count++] = kDigits[value % 36];
    value /= 36;
  } while (value != 0);
  // Too small a buffer is left untouched; 0 is no valid length, so it can signal this.
  if (count + 1 > buf_size) return 0;
  for (size_t i = 0; i < count; ++i) buffer[i] = reversed[count - 1 - i];
  buffer[count] = '\0';
  return count;
}

// Padded to the 16 digits StringToFp requires: 255 gives "00000000000000ff".
std::string FpToString(uint64_t fp) { return absl::StrFormat("%016x", fp); }

std::string Uint128ToHexString(absl::uint128 value) {
  // The low half needs its zeros too, or the digits of the high half would shift.
  return absl::StrFormat("%016x%016x", absl::Uint128High64(value), absl::Uint128Low64(value));
}

char* DoubleToBuffer(double value, char* buffer) {
  if (std::isnan(value)) {
    std::strcpy(buffer, "nan");
    return buffer;
  }
  // Fifteen digits keep 0.1 as "0.1"; the result of 0.1 + 0.2 does not read back from them and
  // becomes "0.30000000000000004" below.
  std::snprintf(buffer, kDoubleToBufferSize, "%.*g", 15, value);
  // 15 digits of values near the largest double round up past it and would
  // read back as infinity.
  if (std::fabs(value) <= 1.7976931348623137e308 && std::strtod(buffer, nullptr) == value) {
    return buffer;
  }
  // Seventeen digits identify every finite double. Infinity also gets here and prints as "inf" or
  // "-inf".
  std::snprintf(buffer, kDoubleToBufferSize, "%.*g", 17, value);
  return buffer;
}

std::string RoundTripDtoa(double value) {
  char buffer[kDoubleToBufferSize];
  return DoubleToBuffer(value, buffer);
}

// Takes the shortest round-trip digits and lays them out itself: plain for exponents -4 to 7,
// scientific otherwise.
char* FloatToBuffer(float value, char* buffer) {
  if (std::isnan(value)) {
    std::strcpy(buffer, "nan");
    return buffer;
  }
  if (std::isinf(value)) {
    std::strcpy(buffer, value < 0 ? "-inf" : "inf");
    return buffer;
  }
  // Minus zero needs its own branch: `value < 0` is false for it, so its sign would be lost below.
  if (value == 0) {
    std::strcpy(buffer, std::signbit(value) ? "-0" : "0");
    return buffer;
  }
  // Shortest round-trip digits and the decimal exponent, e.g. "-1.25e-05".
  char sci[kFloatToBufferSize];
  const std::to_chars_result r =
      std::to_chars(sci, sci + sizeof(sci), value, std::chars_format::scientific);
  const absl::string_view text(sci, r.ptr - sci);
  const size_t e = text.find('e');
  std::string digits;
  // Without sign and point "-1.25e-05" leaves "125"; the exponent -5 is read separately.
  for (char c : text.substr(0, e)) {
    if (absl::ascii_isdigit(c)) digits.push_back(c);
  }
  const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());

  std::string out = value < 0 ? "-" : "";
  if (exponent >= -4 && exponent < 8) {
    if (exponent < 0) {
      out.append("0.");
      // 0.00125 has the digits "125" and exponent -3, so two zeros go between the point and the
      // digits.
      out.append(-exponent - 1, '0');
      out.append(digits);
    } else {
      const size_t int_digits = exponent + 1;
      // 1200 has the digits "12" and exponent 3, so two zeros fill up four integer digits; 12.5
      // has "125" and exponent 1, so the point comes after two.
      if (digits.size() <= int_digits) {
        out.append(digits);
        out.append(int_digits - digits.size(), '0');
      } else {
        out.append(digits, 0, int_digits);
        out.push_back('.');
        out.append(digits, int_digits, std::string::npos);
      }
    }
  } else {
    out.push_back(digits[0]);
    if (digits.size() > 1) {
      out.push_back('.');
      out.append(digits, 1, std::string::npos);
    }
    // A sign and at least two exponent digits, as printf writes them: "1e+08".
    absl::StrAppend(&out, absl::StrFormat("e%c%02d", exponent < 0 ? '-' : '+',
                                          exponent < 0 ? -exponent : exponent));
  }
  // The extra byte is the terminator.
  std::memcpy(buffer, out.c_str(), out.size() + 1);
  return buffer;
}

std::string RoundTripFtoa(float value) {
  char buffer[kFloatToBufferSize];
  return FloatToBuffer(value, buffer);
}

std::string SimpleBtoa(bool value) { return value ? "true" : "false"; }

char* FastTimeToBuffer(time_t t, char* buffer) {
  static constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Zero means now, so the epoch itself cannot be formatted.
  if (t == 0) t = std::time(nullptr);
  struct tm tm;
  // A year outside 0 to 9999 does not fit the four-digit field, so the raw seconds are written
  // instead.
  if (gmtime_r(&t, &tm) == nullptr || tm.tm_year < -1900 || tm.tm_year > 9999 - 1900) {
    std::snprintf(buffer, kFastTimeToBufferSize, "Invalid:%lld", static_cast<long long>(t));
    return buffer;
  }
  const char* weekday = tm.tm_wday >= 0 && tm.tm_wday < 7 ? kWeekdays[tm.tm_wday] : "Xxx";
  const char* month = tm.tm_mon >= 0 && tm.tm_mon < 12 ? kMonths[tm.tm_mon] : "Xxx";
  const std::string text =
      absl::StrFormat("%s, %02d %s %04d %02d:%02d:%02d GMT", weekday, tm.tm_mday, month,
                      tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  // Leaves room for the terminator whatever the length of the text.
  const size_t n = std::min(text.size(), static_cast<size_t>(kFastTimeToBufferSize - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return buffer;
}

// Compares digit runs by their value and other bytes one by one, so "a9" comes before "a10". Runs
// are never converted to integers, so their length has no limit.
int AutoDigitStrCmp(absl::string_view a, absl::string_view b, bool strict) {
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (absl::ascii_isdigit(a[i]) && absl::ascii_isdigit(b[j])) {
      size_t a_digits = i;
      while (a_digits < a.size() && a[a_digits] == '0') ++a_digits;
      size_t a_end = a_digits;
      while (a_end < a.size() && absl::ascii_isdigit(a[a_end])) ++a_end;
      size_t b_digits = j;
      while (b_digits < b.size() && b[b_digits] == '0') ++b_digits;
      size_t b_end = b_digits;
      while (b_end < b.size() && absl::ascii_isdigit(b[b_end])) ++b_end;

      // Without leading zeros a longer run is the larger number, and runs of equal length order by
      // their bytes. A run of zeros alone has length 0 and comes first.
      const size_t a_len = a_end - a_digits;
      const size_t b_len = b_end - b_digits;
      if (a_len != b_len) return a_len < b_len ? -1 : 1;
      const int cmp = std::memcmp(a.data() + a_digits, b.data() + b_digits, a_len);
      if (cmp != 0) return cmp < 0 ? -1 : 1;
      const size_t a_zeros = a_digits - i;
      const size_t b_zeros = b_digits - j;
      // Equal values are a tie unless `strict`, where more zeros come first: "a01" before "a1".
      // This decides at once, before later text is compared.
      if (strict && a_zeros != b_zeros) return a_zeros > b_zeros ? -1 : 1;
      i = a_end;
      j = b_end;
      continue;
    }
    // Unsigned, so bytes from 0x80 up sort after ASCII whatever the sign of char.
    const unsigned char ca = a[i];
    const unsigned char cb = b[j];
    if (ca != cb) return ca < cb ? -1 : 1;
    ++i;
    ++j;
  }
  if (i == a.size() && j == b.size()) return 0;
  // The text that ran out first comes first.
  return i == a.size() ? -1 : 1;
}

int AutoDigitStrCmpZ(const char* a, const char* b, bool strict) {
  // A null pointer compares like an empty string.
  return AutoDigitStrCmp(a != nullptr ? absl::string_view(a) : absl::string_view(),
                         b != nullptr ? absl::string_view(b) : absl::string_view(), strict);
}

}  // namespace TOLVAx_strings
