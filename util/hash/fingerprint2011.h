// Fingerprint2011: a 64-bit fingerprint of a byte string (never 0 or 1), and
// FingerprintCat2011, which combines two fingerprints.
//
//   uint64_t fp = Fingerprint2011(s.data(), s.size());
//
// Model files store these values: they are fixed for every input.
#ifndef TOLVA_UTIL_HASH_FINGERPRINT2011_H_
#define TOLVA_UTIL_HASH_FINGERPRINT2011_H_

#include <cstddef>
#include <cstdint>

#include "absl/strings/cord.h"

uint64_t Fingerprint2011(const char* s, size_t len);
// The fingerprint of the cord's bytes.
uint64_t Fingerprint2011(const absl::Cord& cord);

uint64_t FingerprintCat2011(uint64_t fp1, uint64_t fp2);

#endif  // TOLVA_UTIL_HASH_FINGERPRINT2011_H_
