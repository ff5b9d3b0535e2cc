// Lower-casing of UTF-8 text through UniLib::ToLowerHack with Japanese
// normalisation, optionally recording the change of offsets.
//
//   OffsetMap map;
//   std::string lower = util_utf8_deprecated::UTF8ToLower(p, len, &map);
//
// Ill-formed input is repaired as UniLib does (bad bytes become spaces).
#ifndef UTIL_UTF8_UNICODE_DEPRECATED_UTF8_H_
#define UTIL_UTF8_UNICODE_DEPRECATED_UTF8_H_

#include <string>

#include "absl/strings/string_view.h"

class OffsetMap;

namespace util_utf8_deprecated {

// Lower-casing also normalises Japanese text (half-width katakana to full
// width); the switch is compiled in and nothing changes it.
inline constexpr bool ja_normalize = true;

// `map`, when not null, receives the edits.
std::string UTF8ToLower(const char* src, int len, OffsetMap* map);
void UTF8ToLower(const char* src, int len, std::string* out, OffsetMap* map);
std::string UTF8LowerString(absl::string_view src, OffsetMap* map);
void UTF8LowerString(std::string* s, OffsetMap* map);
// Into a caller's buffer; `*out_len` is the length written.
void UTF8ToLower(const char* src, int len, char* out, int out_size,
                 int* out_len);
// In place: the lower-cased text must not be longer than `len` (fatal).
void UTF8ToLower(char* s, int len, int* out_len);
void UTF8ToLower(unsigned char* s, int len, int* out_len);

}  // namespace util_utf8_deprecated

#endif  // UTIL_UTF8_UNICODE_DEPRECATED_UTF8_H_
