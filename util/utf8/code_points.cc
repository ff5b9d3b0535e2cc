/*
 * Steps through UTF-8 with ICU's macros and looks up character properties in ICU, packing them
 * into one 64-bit cache entry per code point.
 */
#include "util/utf8/code_points.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "unicode/uchar.h"
#include "unicode/utf8.h"

namespace vskicu {

UChar32 FirstCodePoint(absl::string_view text) {
  if (text.empty()) return 0xFFFD;
  const uint8_t* s = reinterpret_cast<const uint8_t*>(text.data());
  if (s[0] < 0x80) return s[0];
  // One character: at most four bytes are read.
  const int32_t length =
      static_cast<int32_t>(std::min<size_t>(text.size(), U8_MAX_LENGTH));
  int32_t i = 0;
  UChar32 c;
  U8_NEXT_OR_FFFD(s, i, length, c);
  return c;
}

absl::string_view SubstringByCodePoints(absl::string_view text, int start,
                                        int count) {
  // Offsets of any size: the texts may be 2 GiB or longer.
  const uint8_t* s = reinterpret_cast<const uint8_t*>(text.data());
  const int64_t length = static_cast<int64_t>(text.size());
  int64_t begin = 0;
  for (int n = 0; n < start && begin < length; ++n) U8_FWD_1(s, begin, length);
  // For "a東b" with start 1 and count 1, begin is 1 and end is 4, which spans the three bytes of 東.
  int64_t end = begin;
  for (int n = 0; n < count && end < length; ++n) U8_FWD_1(s, end, length);
  return text.substr(begin, end - begin);
}

// A value outside the code point range gets empty traits and so answers false.
bool IsSpaceless(UChar32 c) { return TraitsOf(c).spaceless; }

namespace code_points_internal {

// Each thread has its own 32 KiB table, so no locking is needed. Code points that share a slot
// overwrite each other.
thread_local constinit std::array<uint64_t, 4096> traits_cache{};

uint64_t ReadTraits(UChar32 c, uint64_t* entry) {
  const int32_t lb = u_getIntPropertyValue(c, UCHAR_LINE_BREAK);
  const bool spaceless = lb == U_LB_IDEOGRAPHIC || lb == U_LB_COMPLEX_CONTEXT ||
                         lb == U_LB_CONDITIONAL_JAPANESE_STARTER;
  const uint64_t category = static_cast<uint64_t>(u_charType(c)) & 0x1F;
  const uint64_t cluster_break =
      static_cast<uint64_t>(u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK)) & 0x1F;
  *entry = (static_cast<uint64_t>(c) + 1) | category << 22 | cluster_break << 27 |
           static_cast<uint64_t>(u_isUWhiteSpace(c) ? 1 : 0) << 32 |
           static_cast<uint64_t>(spaceless ? 1 : 0) << 33;
  return *entry;
}

}  // namespace code_points_internal

}  // namespace vskicu
