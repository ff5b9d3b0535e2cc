#include "util/utf8/unicode/text_pieces.h"

#include <atomic>

namespace utf8_pieces {
namespace {

constexpr size_t kDefaultMaxLength = size_t{1} << 30;
// How far a cut looks for a place that is not before a sound mark; beyond
// that a piece ends before one.
constexpr size_t kSoundMarkReach = 4096;

std::atomic<size_t> max_length{kDefaultMaxLength};

inline bool IsTrail(const char* s, size_t i) {
  return (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
}

// Inside a run of continuation bytes, with four on each side: no decoder
// reads a character across it.
bool InsideStrayRun(const char* s, size_t n, size_t p) {
  if (p < 4 || p + 4 > n) return false;
  for (size_t i = p - 4; i < p + 4; ++i) {
    if (!IsTrail(s, i)) return false;
  }
  return true;
}

// Whether the n bytes at s may be cut before byte p (0 < p < n).
bool PlainCut(const char* s, size_t n, size_t p) {
  return !IsTrail(s, p) || InsideStrayRun(s, n, p);
}

// As PlainCut, and not before U+FF9E or U+FF9F.
bool GoodCut(const char* s, size_t n, size_t p) {
  const unsigned char* u = reinterpret_cast<const unsigned char*>(s);
  if (p + 3 <= n && u[p] == 0xEF && u[p + 1] == 0xBE &&
      (u[p + 2] == 0x9E || u[p + 2] == 0x9F)) {
    return false;
  }
  return PlainCut(s, n, p);
}

}  // namespace

size_t MaxLength() { return max_length.load(std::memory_order_relaxed); }

void SetMaxLengthForTesting(size_t n) {
  max_length.store(n == 0 ? kDefaultMaxLength : n, std::memory_order_relaxed);
}

absl::string_view First(absl::string_view text) {
  const size_t max = MaxLength();
  const size_t n = text.size();
  if (n <= max) return text;
  const char* s = text.data();
  // Nearest the limit, below it first.
  for (size_t p = max; p > 0 && max - p < kSoundMarkReach; --p) {
    if (GoodCut(s, n, p)) return text.substr(0, p);
  }
  // The end of the text is a good end too.
  for (size_t p = max + 1; p <= n && p - max < kSoundMarkReach; ++p) {
    if (p == n || GoodCut(s, n, p)) return text.substr(0, p);
  }
  // Only a long run of sound marks gets here.
  for (size_t p = max; p > 0; --p) {
    if (PlainCut(s, n, p)) return text.substr(0, p);
  }
  for (size_t p = max + 1; p < n; ++p) {
    if (PlainCut(s, n, p)) return text.substr(0, p);
  }
  return text;
}

absl::string_view Last(absl::string_view text) {
  const size_t max = MaxLength();
  const size_t n = text.size();
  if (n <= max) return text;
  const char* s = text.data();
  const size_t low = n - max;
  // Nearest the limit, above the start first.
  for (size_t p = low; p < n && p - low < kSoundMarkReach; ++p) {
    if (GoodCut(s, n, p)) return text.substr(p);
  }
  // So is its start.
  for (size_t p = low; p-- > 0 && low - p < kSoundMarkReach;) {
    if (p == 0 || GoodCut(s, n, p)) return text.substr(p);
  }
  for (size_t p = low; p < n; ++p) {
    if (PlainCut(s, n, p)) return text.substr(p);
  }
  for (size_t p = low - 1; p > 0; --p) {
    if (PlainCut(s, n, p)) return text.substr(p);
  }
  return text;
}

}  // namespace utf8_pieces
