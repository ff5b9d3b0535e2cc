// The 64-bit fingerprint of a byte string: two seeded 32-bit string hashes
// as its high and low halves. Never 0 or 1.
//
//   uint64_t fp = FingerprintInterleavedImplementation(s.data(), s.size());
//
// Data held in pieces: feed the same pieces to two TOLVAx_Hasher32 objects
// reset with kFingerprintSeedHigh and kFingerprintSeedLow and combine their
// results with FingerprintFromHalves.
#ifndef TOLVA_UTIL_HASH_FINGERPRINT_H_
#define TOLVA_UTIL_HASH_FINGERPRINT_H_

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kFingerprintSeedHigh = 0xABC;
inline constexpr uint32_t kFingerprintSeedLow = 0xDEF;

uint64_t FingerprintInterleavedImplementation(const char* s, size_t len);
// Same value as FingerprintInterleavedImplementation.
uint64_t FingerprintReferenceImplementation(const char* s, size_t len);

// Joins the two halves, remapping the reserved values 0 and 1.
uint64_t FingerprintFromHalves(uint32_t high, uint32_t low);

#endif  // TOLVA_UTIL_HASH_FINGERPRINT_H_
