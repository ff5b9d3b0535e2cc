// Searches and tests over string views: counting and locating bytes and
// substrings, line ends, whitespace and printable tests, first words and
// identifiers. ASCII whitespace is space, tab, LF, VT, FF and CR.
//
//   TOLVAx_strings::CountSubstring("aaa", "aa");   // 2: overlaps count
//   TOLVAx_strings::FindEol("ab\r\ncd");           // "\r\n" at position 2
#ifndef TOLVA_STRINGS_PIECES_TEXT_SEARCH_H_
#define TOLVA_STRINGS_PIECES_TEXT_SEARCH_H_

#include <cstddef>

#include "absl/strings/string_view.h"

namespace TOLVAx_strings {

// Occurrences of `substring`, overlapping ones counted; `substring` must not
// be empty (a fatal error otherwise).
size_t CountSubstring(absl::string_view text, absl::string_view substring);

// Position of the n-th occurrence (n from 1) of `c` counted from the start /
// from the end, or npos (also for n <= 0).
size_t FindNth(absl::string_view text, char c, int n);
size_t ReverseFindNth(absl::string_view text, char c, int n);

// The first line end: "\r\n", "\n" or a lone "\r" as a view into `text`; an
// empty view at the end of `text` when there is none.
absl::string_view FindEol(absl::string_view text);

// Any / every byte is ASCII whitespace (an empty text is only whitespace).
bool ContainsWhitespace(absl::string_view text);
bool OnlyWhitespace(absl::string_view text);

// Every byte is in 0x20 to 0x7E.
bool IsPrint(absl::string_view text);

// The first run of non-whitespace bytes (empty when there is none).
absl::string_view ScanForFirstWord(absl::string_view text);

// When `*text` starts with an identifier [A-Za-z_][A-Za-z0-9_]*, removes it
// and returns true.
bool AdvanceIdentifier(absl::string_view* text);

// The whole text is one identifier.
bool IsIdentifier(absl::string_view text);

}  // namespace TOLVAx_strings

#endif  // TOLVA_STRINGS_PIECES_TEXT_SEARCH_H_
