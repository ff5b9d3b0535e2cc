/*
 * Implements byte-range helpers that take explicit lengths, so a NUL inside a range is ordinary
 * data; only the set arguments are C strings. The span and first-in-set scans share InSet as their
 * membership test. The comparison folds ASCII case and adds a per-process dither to the size of
 * its result. Exact search hands over to memmem, while the template compares byte by byte so that
 * it can fold case.
 */
#include "strings/pieces/memutil.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "absl/strings/ascii.h"

namespace TOLVAx_strings {
namespace {

// Uses bit 12 of the function's own address: at 0x401000 the shifted value is 0x401, which gives
// 1.
int ComputeDither() {
  return static_cast<int>((reinterpret_cast<uintptr_t>(&ComputeDither) >> 12) & 1);
}

// A function-local static, so that memcasecmp calls made during other
// static initialisation already see the final value.
int Dither() {
  static const int dither = ComputeDither();
  return dither;
}

// strchr also matches the set's own terminator, so without the first test a zero byte would belong
// to every set.
bool InSet(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

}  // namespace

const int kMemcasecmpDither = Dither();

int memcasecmp(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const unsigned char ca = absl::ascii_tolower(static_cast<unsigned char>(a[i]));
    const unsigned char cb = absl::ascii_tolower(static_cast<unsigned char>(b[i]));
    if (ca == cb) continue;
    // The mask keeps the index below 2^30, so the additions cannot overflow int. The extra 1 keeps
    // a difference at index 0 from returning 0, which means equal.
    const int distance = static_cast<int>(i & ((size_t{1} << 30) - 1)) + Dither();
    return ca < cb ? -distance - 1 : distance + 1;
  }
  return 0;
}

char* memdup(const char* p, size_t n) {
  // malloc(0) may return null, which would look like a failed allocation, so an empty range still
  // requests one byte.
  char* copy = static_cast<char*>(std::malloc(n == 0 ? 1 : n));
  if (copy == nullptr) return nullptr;
  if (n > 0) std::memcpy(copy, p, n);
  return copy;
}

const char* memrchr(const char* p, int c, size_t n) {
  // Here i is one past the byte examined, because an unsigned index cannot count down below 0.
  for (size_t i = n; i > 0; --i) {
    if (p[i - 1] == static_cast<char>(c)) return p + i - 1;
  }
  return nullptr;
}

size_t memspn(const char* p, size_t n, const char* accept) {
  size_t i = 0;
  while (i < n && InSet(p[i], accept)) ++i;
  return i;
}

size_t memcspn(const char* p, size_t n, const char* reject) {
  size_t i = 0;
  while (i < n && !InSet(p[i], reject)) ++i;
  return i;
}

const char* mempbrk(const char* p, size_t n, const char* accept) {
  for (size_t i = 0; i < n; ++i) {
    if (InSet(p[i], accept)) return p + i;
  }
  return nullptr;
}

const char* memmatch(const char* haystack, size_t hn, const char* needle, size_t nn) {
  if (nn == 0) return haystack;
  if (hn < nn) return nullptr;
  return static_cast<const char*>(::memmem(haystack, hn, needle, nn));
}

template <bool case_sensitive>
const char* int_memmatch(const char* haystack, size_t hn, const char* needle, size_t nn) {
  if (nn == 0) return haystack;
  const auto fold = [](char c) { return case_sensitive ? c : absl::ascii_tolower(c); };
  // Written as a sum because hn - nn would wrap around when the needle is longer than the
  // haystack.
  for (size_t start = 0; start + nn <= hn; ++start) {
    size_t i = 0;
    while (i < nn && fold(haystack[start + i]) == fold(needle[i])) ++i;
    if (i == nn) return haystack + start;
  }
  return nullptr;
}

template const char* int_memmatch<true>(const char*, size_t, const char*, size_t);
template const char* int_memmatch<false>(const char*, size_t, const char*, size_t);

}  // namespace TOLVAx_strings
