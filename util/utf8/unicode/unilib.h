// UniLib: UTF-8 validity, coercion, case and width conversion, escaping.
//
// Validity comes in three levels:
// - structurally valid: well-formed UTF-8 (no overlong forms, surrogates,
//   values above U+10FFFF, stray or missing continuation bytes);
// - interchange valid: in addition no C0 control other than tab, line feed,
//   form feed and carriage return, no DEL or C1 control, no non-character;
// - 7-bit interchange valid: every byte is 09, 0A, 0C, 0D or 20..7E.
//
//   if (!UniLib::IsStructurallyValid(text)) {
//     UniLib::CoerceToStructurallyValid(&text, ' ');
//   }
//   std::string lower = UniLib::ToLower(text);
//
// Functions are stateless and thread-safe. Pointer-and-length forms stop the
// process on a negative length; string and string-view forms take texts of
// any length (2 GiB and more in pieces, with the answers of a short text).
// The coercions keep the text's length (one replacement byte per bad byte)
// except the U+FFFD form. The conversions
// repair invalid input (bad bytes become spaces, logged at ERROR) before
// converting it.
#ifndef UTIL_UTF8_UNICODE_UNILIB_H_
#define UTIL_UTF8_UNICODE_UNILIB_H_

#include <cstddef>
#include <string>

#include "absl/strings/cord.h"
#include "absl/strings/string_view.h"
#include "util/utf8/unicode/lead_byte.h"

class OffsetMap;

