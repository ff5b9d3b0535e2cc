// Code-point stepping over UTF-8 views the way ICU's U8 macros step, for
// code that mixes plain UTF-8 with ICU calls.
//
//   UChar32 c = vskicu::FirstCodePoint(text);             // U+FFFD if none
//   absl::string_view word = vskicu::SubstringByCodePoints(text, 2, 5);
//   bool any_end = vskicu::IsSpaceless(0x6771);            // true: 東
//   vskicu::CodePointTraits t = vskicu::TraitsOf(0x3001);  // 、
//   // t.category_mask == U_GC_PO_MASK, t.white_space == false
//
// An ill-formed sequence counts as one code point covering its maximal
// ill-formed part; nothing is read outside the view.
#ifndef UTIL_UTF8_CODE_POINTS_H_
#define UTIL_UTF8_CODE_POINTS_H_

#include <array>
#include <cstdint>

#include "absl/strings/string_view.h"
#include "unicode/umachine.h"

namespace vskicu {

// U+FFFD for an empty text or an ill-formed or cut-off first character.
UChar32 FirstCodePoint(absl::string_view text);

// The view that skips `start` code points and then spans at most `count`;
// the empty view at the end when `start` is beyond it. A negative `start` or
// `count` counts as 0.
absl::string_view SubstringByCodePoints(absl::string_view text, int start,
                                        int count);

// Whether `c` is of a script written without spaces between words (Han,
// kana, Thai and the like, by its line-break class): a line, and a word,
// may end after any of its characters.
bool IsSpaceless(UChar32 c);

// What passes over the words of a text ask of each of its code points, as
// ICU answers: its general category as a mask (U_GC_*_MASK), its grapheme
// cluster break class (UGraphemeClusterBreak), whether it is Unicode white
// space and IsSpaceless. All zero and false for what is no code point.
struct CodePointTraits {
  uint32_t category_mask = 0;
  int32_t cluster_break = 0;
  bool white_space = false;
  bool spaceless = false;
};

// Read from ICU once per code point of the text a thread has lately
// looked at (a small cache of each thread): a text is passed over several
// times, and four property lookups per character would cost more than the
// passes do.
inline CodePointTraits TraitsOf(UChar32 c);

namespace code_points_internal {

// An entry packs the code point plus one (bits 0-21; 0 is no entry), its
// category (22-26), its cluster break class (27-31), white space (32) and
// spacelessness (33).
extern thread_local constinit std::array<uint64_t, 4096> traits_cache;

// Reads `c`'s traits from ICU into its entry, which it returns.
uint64_t ReadTraits(UChar32 c, uint64_t* entry);

}  // namespace code_points_internal

inline CodePointTraits TraitsOf(UChar32 c) {
  if (c < 0 || c > 0x10FFFF) return {};
  uint64_t* entry = &code_points_internal::traits_cache[(static_cast<uint32_t>(c) * 2654435761u) >> 20];
  const uint64_t bits = (*entry & 0x3FFFFF) == static_cast<uint64_t>(c) + 1
                            ? *entry
                            : code_points_internal::ReadTraits(c, entry);
  CodePointTraits traits;
  traits.category_mask = uint32_t{1} << (bits >> 22 & 0x1F);
  traits.cluster_break = static_cast<int32_t>(bits >> 27 & 0x1F);
  traits.white_space = (bits >> 32 & 1) != 0;
  traits.spaceless = (bits >> 33 & 1) != 0;
  return traits;
}

}  // namespace vskicu

#endif  // UTIL_UTF8_CODE_POINTS_H_
