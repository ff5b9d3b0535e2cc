#include "util/utf8/grapheme_clusters.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

#include "absl/strings/match.h"
#include "unicode/uchar.h"
#include "unicode/ubrk.h"
#include "unicode/utext.h"
#include "unicode/utf8.h"
#include "util/utf8/code_points.h"

namespace utf8 {
namespace {

struct BreakIteratorCloser {
  void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};
struct TextCloser {
  void operator()(UText* text) const { utext_close(text); }
};

// One iterator a thread: opening one reads the rules each time.
UBreakIterator* ThreadCharacterIterator() {
  thread_local std::unique_ptr<UBreakIterator, BreakIteratorCloser> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* opened = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    return std::unique_ptr<UBreakIterator, BreakIteratorCloser>(U_SUCCESS(status) ? opened
                                                                                  : nullptr);
  }();
  return iterator.get();
}

// Every code point start: the fallback when the iterator cannot serve.
std::vector<size_t> CodePointBoundaries(absl::string_view text) {
  std::vector<size_t> starts;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const int64_t length = static_cast<int64_t>(text.size());
  for (int64_t i = 0; i < length;) {
    starts.push_back(static_cast<size_t>(i));
    U8_FWD_1(bytes, i, length);
  }
  starts.push_back(text.size());
  return starts;
}

// The boundaries of a text in which every code point starts a cluster of
// its own but LF after CR, as it does where no code point can extend or
// join a cluster (no mark, joiner, prepended or spacing mark, regional
// indicator or Hangul jamo): most text, read far faster than by the
// iterator. False, with `starts` undefined, for any other text and for
// ill-formed UTF-8.
bool SingleCodePointBoundaries(absl::string_view text, std::vector<size_t>* starts) {
  starts->clear();
  starts->reserve(text.size() + 1);
  const int32_t length = static_cast<int32_t>(text.size());
  bool after_cr = false;
  for (int32_t i = 0; i < length;) {
    const int32_t at = i;
    UChar32 c;
    U8_NEXT(text.data(), i, length, c);
    if (c < 0) return false;
    int32_t kind = U_GCB_OTHER;
    if (c == '\r') {
      kind = U_GCB_CR;
    } else if (c == '\n') {
      kind = U_GCB_LF;
    } else if (c < 0x20 || c == 0x7F) {
      kind = U_GCB_CONTROL;
    } else if (c >= 0x80) {
      kind = vskicu::TraitsOf(c).cluster_break;
      if (kind != U_GCB_OTHER && kind != U_GCB_CONTROL && kind != U_GCB_CR && kind != U_GCB_LF &&
          kind != U_GCB_LV && kind != U_GCB_LVT) {
        return false;
      }
    }
    if (!(after_cr && kind == U_GCB_LF)) starts->push_back(static_cast<size_t>(at));
    after_cr = kind == U_GCB_CR;
  }
  starts->push_back(text.size());
  return true;
}

}  // namespace

std::vector<size_t> GraphemeClusterBoundaries(absl::string_view text) {
  if (text.empty()) return {0};
  if (text.size() <= static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    std::vector<size_t> starts;
    if (SingleCodePointBoundaries(text, &starts)) return starts;
  }
  UBreakIterator* iterator = ThreadCharacterIterator();
  // The iterator counts in 32-bit offsets.
  if (iterator == nullptr || text.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    return CodePointBoundaries(text);
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UText, TextCloser> utext(
      utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
  ubrk_setUText(iterator, utext.get(), &status);
  if (U_FAILURE(status)) return CodePointBoundaries(text);
  std::vector<size_t> starts;
  for (int32_t at = ubrk_first(iterator); at != UBRK_DONE; at = ubrk_next(iterator)) {
    starts.push_back(static_cast<size_t>(at));
  }
  // The iterator must not keep pointing at the text once it is gone.
  status = U_ZERO_ERROR;
  ubrk_setText(iterator, nullptr, 0, &status);
  return starts;
}

bool CutsGraphemeCluster(absl::string_view text, size_t offset) {
  if (offset == 0 || offset >= text.size()) return false;
  const std::vector<size_t> starts = GraphemeClusterBoundaries(text);
  return !std::binary_search(starts.begin(), starts.end(), offset);
}

std::vector<size_t> JoinedClusterBoundaries(absl::string_view text) {
  std::vector<size_t> starts = GraphemeClusterBoundaries(text);
  constexpr absl::string_view kJoiners[] = {"\u200C", "\u200D"};
  const auto binds = [text, &kJoiners](size_t at) {
    if (at == 0 || at >= text.size()) return false;
    const absl::string_view before = text.substr(0, at);
    if (!absl::EndsWith(before, kJoiners[0]) && !absl::EndsWith(before, kJoiners[1])) {
      return false;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int64_t length = static_cast<int64_t>(text.size());
    int64_t i = static_cast<int64_t>(at);
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    return c >= 0 && !u_isUWhiteSpace(c) && u_charType(c) != U_CONTROL_CHAR;
  };
  starts.erase(std::remove_if(starts.begin(), starts.end(), binds), starts.end());
  return starts;
}

bool CutsJoinedCluster(absl::string_view text, size_t offset) {
  if (offset == 0 || offset >= text.size()) return false;
  const std::vector<size_t> starts = JoinedClusterBoundaries(text);
  return !std::binary_search(starts.begin(), starts.end(), offset);
}

}  // namespace utf8
