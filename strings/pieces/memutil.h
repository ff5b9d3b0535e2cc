// Functions over (pointer, length) byte ranges: case-insensitive comparison,
// copying, searching for bytes, byte sets and substrings. Only the ASCII
// letters have case; no range needs a terminating NUL.
//
//   if (TOLVAx_strings::memcasecmp(a, b, n) == 0) { ... }
//   const char* hit = TOLVAx_strings::memmatch(text, n, "key", 3);
#ifndef TOLVA_STRINGS_PIECES_MEMUTIL_H_
#define TOLVA_STRINGS_PIECES_MEMUTIL_H_

#include <cstddef>

namespace TOLVAx_strings {

// 0 or 1, fixed for the life of the process from its load address; it varies
// the magnitude of non-zero memcasecmp results so that callers rely only on
// their sign.
extern const int kMemcasecmpDither;

// 0 when the n bytes are equal ignoring ASCII case; otherwise negative when
// a's first differing (case-folded, unsigned) byte is smaller, else positive.
int memcasecmp(const char* a, const char* b, size_t n);

// A copy of the n bytes made with malloc (release with free); null when the
// allocation fails.
char* memdup(const char* p, size_t n);

// The last occurrence of `c` in the n bytes, or null.
const char* memrchr(const char* p, int c, size_t n);

// Length of the leading run of bytes that are / are not in the NUL-terminated
// set (a NUL byte is never in a set).
size_t memspn(const char* p, size_t n, const char* accept);
size_t memcspn(const char* p, size_t n, const char* reject);

// The first byte that is in the set, or null.
const char* mempbrk(const char* p, size_t n, const char* accept);

// The first occurrence of the needle; the haystack for an empty needle; null
// when not found.
const char* memmatch(const char* haystack, size_t hn, const char* needle, size_t nn);

// As memmatch, exact or ignoring ASCII case, by a plain scan.
template <bool case_sensitive>
const char* int_memmatch(const char* haystack, size_t hn, const char* needle, size_t nn);

extern template const char* int_memmatch<true>(const char*, size_t, const char*, size_t);
extern template const char* int_memmatch<false>(const char*, size_t, const char*, size_t);

}  // namespace TOLVAx_strings

#endif  // TOLVA_STRINGS_PIECES_MEMUTIL_H_
