// FastStringMatcher: finds every occurrence of one pattern in texts, with a
// skip table over the byte that follows each candidate window.
//
//   TOLVAx_strings::FastStringMatcher matcher("aa");
//   for (const char* hit : matcher.MatchAll("aaaa")) { ... }  // 0, 1, 2
#ifndef TOLVA_STRINGS_PIECES_FAST_STRING_MATCHER_H_
#define TOLVA_STRINGS_PIECES_FAST_STRING_MATCHER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"

namespace TOLVAx_strings {

class FastStringMatcher {
 public:
  // `pattern` is copied and must not be empty (a fatal error otherwise).
  explicit FastStringMatcher(absl::string_view pattern);

  // Start positions of all matches as pointers into `text`, in increasing
  // order, overlapping matches included.
  std::vector<const char*> MatchAll(absl::string_view text) const;

  const std::string& pattern() const { return pattern_; }

 private:
  std::string pattern_;
  uint8_t skip_[256];
};

}  // namespace TOLVAx_strings

#endif  // TOLVA_STRINGS_PIECES_FAST_STRING_MATCHER_H_
