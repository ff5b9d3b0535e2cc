/*
 * Prints numbers with metric or IEC prefixes and parses such texts back. Printing runs through
 * ToExponentAndMantissa, which picks a power of 1000 or 1024 and formats the mantissa, then
 * ExponentToPrefix, which turns that power into letters. Parsing runs through the string_view form
 * of Consume, which splits the text into number, exponent, "i" flag and remainder; its callers
 * differ in the base they apply and in how they treat the remainder.
 */
#include "strings/numbers/si_prefix.h"

#include <cmath>
#include <cstring>

#include "absl/strings/charconv.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"

namespace TOLVAx_strings {
namespace si_prefix {
namespace {

constexpr const char* kPositive[] = {"k", "M", "G", "T", "P", "E", "Z", "Y"};
// Both tables are indexed by the exponent's magnitude minus one. The two-byte entry is the UTF-8
// form of the Greek letter mu.
constexpr const char* kNegative[] = {"m", "\xCE\xBC", "n", "p",
                                     "f", "a",        "z", "y"};

// The exponent of a one-byte prefix letter, or 0.
int LetterExponent(char c) {
  switch (c) {
    case 'E': return 6;
    case 'G': return 3;
    // Only this prefix is accepted in either case; elsewhere case matters, as M is 2 and m is -1.
    case 'K':
    case 'k': return 1;
    case 'M': return 2;
    case 'P': return 5;
    case 'T': return 4;
    case 'Y': return 8;
    case 'Z': return 7;
    case 'a': return -6;
    case 'f': return -5;
    case 'm': return -1;
    case 'n': return -3;
    case 'p': return -4;
    case 'u': return -2;
    case 'y': return -8;
    case 'z': return -7;
    default: return 0;
  }
}

std::optional<double> ParseOptional(absl::string_view text, std::string* rest,
                                     bool decimal, bool binary) {
  std::optional<ParseResult> r = Consume(text);
  if (!r) return std::nullopt;
  absl::string_view left = r->rest;
  bool use_binary = binary || (!decimal && r->binary);
  // A decimal reading does not use the "i", so the remainder is widened by one byte to include it.
  // "2Ki" gives 2000 with rest "i", or no result when rest is null.
  if (decimal && r->binary) left = text.substr(text.size() - left.size() - 1);
  if (rest == nullptr && !left.empty()) return std::nullopt;
  if (rest != nullptr) rest->assign(left.data(), left.size());
  return r->number * ExponentToMultiplier(r->exponent, use_binary);
}

}  // namespace

void ToExponentAndMantissa(double value, double threshold, int precision,
                           ExponentBase base, std::string* mantissa,
                           int* exponent) {
  // signbit also catches -0.0, which value < 0 would miss.
  const std::string sign = std::signbit(value) ? "-" : "";
  *exponent = 0;
  if (std::isnan(value)) {
    *mantissa = sign + "nan";
    return;
  }
  if (std::isinf(value)) {
    *mantissa = sign + "inf";
    return;
  }
  // Nudge values a hair below a step over it, so 999.99999 at precision 2
  // prints as 1.00k rather than 1000.00.
  const double nudge =
      precision == -4 ? 2.0 : 1.0 + std::pow(10.0, -(precision + 4));
  const double f = std::fabs(value);
  // The nudged g only selects the step; the printed mantissa comes from the unchanged f.
  double g = f * nudge;
  // Near the largest double the nudge itself can overflow.
  if (std::isinf(g)) g = f;
  const double scaled = g / threshold;
  // log2(0) is -infinity, which has no valid conversion to int, so zero must leave here.
  if (scaled == 0) {
    *mantissa = absl::StrFormat("%s%.*f", sign, precision, 0.0);
    return;
  }
  // Finds the largest power that keeps the mantissa at or above threshold. 1500 gives w = 1 and
  // 1.5 with threshold 1, but w = 0 and 1500 with threshold 2.
  const int w = static_cast<int>(
      std::floor(std::log2(scaled) / std::log2(static_cast<double>(base))));
  const double m = f / std::pow(static_cast<double>(base), w);
  // Past the prefix letters the scale is written out as 3 * w or 10 * w: w = 9 becomes e+27 or
  // 2^90.
  if (w >= -8 && w <= 8) {
    *exponent = w;
    *mantissa = absl::StrFormat("%s%.*f", sign, precision, m);
    return;
  }
  // For the tiniest values the power underflows to zero and m is infinite: 5e-324 gives w = -108.
  // Printing value itself avoids the division.
  if (!std::isfinite(m)) {
    *mantissa = absl::StrFormat("%.*e", precision, value);
  } else if (base == kDecimal) {
    *mantissa = absl::StrFormat("%s%.*fe%+d", sign, precision, m, 3 * w);
  } else {
    *mantissa = absl::StrFormat("%s%.*f*2^%d", sign, precision, m, 10 * w);
  }
}

std::string ExponentToPrefix(int exponent, bool iec) {
  if (exponent == 0) return "";
  // The table holds a lower-case k, but the IEC form is "Ki".
  if (exponent == 1 && iec) return "Ki";
  // This check keeps the table index within 0..7.
  if (exponent < -8 || exponent > 8) return "";
  const char* p = exponent > 0 ? kPositive[exponent - 1]
                               : kNegative[-exponent - 1];
  return iec ? absl::StrCat(p, "i") : std::string(p);
}

std::string ToDecimalStringFullySpecified(double value, double threshold,
                                          int precision) {
  std::string mantissa;
  int exponent;
  ToExponentAndMantissa(value, threshold, precision, kDecimal, &mantissa,
                        &exponent);
  // When the mantissa already carries its scale, or is inf or nan, exponent is 0 and nothing is
  // appended.
  return mantissa + ExponentToPrefix(exponent, false);
}

std::string ToBinaryStringFullySpecified(double value, double threshold,
                                         int precision) {
  std::string mantissa;
  int exponent;
  ToExponentAndMantissa(value, threshold, precision, kBinary, &mantissa,
                        &exponent);
  return mantissa + ExponentToPrefix(exponent, false);
}

std::string ToIECBinaryStringFullySpecified(double value, double threshold,
                                            int precision) {
  std::string mantissa;
  int exponent;
  ToExponentAndMantissa(value, threshold, precision, kBinary, &mantissa,
                        &exponent);
  return mantissa + ExponentToPrefix(exponent, true);
}

std::optional<ParseResult> Consume(absl::string_view text) {
  ParseResult r;
  const char* begin = text.data();
  const char* end = begin + text.size();
  absl::from_chars_result fc =
      absl::from_chars(begin, end, r.number, absl::chars_format::general);
  // An out-of-range number such as 1e999 fails here too. In "2E" no digits follow the E, so the
  // number ends before it and the E is read as a prefix.
  if (fc.ec != std::errc() || fc.ptr == begin) return std::nullopt;
  const char* p = fc.ptr;
  if (p < end) {
    // Accepts both UTF-8 spellings, the micro sign and the Greek mu, with the same exponent as
    // "u".
    if (end - p >= 2 && ((p[0] == '\xC2' && p[1] == '\xB5') ||
                         (p[0] == '\xCE' && p[1] == '\xBC'))) {
      r.exponent = -2;
      p += 2;
    } else if ((r.exponent = LetterExponent(*p)) != 0) {
      ++p;
    }
    // Without a prefix an "i" is not consumed: "5i" leaves "i" in rest.
    if (r.exponent != 0 && p < end && *p == 'i') {
      r.binary = true;
      ++p;
    }
  }
  // rest points into the caller's text, which must outlive the result.
  r.rest = absl::string_view(p, end - p);
  return r;
}

std::optional<ParseResult> Parse(absl::string_view text) {
  std::optional<ParseResult> r = Consume(text);
  if (!r || !r->rest.empty()) return std::nullopt;
  return r;
}

bool Consume(const char* text, double* value, int* exponent, bool* binary,
             const char** end) {
  std::optional<ParseResult> r = Consume(absl::string_view(text));
  if (!r) {
    *value = 0;
    *exponent = 0;
    *binary = false;
    *end = text;
    return false;
  }
  *value = r->number;
  *exponent = r->exponent;
  *binary = r->binary;
  *end = r->rest.data();
  return true;
}

double ParseDecimalDouble(const char* text, const char** end) {
  double value;
  int exponent;
  bool binary;
  // The return value can be ignored: a failed Consume still sets the outputs, so the result is 0
  // and *end is text.
  Consume(text, &value, &exponent, &binary, end);
  if (binary) --*end;
  return value * ExponentToMultiplier(exponent, false);
}

double ParseBinaryDouble(const char* text, const char** end) {
  double value;
  int exponent;
  bool binary;
  Consume(text, &value, &exponent, &binary, end);
  // The "i" makes no difference here: "2K" and "2Ki" both give 2048.
  return value * ExponentToMultiplier(exponent, true);
}

double ParseDouble(const char* text, const char** end) {
  double value;
  int exponent;
  bool binary;
  Consume(text, &value, &exponent, &binary, end);
  return value * ExponentToMultiplier(exponent, binary);
}

std::optional<double> ParseOptionalDecimalDouble(absl::string_view text,
                                                 std::string* rest) {
  return ParseOptional(text, rest, /*decimal=*/true, /*binary=*/false);
}

std::optional<double> ParseOptionalBinaryDouble(absl::string_view text,
                                                std::string* rest) {
  return ParseOptional(text, rest, /*decimal=*/false, /*binary=*/true);
}

std::optional<double> ParseOptionalDouble(absl::string_view text,
                                          std::string* rest) {
  return ParseOptional(text, rest, /*decimal=*/false, /*binary=*/false);
}

double ExponentToMultiplier(int exponent, bool binary) {
  return std::pow(binary ? 1024.0 : 1000.0, exponent);
}

bool LessThan(const std::string& a, const std::string& b) {
  const char* a_end;
  const char* b_end;
  // Text without a leading number counts as 0 with the whole text as its remainder. "2k" and
  // "2000" tie on both value and remainder, so neither is less.
  const double x = ParseDouble(a.c_str(), &a_end);
  const double y = ParseDouble(b.c_str(), &b_end);
  if (x != y) return x < y;
  return std::strcmp(a_end, b_end) < 0;
}

}  // namespace si_prefix
}  // namespace TOLVAx_strings
