// CRCs of degree up to 64 by folding with carry-less multiplication.
//
// A register of degree d is reflected: bit i stands for x^(d-1-i). Sixteen
// input bytes loaded little-endian make a 128-bit value whose bit i stands
// for x^(127-i), and the register added to the first block's low bits is
// exactly the start value's share of the message. Folding keeps a 128-bit
// remainder A congruent to the input so far: the next block B gives
// A * x^128 + B modulo the generator, computed from A's two halves times
// precomputed powers of x, so no bit of the message is dropped. PCLMULQDQ
// multiplies reflected operands into a product one power of x short, which
// the constants x^(D+63) and x^(D-1) (not x^(D+64) and x^D) make up for.
#include <cstring>

#include "util/hash/crc_internal.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace crc_internal {
namespace {

// x^e modulo the generator, in the reflected register form of its degree.
uint64_t PowerOfX(uint64_t poly, int degree, int e) {
  uint64_t v = uint64_t{1} << (degree - 1);  // x^0
  for (int i = 0; i < e; ++i) v = (v & 1) ? (v >> 1) ^ poly : v >> 1;
  return v;
}

// A register value as a 64-bit reflected one (bit j stands for x^(63-j)).
uint64_t Reflected64(uint64_t v, int degree) { return v << (64 - degree); }

#if defined(__x86_64__)
__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i x,
                                                           __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00),
                       _mm_clmulepi64_si128(x, k, 0x11));
}

__attribute__((target("pclmul,sse2"))) inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
#endif

}  // namespace

FoldConstants MakeFoldConstants(uint64_t poly, int degree) {
  FoldConstants k;
  k.by4[0] = Reflected64(PowerOfX(poly, degree, 512 + 63), degree);
  k.by4[1] = Reflected64(PowerOfX(poly, degree, 512 - 1), degree);
  k.by1[0] = Reflected64(PowerOfX(poly, degree, 128 + 63), degree);
  k.by1[1] = Reflected64(PowerOfX(poly, degree, 128 - 1), degree);
  return k;
}

bool HasCarrylessMultiply() {
#if defined(__x86_64__)
  static const bool supported = __builtin_cpu_supports("pclmul");
  return supported;
#else
  return false;
#endif
}

#if defined(__x86_64__)
__attribute__((target("pclmul,sse2"))) size_t FoldBlocks(
    const FoldConstants& k, uint64_t crc, const uint8_t* p, size_t n,
    uint8_t* out) {
  const uint8_t* const begin = p;
  __m128i x0 = _mm_xor_si128(Load(p), _mm_cvtsi64_si128(crc));
  __m128i x1 = Load(p + 16);
  __m128i x2 = Load(p + 32);
  __m128i x3 = Load(p + 48);
  p += 64;
  n -= 64;
  // Four remainders in flight, each folded over the 64 bytes that follow.
  const __m128i by4 = _mm_set_epi64x(k.by4[1], k.by4[0]);
  while (n >= 64) {
    x0 = _mm_xor_si128(Fold(x0, by4), Load(p));
    x1 = _mm_xor_si128(Fold(x1, by4), Load(p + 16));
    x2 = _mm_xor_si128(Fold(x2, by4), Load(p + 32));
    x3 = _mm_xor_si128(Fold(x3, by4), Load(p + 48));
    p += 64;
    n -= 64;
  }
  const __m128i by1 = _mm_set_epi64x(k.by1[1], k.by1[0]);
  __m128i x = _mm_xor_si128(Fold(x0, by1), x1);
  x = _mm_xor_si128(Fold(x, by1), x2);
  x = _mm_xor_si128(Fold(x, by1), x3);
  while (n >= 16) {
    x = _mm_xor_si128(Fold(x, by1), Load(p));
    p += 16;
    n -= 16;
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), x);
  return p - begin;
}
#else
size_t FoldBlocks(const FoldConstants&, uint64_t, const uint8_t*, size_t,
                  uint8_t*) {
  return 0;  // never called: HasCarrylessMultiply() is false
}
#endif

// ---- CRC32HWPolyMul, CRC64HWPolyMul ----

void CRC32HWPolyMul::InitTables() {
  CRC32::InitTables();
  fold_ = MakeFoldConstants(poly_lo_, degree_);
}

void CRC32HWPolyMul::Extend(uint64_t* lo, uint64_t* hi, const void* bytes,
                            int64_t length) const {
  if (length < kMinFoldLength) {
    CRC32::Extend(lo, hi, bytes, length);
    return;
  }
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  uint8_t rest[16];
  const size_t folded =
      FoldBlocks(fold_, static_cast<uint32_t>(*lo), p, length, rest);
  const uint32_t crc = ExtendValue(0, rest, sizeof(rest));
  *lo = ExtendValue(crc, p + folded, length - folded);
}

void CRC64HWPolyMul::InitTables() {
  CRC64::InitTables();
  fold_ = MakeFoldConstants(poly_lo_, degree_);
}

void CRC64HWPolyMul::Extend(uint64_t* lo, uint64_t* hi, const void* bytes,
                            int64_t length) const {
  if (length < kMinFoldLength) {
    CRC64::Extend(lo, hi, bytes, length);
    return;
  }
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  uint8_t rest[16];
  const size_t folded = FoldBlocks(fold_, *lo, p, length, rest);
  const uint64_t crc = ExtendValue(0, rest, sizeof(rest));
  *lo = ExtendValue(crc, p + folded, length - folded);
}

}  // namespace crc_internal
