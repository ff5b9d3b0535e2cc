// Helpers that consume from the front or back of a string view, and a
// case-insensitive search.
//
//   absl::string_view v = "  key=value";
//   TOLVAx_strings::RemoveLeadingWhitespace(&v);   // 2, v == "key=value"
//   TOLVAx_strings::RemoveUntil(&v, '=');          // 4, v == "value"
#ifndef TOLVA_STRINGS_ENCODING_VIEW_CONSUME_H_
#define TOLVA_STRINGS_ENCODING_VIEW_CONSUME_H_

#include <cstddef>
#include <cstdint>

#include "absl/strings/string_view.h"

namespace TOLVAx_strings {

// Remove ASCII whitespace (space, \t, \n, \v, \f, \r) from the front, the
// back or both ends; return the number of bytes removed.
size_t RemoveLeadingWhitespace(absl::string_view* text);
size_t RemoveTrailingWhitespace(absl::string_view* text);
size_t RemoveWhitespaceContext(absl::string_view* text);

// Removes everything up to and including the first `c` (everything when `c`
// does not occur); returns the number of bytes removed.
size_t RemoveUntil(absl::string_view* text, char c);

// Reads a run of decimal digits into `value` and removes it. False, with
// both unchanged, when there is no digit or the value overflows 64 bits.
bool ConsumeLeadingDigits(absl::string_view* text, uint64_t* value);

// First position at or after `pos` where `needle` matches ignoring ASCII
// case, or absl::string_view::npos.
size_t FindIgnoreCase(absl::string_view haystack, absl::string_view needle,
                      size_t pos = 0);

}  // namespace TOLVAx_strings

#endif  // TOLVA_STRINGS_ENCODING_VIEW_CONSUME_H_
