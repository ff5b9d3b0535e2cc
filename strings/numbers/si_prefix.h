// Numbers with metric unit prefixes: printing in steps of 1000 ("1.50k",
// "2.0M", "3μ") or 1024 (metric letters "1.5k" or IEC "1.5Ki"), and parsing
// such texts back.
//
//   si_prefix::ToDecimalStringFullySpecified(1500, 1, 2);   // "1.50k"
//   si_prefix::ParseDouble("2.5Mi", &end);                  // 2.5 * 1024^2
#ifndef STRINGS_SI_PREFIX_H_
#define STRINGS_SI_PREFIX_H_

#include <optional>
#include <string>

#include "absl/strings/string_view.h"

namespace TOLVAx_strings {
namespace si_prefix {

enum ExponentBase { kDecimal = 1000, kBinary = 1024 };

// Splits value into a printed mantissa and a power of base. The exponent is
// chosen so that the mantissa is at least `threshold`; values just below a
// step round up to it. Exponents beyond +-8 stay 0 with the scale written
// into the mantissa ("1.50e+27", "3.0*2^90").
void ToExponentAndMantissa(double value, double threshold, int precision,
                           ExponentBase base, std::string* mantissa,
                           int* exponent);

// "k", "M", ... "Y" and "m", "μ", ... "y" for exponents 1..8 and -1..-8;
// with iec an "i" follows (exponent 1 gives "Ki"). Other exponents give "".
std::string ExponentToPrefix(int exponent, bool iec);

std::string ToDecimalStringFullySpecified(double value, double threshold,
                                          int precision);
std::string ToBinaryStringFullySpecified(double value, double threshold,
                                         int precision);
std::string ToIECBinaryStringFullySpecified(double value, double threshold,
                                            int precision);

struct ParseResult {
  double number = 0;
  int exponent = 0;      // -8..8, 0 without a prefix
  bool binary = false;   // an "i" followed the prefix
  absl::string_view rest;
};

// Reads a number (fixed or scientific) and an optional prefix, with an "i"
// right after a prefix. No result when no number starts the text.
std::optional<ParseResult> Consume(absl::string_view text);
// As Consume, but only when the whole text was used.
std::optional<ParseResult> Parse(absl::string_view text);

// C-string form of Consume; on failure value 0, exponent 0, binary false
// and *end == text.
bool Consume(const char* text, double* value, int* exponent, bool* binary,
             const char** end);

// number * 1000^exponent; a consumed "i" is given back (*end points at it).
double ParseDecimalDouble(const char* text, const char** end);
// number * 1024^exponent.
double ParseBinaryDouble(const char* text, const char** end);
// number * (1024 with an "i", else 1000)^exponent.
double ParseDouble(const char* text, const char** end);

// The same scalings as optionals. *rest receives the unparsed text; with a
// null rest the whole text must be used.
std::optional<double> ParseOptionalDecimalDouble(absl::string_view text,
                                                 std::string* rest);
std::optional<double> ParseOptionalBinaryDouble(absl::string_view text,
                                                std::string* rest);
std::optional<double> ParseOptionalDouble(absl::string_view text,
                                          std::string* rest);

double ExponentToMultiplier(int exponent, bool binary);

// Orders by ParseDouble value, then by strcmp of the unparsed rests.
bool LessThan(const std::string& a, const std::string& b);

}  // namespace si_prefix
}  // namespace TOLVAx_strings

#endif  // STRINGS_SI_PREFIX_H_
