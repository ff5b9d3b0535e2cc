/*
 * Lower-cases UTF-8 text by passing it to UniLib::ToLowerHack with ja_normalize, in forms that
 * return a string, fill a string or buffer, or overwrite the input. The string_view forms split
 * long text into pieces, while the pointer forms pass their int length on in a single call.
 */
#include "util/utf8/unicode/deprecated_utf8.h"

#include <cstdint>
#include <cstring>

#include "absl/log/check.h"
#include "util/utf8/unicode/text_pieces.h"
#include "util/utf8/unicode/unilib.h"

namespace util_utf8_deprecated {

std::string UTF8ToLower(const char* src, int len, OffsetMap* map) {
  return UniLib::ToLowerHack(src, len, ja_normalize, map);
}

void UTF8ToLower(const char* src, int len, std::string* out, OffsetMap* map) {
  *out = UniLib::ToLowerHack(src, len, ja_normalize, map);
}

std::string UTF8LowerString(absl::string_view src, OffsetMap* map) {
  // Text up to this length goes through in one call; longer text is cut by ForEach, and the
  // results are joined in order so that they line up with the appended edits.
  if (src.size() <= utf8_pieces::MaxLength()) {
    return UniLib::ToLowerHack(src.data(), static_cast<int>(src.size()),
                               ja_normalize, map);
  }
  // Each piece appends its edits to the map.
  std::string out;
  out.reserve(src.size());
  utf8_pieces::ForEach(src, [&](absl::string_view piece) {
    out += UniLib::ToLowerHack(piece.data(), static_cast<int>(piece.size()),
                               ja_normalize, map);
  });
  return out;
}

void UTF8LowerString(std::string* s, OffsetMap* map) {
  *s = UTF8LowerString(absl::string_view(*s), map);
}

void UTF8ToLower(const char* src, int len, char* out, int out_size,
                 int* out_len) {
  int consumed = 0;
  int filled = 0;
  UniLib::ToLowerHack(src, len, ja_normalize, out, out_size, &consumed,
                      &filled, nullptr);
  *out_len = filled;
}

void UTF8ToLower(char* str, int in_len, int* out_len) {
  const std::string s = UniLib::ToLowerHack(str, in_len, ja_normalize, nullptr);
  // The result can differ in length from the input, so it is built apart and measured before the
  // copy; a longer one would run past the in_len bytes of str. No terminating zero is written.
  CHECK(static_cast<int64_t>(s.size()) <= in_len);
  memcpy(str, s.data(), s.size());
  *out_len = static_cast<int>(s.size());
}

void UTF8ToLower(unsigned char* s, int len, int* out_len) {
  UTF8ToLower(reinterpret_cast<char*>(s), len, out_len);
}

}  // namespace util_utf8_deprecated
