/*
 * Hashes the same bytes twice in 32 bits from two different seeds and joins the results into one
 * 64-bit value. One route gets both hashes from a single call, the other runs two hasher objects
 * side by side; both finish in FingerprintFromHalves.
 */
#include "util/hash/fingerprint.h"

#include "util/hash/internal/hash32_pair.h"
#include "util/hash/string_hash.h"

namespace {
constexpr uint64_t kFingerprintRemap = 0x130F9BEF94A0A928;
}  // namespace

uint64_t FingerprintFromHalves(uint32_t high, uint32_t low) {
  const uint64_t f = (uint64_t{high} << 32) | low;
  // The xor keeps the two remapped values distinct: they differ in the lowest bit.
  return f <= 1 ? f ^ kFingerprintRemap : f;
}

uint64_t FingerprintInterleavedImplementation(const char* s, size_t len) {
  uint32_t high;
  uint32_t low;
  tolva_hash_internal::Hash32StringWithTwoSeeds(
      s, len, kFingerprintSeedHigh, kFingerprintSeedLow, &high, &low);
  return FingerprintFromHalves(high, low);
}

uint64_t FingerprintReferenceImplementation(const char* s, size_t len) {
  TOLVAx_Hasher32 high;
  TOLVAx_Hasher32 low;
  high.Reset(kFingerprintSeedHigh);
  low.Reset(kFingerprintSeedLow);
  // The hashers take 32-bit lengths.
  while (len > 0) {
    // A length of 0x80000001 goes in as pieces of 0x40000000, 0x40000000 and 1.
    const uint32_t n = len > 0x40000000 ? 0x40000000 : static_cast<uint32_t>(len);
    high.AddString(s, n);
    low.AddString(s, n);
    s += n;
    len -= n;
  }
  return FingerprintFromHalves(high.Result(), low.Result());
}
