// Where a text's user-perceived characters begin: the extended grapheme
// clusters of Unicode's text segmentation rules, as ICU's character break
// iterator finds them, so that a tokeniser never cuts inside one: an emoji
// with its skin tone, a sequence of emoji joined by U+200D, a keycap, a
// flag, a letter with its marks, a joiner or a variation selector with the
// character it follows.
//
//   std::vector<size_t> starts = utf8::GraphemeClusterBoundaries("#\uFE0F\u20E3 a");
//   // {0, 7, 8, 9}: the keycap, the space, the letter, and the end
//   bool cut = utf8::CutsGraphemeCluster("e\u0301", 1);  // true
//   utf8::JoinedClusterBoundaries("\u0DC1\u0DCA\u200D\u0DBB");  // {0, 12}
//
// Offsets are in bytes. Each ill-formed byte sequence is a cluster of its
// own; nothing is read outside the view.
#ifndef UTIL_UTF8_GRAPHEME_CLUSTERS_H_
#define UTIL_UTF8_GRAPHEME_CLUSTERS_H_

#include <cstddef>
#include <vector>

#include "absl/strings/string_view.h"

namespace utf8 {

// 0, the start of every cluster after the first, and text.size(); {0} for
// an empty text.
std::vector<size_t> GraphemeClusterBoundaries(absl::string_view text);

// Whether `offset` lies strictly inside a cluster of `text`: false at 0, at
// the end and beyond it.
bool CutsGraphemeCluster(absl::string_view text, size_t offset);

// The boundaries of GraphemeClusterBoundaries less those just after a
// zero-width joiner or non-joiner that stands before a character other than
// white space or a control: a joiner binds the letters on its two sides
// into one sequence (as Unicode's conjunct rule does for a few scripts, and
// as a Sinhala, Persian or Malayalam word needs), so that what a tokeniser
// copies keeps it with both.
std::vector<size_t> JoinedClusterBoundaries(absl::string_view text);

// Whether `offset` lies strictly inside a sequence of JoinedClusterBoundaries.
bool CutsJoinedCluster(absl::string_view text, size_t offset);

}  // namespace utf8

#endif  // UTIL_UTF8_GRAPHEME_CLUSTERS_H_