namespace UniLib {

// Whether `c` is a Unicode scalar value: 0..0x10FFFF without surrogates.
inline bool IsValidCodepoint(int c) {
  return (c >= 0 && c < 0xD800) || (c >= 0xE000 && c <= 0x10FFFF);
}

// --- Validity.

bool IsStructurallyValid(const char* buf, int byte_length);
bool IsStructurallyValid(absl::string_view str);
bool IsStructurallyValid(const absl::Cord& cord);
// Length of the longest structurally valid prefix.
int SpanStructurallyValid(const char* buf, int byte_length);
size_t SpanStructurallyValid(absl::string_view str);

bool IsInterchangeValid(const char* buf, int byte_length);
bool IsInterchangeValid(absl::string_view str);
bool IsInterchangeValid(const absl::Cord& cord);
// Whether the code point is in the interchange set (false when negative).
bool IsInterchangeValid(int c);
// Length of the longest interchange-valid prefix; ends on a character
// boundary.
int SpanInterchangeValid(const char* buf, int byte_length);
size_t SpanInterchangeValid(absl::string_view str);

bool IsInterchangeValid7BitAscii(const char* buf, int byte_length);
bool IsInterchangeValid7BitAscii(absl::string_view str);
int SpanInterchangeValid7BitAscii(const char* buf, int byte_length);
size_t SpanInterchangeValid7BitAscii(absl::string_view str);

// Whether every byte is an interchange-valid Latin-1 character.
bool IsValidLatin1(const char* buf, int byte_length);

// Whether `str` starts with a whole character that decodes to a code point
// outside the surrogates and at most U+10FFFF (U+FFFD itself included).
bool IsUTF8ValidCodepoint(absl::string_view str);

// --- Coercion with a replacement byte (0x20..0x7E).

// Copies src to dst (which may overlap it) with every byte that is not part
// of a well-formed sequence replaced by `replace_char`. Returns src_bytes.
int CoerceToStructurallyValid(const char* src, int src_bytes,
                              char replace_char, char* dst, int dst_bytes);
std::string CoerceToStructurallyValid(const char* src, int src_bytes,
                                      char replace_char);
// In place; a null or empty string is left alone.
void CoerceToStructurallyValid(std::string* str, char replace_char);
// `src` itself when it is valid (no copy, `scratch` untouched); otherwise a
// view of the coerced copy made in `scratch`.
absl::string_view MaybeCoerceToStructurallyValid(absl::string_view src,
                                                 std::string* scratch,
                                                 char replace_char);

// Each maximal ill-formed part becomes one U+FFFD, as a conforming decoder
// with replacement does.
std::string CoerceToStructurallyValidWithFFFD(absl::string_view src);
std::string* CoerceToStructurallyValidWithFFFD(std::string* str);

// Copies src to dst with every byte of every malformed sequence and of every
// character outside the interchange set replaced. Returns src_bytes.
int CoerceToInterchangeValid(const char* src, int src_bytes, char replace_char,
                             char* dst, int dst_bytes);
std::string CoerceToInterchangeValid(const char* src, int src_bytes,
                                     char replace_char);
std::string CoerceToInterchangeValid(absl::string_view src, char replace_char);
void CoerceToInterchangeValid(std::string* str, char replace_char);

// Length of the prefix of the first n bytes that ends on a whole character:
// the text cut before a last character that does not fit, or just after the
// last character when only stray continuation bytes follow it.
int CompleteCharLength(const char* src, int n);
size_t CompleteCharLength(absl::string_view text);

// --- Case and width conversion. Buffer forms report the bytes consumed and
// written; they convert nothing when dst_len is below the source length.

void ToLower(const char* src, int src_len, char* dst, int dst_len,
             int* bytes_consumed, int* bytes_filled, OffsetMap* map);
std::string ToLower(const char* src, int src_len);
std::string ToLower(absl::string_view src);

// Lower case, full-width letters and digits to ASCII, and with `ja`
// half-width katakana to full width (composing voiced sound marks).
void ToLowerHack(const char* src, int src_len, bool ja, char* dst,
                 int dst_len, int* bytes_consumed, int* bytes_filled,
                 OffsetMap* map);
std::string ToLowerHack(const char* src, int src_len, bool ja, OffsetMap* map);

void ToUpper(const char* src, int src_len, char* dst, int dst_len,
             int* bytes_consumed, int* bytes_filled);
std::string ToUpper(const char* src, int src_len);
std::string ToUpper(absl::string_view src);

// Title case of every character, not only of word starts.
std::string ToTitle(const char* src, int src_len);

// Full case folding.
void ToFolded(const char* src, int src_len, char* dst, int dst_len,
              int* bytes_consumed, int* bytes_filled);
std::string ToFolded(const char* src, int src_len);
std::string ToFolded(absl::string_view src);

// Full-width forms to half width; for markup text (is_plain_text false) the
// full-width quotes, ampersand and angle brackets become entities.
void FullwidthToHalfwidth(const char* src, int src_len, char* dst,
                          int dst_len, bool is_plain_text,
                          int* bytes_consumed, int* bytes_filled);
std::string FullwidthToHalfwidth(const char* src, int src_len,
                                 bool is_plain_text);
// Only full-width letters and digits; never longer than the input.
void FullwidthAlphanumToHalfwidth(const char* src, int src_len, char* dst,
                                  int dst_len, int* bytes_consumed,
                                  int* bytes_filled);
std::string FullwidthAlphanumToHalfwidth(const char* src, int src_len);
// Full-width katakana to half width.
void FullwidthKatakanaToHalfwidth(const char* src, int src_len, char* dst,
                                  int dst_len, int* bytes_consumed,
                                  int* bytes_filled);
std::string FullwidthKatakanaToHalfwidth(const char* src, int src_len);

// ASCII rendering: \n \r \t \" \' \\, printable ASCII as is, other
// characters as \uXXXX or \UXXXXXXXX. The buffer form stops before a
// character whose escape does not fit.
void UTF8EscapeString(const char* src, int src_len, char* dst, int dst_len,
                      int* bytes_consumed, int* bytes_filled);
std::string UTF8EscapeString(const char* src, int src_len);
std::string UTF8EscapeString(absl::string_view src);

// Whether the first character of `a` equals the same bytes of `b`
// (comparison stops at a NUL).
bool UTF8CharEqual(const char* a, const char* b);

}  // namespace UniLib

// Trims a view to whole characters at both ends.
void UTF8TrimToChars(absl::string_view* str);

// Engine-level case drivers over the conversion tables; they return the
// engine's exit code. `plain_lower` selects plain lower-casing, otherwise
// `ja` chooses between the two forms of ToLowerHack.
int UTF8ToLowerReplace(absl::string_view src, char* dst, int dst_len,
                       int* bytes_consumed, int* bytes_filled,
                       int* chars_changed, bool plain_lower, bool ja,
                       OffsetMap* map);
int UTF8ToUpperReplace(absl::string_view src, char* dst, int dst_len,
                       int* bytes_consumed, int* bytes_filled,
                       int* chars_changed);
int UTF8ToTitleReplace(absl::string_view src, char* dst, int dst_len,
                       int* bytes_consumed, int* bytes_filled,
                       int* chars_changed);
int UTF8ToFoldedReplace(absl::string_view src, char* dst, int dst_len,
                        int* bytes_consumed, int* bytes_filled,
                        int* chars_changed);

#endif  // UTIL_UTF8_UNICODE_UNILIB_H_
