// Text helpers of the toolkit: C-syntax number conversions that report
// failure by their result, white-space tests, splitting at one byte and
// appending pieces.
//
//   int v;
//   if (LiteAtoi(" 0x1F ", &v)) ...                 // v == 31
//   std::vector<StringPiece> parts = LiteStrSplit("a;;b", ';');  // a, "", b
//   LiteStrAppend(&out, "key", "=", value);
//
// The conversions never log; callers substitute their defaults.
#ifndef NLP_POMAR_COMPONENTS_COMMON_MOBILE_LITE_STRINGS_H_
#define NLP_POMAR_COMPONENTS_COMMON_MOBILE_LITE_STRINGS_H_

#include <string>
#include <vector>

#include "absl/strings/string_view.h"

namespace nlp_pomar {
namespace mobile {

// A non-owning view of bytes.
using StringPiece = absl::string_view;

// strtol in automatic-base mode (white space, sign, "0x" hexadecimal, "0"
// octal, else decimal). False for a null text and for a result outside
// int32 (`*value` untouched); otherwise stores the result and is true
// exactly when a digit was converted and only white space follows.
bool LiteAtoi(const char* text, int* value);
inline bool LiteAtoi(const std::string& text, int* value) { return LiteAtoi(text.c_str(), value); }

// strtof; stores the result in every case and is true exactly when a
// character was converted and only white space follows. False for null.
bool LiteAtof(const char* text, float* value);
inline bool LiteAtof(const std::string& text, float* value) { return LiteAtof(text.c_str(), value); }

// True when every byte up to the terminating zero is C-locale white space
// (also for ""); false for null.
bool OnlyWhitespaces(const char* text);
inline bool OnlyWhitespaces(const std::string& text) { return OnlyWhitespaces(text.c_str()); }

// Views into `text`: k delimiters give k + 1 pieces, empty ones included;
// an empty text gives none.
std::vector<StringPiece> LiteStrSplit(StringPiece text, char delimiter);

// Appends each piece (strings, views or C strings) in order.
template <typename... Pieces>
void LiteStrAppend(std::string* out, const Pieces&... pieces) {
  for (StringPiece piece : {StringPiece(pieces)...}) out->append(piece.data(), piece.size());
}

}  // namespace mobile
}  // namespace nlp_pomar

#endif  // NLP_POMAR_COMPONENTS_COMMON_MOBILE_LITE_STRINGS_H_
