// The input-method engine's UTF-8 helpers: stepping over characters (by the
// length the lead byte announces, without validating), splitting, character
// substrings, reversing, code-point conversions and the "U+" notation,
// stripping the decoder's separator tags, and ASCII classes of whole texts.
//
//   std::vector<std::string> chars;
//   string_utils::SplitToUTF8Chars("añb", &chars);        // "a", "ñ", "b"
//   string_utils::UTF8Substring("añb", 1, 1);             // "ñ"
//   std::string s = "  a<s>b|c ";
//   string_utils::StripWordSeparatorTags("<s>", "|", &s);  // "ab c"
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_STRING_UTILS_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_STRING_UTILS_H_

#include <cstddef>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice.h"

namespace i18n_input::engine::string_utils {

const char* AdvanceOneUTF8Character(const char* p);
// Stops early at a zero byte.
const char* AdvanceUTF8Characters(const char* p, int n);
// Never goes past `end`.
const char* SafeAdvanceUTF8Characters(const char* p, int n, const char* end);

// Append to the vector (not cleared); the number appended.
int SplitToUTF8Chars(absl::string_view text, std::vector<std::string>* out);
int SplitToUTF8Chars(absl::string_view text, std::vector<absl::string_view>* out);
// Characters, stepping by lead bytes.
int UTF8StrLen(absl::string_view text);
// Code points other than variation selectors (U+FE00-FE0F, U+E0100-E01EF,
// the Mongolian U+180B-180F).
int UTF8StrLenIgnoreVS(absl::string_view text);
// Clears the vector; invalid sequences are repaired first.
int SplitToUnicodePoints(absl::string_view text, std::vector<int>* out);

// Characters [begin, end) appended to `out`; false for an empty or negative
// range or a text of fewer than `end` code points.
bool GetUTF8Substring(absl::string_view text, int begin, int end, std::string* out);
std::string GetUTF8Substring(absl::string_view text, int begin, int end);
// `count` characters from character `begin` (all of the rest for a negative
// count), clamped to the text; a view into it.
absl::string_view UTF8Substring(absl::string_view text, int begin, int count);
absl::string_view UTF8Prefix(absl::string_view text, int n);
absl::string_view UTF8Suffix(absl::string_view text, int begin);
// The first (last) code point re-encoded; empty for empty text.
std::string GetFirstUTF8Char(absl::string_view text);
std::string GetLastUTF8Char(absl::string_view text);

std::string ReverseUTF8String(absl::string_view text);
// Empty, with a warning, for a code point that is not interchange-valid.
std::string Char32ToUtf8String(char32_t c);
// The first code point; 0 for empty text.
char32_t Utf8StringToChar32(absl::string_view text);
// The character at `text[*pos]` (not past the end), `*pos` moving past it:
// U+FFFD over one byte for ill-formed bytes, over the rest for a cut-off
// character.
char32_t DecodeUTF8Char(absl::string_view text, size_t* pos);
// Appends the UTF-8 of `c`, U+FFFD for a value above U+10FFFF; unlike
// Char32ToUtf8String it takes controls and noncharacters as they are.
void AppendUTF8Char(char32_t c, std::string* out);
// "U+00E9" (or "u+00e9") to the character.
std::string UnicodeStringToUtf8String(absl::string_view text);
// Deletes every `removed_tag`, turns every `separator_tag` into one space,
// then trims ASCII spaces at both ends.
void StripWordSeparatorTags(absl::string_view removed_tag, absl::string_view separator_tag,
                            std::string* text);

// Byte classes (ASCII only; bytes of 0x80 and above are in none).
bool IsAllAsciiChar(absl::string_view text);
bool IsAllPunct(absl::string_view text);
bool IsAllDigit(absl::string_view text);
bool HasDigit(absl::string_view text);
bool IsAllAlpha(absl::string_view text);
bool IsAllAlphaNum(absl::string_view text);
// False unless the text is structurally valid UTF-8.
bool ContainsAlphaNum(absl::string_view text);
bool ContainsOnlyAlphaNumOrSpace(absl::string_view text);
bool ContainNonBmpUnicodes(absl::string_view text);
bool HasChineseChar(absl::string_view text);
// Whether some character occurs `n` times in a row.
bool ContainRepeatedUtf8Characters(absl::string_view text, int n);

}  // namespace i18n_input::engine::string_utils

namespace i18n_input::engine::lib::lattice {

// The overlap of [a.begin, a.end) and [b.begin, b.end) into `out` (when not
// null); false, `out` untouched, when they do not overlap.
bool IntersectRange(const Range& a, const Range& b, Range* out);

}  // namespace i18n_input::engine::lib::lattice

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_STRING_UTILS_H_
