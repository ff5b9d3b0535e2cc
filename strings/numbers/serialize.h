// Fixed-width keys whose memcmp order equals the numeric order of the
// values they encode: signed 32/64-bit integers (also in reverse order),
// doubles and floats.
//
//   std::string k = TOLVAx_strings::Int64ToOrderedString(-5);
//   int64_t v = TOLVAx_strings::OrderedStringToInt64(k);  // -5
//
// The layouts are a storage format: big-endian, integers with the sign bit
// inverted, floating point mapped so that -inf < negatives < 0 < positives
// < +inf. Both zeros encode alike and decode as +0.0.
#ifndef STRINGS_SERIALIZE_H_
#define STRINGS_SERIALIZE_H_

#include <cstdint>
#include <string>

#include "absl/strings/string_view.h"

namespace TOLVAx_strings {

// Integer keys. The decoders require a key of exactly 4 or 8 bytes; any
// other length ends the process.
void OrderedStringFromInt32(int32_t value, std::string* out);
void OrderedStringFromInt64(int64_t value, std::string* out);
std::string Int32ToOrderedString(int32_t value);
std::string Int64ToOrderedString(int64_t value);
int32_t OrderedStringToInt32(absl::string_view key);
int64_t OrderedStringToInt64(absl::string_view key);

// Larger values sort first: the ordered key of ~value.
void ReverseOrderedStringFromInt32(int32_t value, std::string* out);
void ReverseOrderedStringFromInt64(int64_t value, std::string* out);
std::string Int32ToReverseOrderedString(int32_t value);
std::string Int64ToReverseOrderedString(int64_t value);
int32_t ReverseOrderedStringToInt32(absl::string_view key);
int64_t ReverseOrderedStringToInt64(absl::string_view key);

// Floating-point keys (8 and 4 bytes). The decoders read exactly that many
// bytes of a key made by the matching encoder; another length ends the
// process.
void KeyFromDouble(double value, std::string* out);
void KeyFromFloat(float value, std::string* out);
std::string DoubleToKey(double value);
std::string FloatToKey(float value);
double KeyToDouble(absl::string_view key);
float KeyToFloat(absl::string_view key);

}  // namespace TOLVAx_strings

#endif  // STRINGS_SERIALIZE_H_
