// CRC-32C on the SSE4.2 crc32 instruction. The instruction computes the
// same reflected register update as the byte table of polynomial
// 0x82F63B78, without any inversion, so the values match CRC32's exactly.
#include <cstring>

#include "util/hash/crc_internal.h"

#if defined(__x86_64__)
#include <nmmintrin.h>
#endif

namespace crc_internal {
namespace {

constexpr int64_t kMinFoldLengthCrc32c = 1024;

#if defined(__x86_64__)
__attribute__((target("sse4.2"))) uint32_t HardwareExtend(uint32_t crc,
                                                          const uint8_t* p,
                                                          int64_t n) {
  while (n > 0 && (reinterpret_cast<uintptr_t>(p) & 7) != 0) {
    crc = _mm_crc32_u8(crc, *p++);
    --n;
  }
  uint64_t c = crc;
  while (n >= 32) {
    uint64_t w[4];
    std::memcpy(w, p, sizeof(w));
    c = _mm_crc32_u64(c, w[0]);
    c = _mm_crc32_u64(c, w[1]);
    c = _mm_crc32_u64(c, w[2]);
    c = _mm_crc32_u64(c, w[3]);
    p += 32;
    n -= 32;
  }
  while (n >= 8) {
    uint64_t w;
    std::memcpy(&w, p, sizeof(w));
    c = _mm_crc32_u64(c, w);
    p += 8;
    n -= 8;
  }
  crc = static_cast<uint32_t>(c);
  while (n > 0) {
    crc = _mm_crc32_u8(crc, *p++);
    --n;
  }
  return crc;
}
#endif

}  // namespace

bool CRC32AcceleratedX86ARMCombined::HasHardwareSupport() {
#if defined(__x86_64__)
  static const bool supported = __builtin_cpu_supports("sse4.2");
  return supported;
#else
  return false;
#endif
}

void CRC32AcceleratedX86ARMCombined::InitTables() {
  CRC32::InitTables();
  fold_ = MakeFoldConstants(poly_lo_, degree_);
}

void CRC32AcceleratedX86ARMCombined::Extend(uint64_t* lo, uint64_t* hi,
                                            const void* bytes,
                                            int64_t length) const {
#if defined(__x86_64__)
  if (HasHardwareSupport()) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    uint32_t crc = static_cast<uint32_t>(*lo);
    // The crc32 instruction is one chain of dependent steps; folding runs
    // four, which pays once the input is long enough.
    if (length >= kMinFoldLengthCrc32c && HasCarrylessMultiply()) {
      uint8_t rest[16];
      const size_t folded = FoldBlocks(fold_, crc, p, length, rest);
      crc = HardwareExtend(0, rest, sizeof(rest));
      p += folded;
      length -= folded;
    }
    *lo = HardwareExtend(crc, p, length);
    return;
  }
#endif
  CRC32::Extend(lo, hi, bytes, length);
}

void CRC32AcceleratedX86ARMCombined::ExtendByZeroes(uint64_t* lo, uint64_t* hi,
                                                    int64_t length) const {
  // Runs of zeros cost a few multiplications whatever their length; the
  // table path is already cheap.
  CRC32::ExtendByZeroes(lo, hi, length);
}

}  // namespace crc_internal
