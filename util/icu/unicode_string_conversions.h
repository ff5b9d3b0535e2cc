// Conversions between UTF-8 strings, UTF-32 strings, UnicodeText and ICU's
// UTF-16 icu::UnicodeString, with a check and a repair for unpaired
// surrogates.
//
//   icu::UnicodeString s = i18n_utils::UnicodeStringFromStringPiece("Grüße");
//   std::string utf8 = i18n_utils::StringFromUnicodeString(s);
//   if (!i18n_utils::IsStructurallyValid(s)) {
//     i18n_utils::CoerceToStructurallyValid(&s, 0xFFFD);
//   }
//
// Conversions do not fail: ill-formed input becomes U+FFFD.
#ifndef TOLVA_UTIL_ICU_UNICODE_STRING_CONVERSIONS_H_
#define TOLVA_UTIL_ICU_UNICODE_STRING_CONVERSIONS_H_

#include <string>

#include "absl/strings/string_view.h"
#include "unicode/unistr.h"
#include "util/utf8/unicode/unicodetext.h"

namespace i18n_utils {

icu::UnicodeString UnicodeStringFromUTF8(const char* text, int length);
icu::UnicodeString UnicodeStringFromStringPiece(absl::string_view text);
icu::UnicodeString UnicodeStringFromUTF32(const std::u32string& text);
icu::UnicodeString UnicodeStringFromUnicodeText(const UnicodeText& text);

std::string StringFromUnicodeString(const icu::UnicodeString& text);
std::u32string UTF32FromUnicodeString(const icu::UnicodeString& text);
// An owned text; characters that are not interchange-valid (controls,
// noncharacters) are repaired as UnicodeText repairs them.
UnicodeText UnicodeTextFromUnicodeString(const icu::UnicodeString& text);

// The index of the first UTF-16 unit from `start` on that is an unpaired
// surrogate (a trail without a lead before it, or a lead without a trail
// after it); the length when there is none, and `start` itself when it is
// not below the length.
int SpanStructurallyValid(const icu::UnicodeString& text, int start = 0);
bool IsStructurallyValid(const icu::UnicodeString& text);
// Overwrites every unpaired surrogate with `replace_char`, which must be a
// code point of the Basic Multilingual Plane that is not a surrogate (else a
// fatal error).
void CoerceToStructurallyValid(icu::UnicodeString* text, int replace_char);

}  // namespace i18n_utils

#endif  // TOLVA_UTIL_ICU_UNICODE_STRING_CONVERSIONS_H_
