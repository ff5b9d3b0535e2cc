/*
 * Replaces substrings in a single left-to-right pass that appends to the output, so inserted text
 * is never matched again.
 */
#include "strings/encoding/string_replace.h"

#include "absl/strings/str_replace.h"

void TOLVAx_StringReplace(absl::string_view s, absl::string_view oldsub,
                          absl::string_view newsub, bool replace_all,
                          std::string* res) {
  // An empty pattern matches at `start` without advancing it, so `replace_all` would loop forever.
  if (oldsub.empty()) {
    res->append(s.data(), s.size());
    return;
  }
  size_t start = 0;
  while (true) {
    const size_t pos = s.find(oldsub, start);
    if (pos == absl::string_view::npos) break;
    res->append(s.data() + start, pos - start);
    res->append(newsub.data(), newsub.size());
    // Skipping the whole match keeps matches apart: "aaaa" with "aa" replaced by "a" gives "aa".
    start = pos + oldsub.size();
    if (!replace_all) break;
  }
  // Copies the rest, or all of `s` when nothing matched.
  res->append(s.data() + start, s.size() - start);
}

std::string TOLVAx_StringReplace(absl::string_view s, absl::string_view oldsub,
                                 absl::string_view newsub, bool replace_all) {
  std::string res;
  TOLVAx_StringReplace(s, oldsub, newsub, replace_all, &res);
  return res;
}

namespace TOLVAx_strings {

int GlobalReplaceSubstrings(
    std::string* s,
    absl::Span<const std::pair<absl::string_view, absl::string_view>> pairs) {
  return absl::StrReplaceAll(pairs, s);
}

}  // namespace TOLVAx_strings
