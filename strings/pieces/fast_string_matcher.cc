/*
 * Finds matches by sliding a window over the text and, on a mismatch, using the byte just after
 * the window to choose the jump. The constructor fills the skip table once; MatchAll only reads
 * it.
 */
#include "strings/pieces/fast_string_matcher.h"

#include <algorithm>
#include <cstring>

#include "absl/log/check.h"

namespace TOLVAx_strings {

FastStringMatcher::FastStringMatcher(absl::string_view pattern) : pattern_(pattern) {
  CHECK(pattern_.length() >= 1u);
  const size_t m = pattern_.size();
  const uint8_t deflt = static_cast<uint8_t>(std::min<size_t>(m + 1, 255));
  std::fill(std::begin(skip_), std::end(skip_), deflt);
  // Later positions overwrite earlier ones, so the rightmost occurrence sets the skip. For "aba",
  // 'a' gets 1, 'b' gets 2 and other bytes 4, which moves the window wholly past them. Capping at
  // 255 only shortens jumps, so no match is lost.
  for (size_t i = 0; i < m; ++i) {
    skip_[static_cast<uint8_t>(pattern_[i])] =
        static_cast<uint8_t>(std::min<size_t>(m - i, deflt));
  }
}

std::vector<const char*> FastStringMatcher::MatchAll(absl::string_view text) const {
  std::vector<const char*> matches;
  const size_t m = pattern_.size();
  const char* const pattern = pattern_.data();
  const char* const end = text.data() + text.size();
  const char* start = text.data();
  while (static_cast<size_t>(end - start) >= m) {
    const char* const last = end - m;  // last possible start
    const char* p = start;
    const char* found = nullptr;
    while (true) {
      if (p[0] == pattern[0] && (m < 2 || p[1] == pattern[1]) &&
          (m < 3 || std::memcmp(p + 2, pattern + 2, m - 2) == 0)) {
        found = p;
        break;
      }
      if (p >= last) break;
      // p < last, so the byte after the window lies inside the text.
      p += skip_[static_cast<uint8_t>(p[m])];
      if (p > last) break;
    }
    if (found == nullptr) break;
    matches.push_back(found);
    // Advancing by one byte, not by m, keeps overlapping matches.
    start = found + 1;
  }
  return matches;
}

}  // namespace TOLVAx_strings
