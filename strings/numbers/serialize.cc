/*
 * Turns integers and floating-point values into big-endian byte strings that sort as the numbers
 * do, and back. An encoder first maps its value to an unsigned integer with the same order, then
 * PutBig32 or PutBig64 writes the bytes; a decoder loads them after a length check and undoes the
 * mapping. The reverse-order functions complement the value and reuse the ordinary ones.
 */
#include "strings/numbers/serialize.h"

#include <cstring>

#include "absl/base/casts.h"
#include "absl/base/internal/endian.h"
#include "absl/log/check.h"

namespace TOLVAx_strings {
namespace {

using ui32 = uint32_t;
using ui64 = uint64_t;

constexpr ui32 kSign32 = 0x80000000u;
constexpr ui64 kSign64 = 0x8000000000000000ull;

void PutBig32(ui32 v, std::string* out) {
  // Resizing, not appending, drops what out held before; the store then overwrites all four bytes.
  out->resize(sizeof(v));
  absl::big_endian::Store32(out->data(), v);
}

void PutBig64(ui64 v, std::string* out) {
  out->resize(sizeof(v));
  absl::big_endian::Store64(out->data(), v);
}

ui32 GetBig32(absl::string_view key) {
  // Load32 reads four bytes whatever the view's length, so this must come first. CHECK stays
  // active in optimized builds.
  CHECK(key.size() == sizeof(ui32));
  return absl::big_endian::Load32(key.data());
}

ui64 GetBig64(absl::string_view key) {
  CHECK(key.size() == sizeof(ui64));
  return absl::big_endian::Load64(key.data());
}

// Positive values get the sign bit set; negative ones are negated as
// unsigned, which reverses their order and puts them below every positive.
ui64 DoubleBitsToKey(ui64 b) { return (b & kSign64) ? 0 - b : (b | kSign64); }
// Negation undoes itself: -2.0 has bits C000000000000000 and key 4000000000000000, and 0 - k
// restores the bits. Both zeros have key 8000000000000000, which decodes to bits 0.
ui64 KeyToDoubleBits(ui64 k) { return (k & kSign64) ? (k ^ kSign64) : 0 - k; }
ui32 FloatBitsToKey(ui32 b) { return (b & kSign32) ? 0 - b : (b | kSign32); }
ui32 KeyToFloatBits(ui32 k) { return (k & kSign32) ? (k ^ kSign32) : 0 - k; }

}  // namespace

void OrderedStringFromInt32(int32_t value, std::string* out) {
  // Flipping the sign bit lifts non-negative values above negative ones: -1 is FFFFFFFF and
  // becomes 7FFFFFFF, just below the 80000000 of 0.
  PutBig32(static_cast<ui32>(value) ^ kSign32, out);
}

void OrderedStringFromInt64(int64_t value, std::string* out) {
  PutBig64(static_cast<ui64>(value) ^ kSign64, out);
}

std::string Int32ToOrderedString(int32_t value) {
  std::string out;
  OrderedStringFromInt32(value, &out);
  return out;
}

std::string Int64ToOrderedString(int64_t value) {
  std::string out;
  OrderedStringFromInt64(value, &out);
  return out;
}

int32_t OrderedStringToInt32(absl::string_view key) {
  return static_cast<int32_t>(GetBig32(key) ^ kSign32);
}

int64_t OrderedStringToInt64(absl::string_view key) {
  return static_cast<int64_t>(GetBig64(key) ^ kSign64);
}

void ReverseOrderedStringFromInt32(int32_t value, std::string* out) {
  // ~value is -value - 1, which reverses the order and, unlike negation, cannot overflow at the
  // minimum.
  OrderedStringFromInt32(~value, out);
}

void ReverseOrderedStringFromInt64(int64_t value, std::string* out) {
  OrderedStringFromInt64(~value, out);
}

std::string Int32ToReverseOrderedString(int32_t value) {
  return Int32ToOrderedString(~value);
}

std::string Int64ToReverseOrderedString(int64_t value) {
  return Int64ToOrderedString(~value);
}

int32_t ReverseOrderedStringToInt32(absl::string_view key) {
  return ~OrderedStringToInt32(key);
}

int64_t ReverseOrderedStringToInt64(absl::string_view key) {
  return ~OrderedStringToInt64(key);
}

void KeyFromDouble(double value, std::string* out) {
  PutBig64(DoubleBitsToKey(absl::bit_cast<ui64>(value)), out);
}

void KeyFromFloat(float value, std::string* out) {
  PutBig32(FloatBitsToKey(absl::bit_cast<ui32>(value)), out);
}

std::string DoubleToKey(double value) {
  std::string out;
  KeyFromDouble(value, &out);
  return out;
}

std::string FloatToKey(float value) {
  std::string out;
  KeyFromFloat(value, &out);
  return out;
}

// A key of another length is refused rather than read past its end.
double KeyToDouble(absl::string_view key) {
  return absl::bit_cast<double>(KeyToDoubleBits(GetBig64(key)));
}

float KeyToFloat(absl::string_view key) {
  return absl::bit_cast<float>(KeyToFloatBits(GetBig32(key)));
}

}  // namespace TOLVAx_strings
