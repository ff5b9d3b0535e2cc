#include "strings/encoding/line_endings.h"

#include <cstdint>
#include <cstring>

namespace TOLVAx_strings {
namespace {

// True when one of the eight bytes of `v` is below 0x0E, i.e. might be a
// carriage return or line feed (the usual "has byte less than" trick).
inline bool HasByteBelow0E(uint64_t v) {
  constexpr uint64_t kOnes = ~uint64_t{0} / 255;
  return ((v - kOnes * 0x0E) & ~v & (kOnes * 0x80)) != 0;
}

}  // namespace

void CleanStringLineEndings(std::string* str, bool auto_end_last_line) {
  const size_t len = str->size();
  char* p = str->data();
  size_t out = 0;
  bool r_seen = false;
  for (size_t in = 0; in < len;) {
    if (!r_seen && in + 8 < len) {
      uint64_t v;
      std::memcpy(&v, p + in, 8);
      if (!HasByteBelow0E(v)) {
        if (out != in) std::memmove(p + out, p + in, 8);
        in += 8;
        out += 8;
        continue;
      }
    }
    const char c = p[in++];
    if (c == '\r') {
      // A held-back carriage return not followed by a line feed.
      if (r_seen) p[out++] = '\n';
      r_seen = true;
      continue;
    }
    if (r_seen && c != '\n') p[out++] = '\n';
    r_seen = false;
    p[out++] = c;
  }
  if (r_seen || (auto_end_last_line && out > 0 && p[out - 1] != '\n')) {
    str->resize(out + 1);
    (*str)[out] = '\n';
  } else {
    str->resize(out);
  }
}

void CleanStringLineEndings(const std::string& src, std::string* dest,
                            bool auto_end_last_line) {
  if (dest->empty()) {
    dest->append(src);
    CleanStringLineEndings(dest, auto_end_last_line);
    return;
  }
  std::string copy(src);
  CleanStringLineEndings(&copy, auto_end_last_line);
  dest->append(copy);
}

}  // namespace TOLVAx_strings
