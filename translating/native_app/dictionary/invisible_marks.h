// The reading of invisible marks in a text to translate. Before anything
// else sees a text, every invisible mark (a default-ignorable code point:
// zero-width spaces and joiners, direction marks and controls, variation
// selectors, tags, the soft hyphen...) is dropped from it except where it
// shapes the text: joiners in joining scripts such as Arabic and Devanagari
// and in emoji sequences, an emoji's style, a flag's tags, Mongolian letter
// forms. Between two letters, a run of marks that shapes nothing there
// reads as a zero-width space: it becomes a space between two words the
// pair knows whose joined form it does not, and between a known word and an
// unknown one where the pair reads unknown words by their pieces (a neural
// pair) or where case, script or a digit starts the second (the
// phrase-based path, which copies an unknown word whole); anywhere else
// (inside a known word, in a number, between two words the pair does not
// know, or between two parts of a foreign word on the phrase-based path) it
// is a break hint, and goes.
//
//   std::string text = WithoutInvisibleMarks("Das\u2060Haus Ha\u00ADus",
//                                            UnknownWords::kReadByPieces, knows);
//   // "Das Haus Haus" where `knows` says "Das", "Haus" and no "DasHaus"
#ifndef TRANSLATING_NATIVE_APP_DICTIONARY_INVISIBLE_MARKS_H_
#define TRANSLATING_NATIVE_APP_DICTIONARY_INVISIBLE_MARKS_H_

#include <cstddef>
#include <string>

#include "absl/functional/function_ref.h"
#include "absl/strings/string_view.h"

namespace translating::native_app::mergeddict {

// A word beside a zero-width space longer than this is never looked up: no
// vocabulary holds it whole, and the bound keeps the work of a text linear.
inline constexpr size_t kMaxLookedUpWordBytes = 64;

// What a pair does with a word it has no entry for: a neural pair reads it
// by its pieces (a known start translated, the rest of its letters
// dropped), the phrase-based path copies it whole.
enum class UnknownWords { kReadByPieces, kCopiedWhole };

// `text` without the invisible marks that shape nothing in it, each run of
// them between two words read as a zero-width space by `knows_word`,
// whether the pair knows a word whole (asked once per word and call), and
// by what the pair does with an unknown word. Text that is not valid UTF-8
// comes back unchanged.
std::string WithoutInvisibleMarks(absl::string_view text, UnknownWords unknown_words,
                                  absl::FunctionRef<bool(absl::string_view)> knows_word);

}  // namespace translating::native_app::mergeddict

#endif  // TRANSLATING_NATIVE_APP_DICTIONARY_INVISIBLE_MARKS_H_
