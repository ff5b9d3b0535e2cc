// Substring replacement.
//
//   TOLVAx_StringReplace("aaa", "a", "b", /*replace_all=*/false);  // "baa"
//   TOLVAx_strings::GlobalReplaceSubstrings(&s, {{"&", "&amp;"}, {"<", "&lt;"}});
#ifndef TOLVA_STRINGS_ENCODING_STRING_REPLACE_H_
#define TOLVA_STRINGS_ENCODING_STRING_REPLACE_H_

#include <string>
#include <utility>

#include "absl/strings/string_view.h"
#include "absl/types/span.h"

// Replaces the first occurrence of `oldsub` in `s` (every one with
// `replace_all`) by `newsub`. Matches are found left to right, never overlap,
// and replaced text is not searched again. An empty `oldsub` leaves `s`.
std::string TOLVAx_StringReplace(absl::string_view s, absl::string_view oldsub,
                                 absl::string_view newsub, bool replace_all);
// The same, appending the result to `res`.
void TOLVAx_StringReplace(absl::string_view s, absl::string_view oldsub,
                          absl::string_view newsub, bool replace_all,
                          std::string* res);

namespace TOLVAx_strings {

// Abseil's replace-all of every (from, to) pair; returns the number of
// replacements.
int GlobalReplaceSubstrings(
    std::string* s,
    absl::Span<const std::pair<absl::string_view, absl::string_view>> pairs);

}  // namespace TOLVAx_strings

#endif  // TOLVA_STRINGS_ENCODING_STRING_REPLACE_H_
