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
CodePointTraits TraitsOf(UChar32 c);

}  // namespace vskicu

#endif  // UTIL_UTF8_CODE_POINTS_H_
