/*
 * Computes seeded 32- and 64-bit hashes of byte strings, either in one call or piece by piece.
 * Input is cut into 12-byte (32-bit) or 24-byte (64-bit) blocks; a block hash started from the
 * running value c yields a, and the Jenkins mix then stirs a, b and c, with c ending as the
 * result. The streaming classes keep b, c and an unfinished block between calls and expect Reset,
 * AddString calls, then Result. Both forms must stay bit-for-bit equal.
 */
#include "util/hash/string_hash.h"

#include <algorithm>
#include <cstring>

#include "absl/log/log.h"
#include "util/hash/internal/hash32_pair.h"
#include "util/hash/jenkins_mix.h"

namespace {

// The first sixteen primes above 2^16 and above 2^32.
constexpr uint32_t kHashMultipliers32[16] = {
    65537, 65539, 65543, 65551, 65557, 65563, 65579, 65581,
    65587, 65599, 65609, 65617, 65629, 65633, 65647, 65651};
// Word k uses entry k for the running hash and entry k + 8 for the data, both modulo 16, so word 0
// pairs 0x10000000F with 0x1000000C9.
constexpr uint64_t kHashMultipliers64[16] = {
    0x10000000F, 0x10000003D, 0x10000004B, 0x100000051,
    0x10000005B, 0x10000005D, 0x1000000A3, 0x1000000B5,
    0x1000000C9, 0x1000000D9, 0x1000000F3, 0x1000000F7,
    0x1000000FD, 0x100000109, 0x10000010B, 0x100000111};

constexpr uint32_t kMixingStart32 = 0x12F905FF;
constexpr uint64_t kMixingStart64 = 0x2C2CA38CD0CC731B;
// Six 2-byte words; must match FullBlockHash<6, 2> and the size of buffer_ in TOLVAx_Hasher32, as
// 24 must match <6, 4> and TOLVAx_Hasher64.
constexpr size_t kBlock32 = 12;
constexpr size_t kBlock64 = 24;

// Two bytes at a time, a last odd byte paired with zero.
uint32_t BlockHash32(const unsigned char* s, uint64_t len, uint32_t h) {
  // Counts words, not bytes. The multipliers repeat after 16 words (32 bytes), which just the
  // reference function can reach, as the other callers pass at most 12 bytes.
  uint64_t k = 0;
  uint64_t i = 0;
  for (; i + 1 < len; i += 2, ++k) {
    const uint32_t w = s[i] | (uint32_t{s[i + 1]} << 8);
    h = (kHashMultipliers32[k % 16] * h) ^ (w * kHashMultipliers32[(k + 8) % 16]);
  }
  if (i < len) {
    const uint32_t w = s[i];
    h = (kHashMultipliers32[k % 16] * h) ^ (w * kHashMultipliers32[(k + 8) % 16]);
  }
  return h;
}

// Four bytes at a time, first byte lowest, a last partial word zero-padded.
uint64_t BlockHash64(const unsigned char* s, uint64_t len, uint64_t h) {
  uint64_t k = 0;
  uint64_t i = 0;
  for (; i + 4 <= len; i += 4, ++k) {
    const uint64_t w = s[i] | (uint64_t{s[i + 1]} << 8) |
                       (uint64_t{s[i + 2]} << 16) | (uint64_t{s[i + 3]} << 24);
    h = (kHashMultipliers64[k % 16] * h) ^ (w * kHashMultipliers64[(k + 8) % 16]);
  }
  if (i < len) {
    uint64_t w = 0;
    for (uint64_t j = 0; i + j < len; ++j) w |= uint64_t{s[i + j]} << (8 * j);
    h = (kHashMultipliers64[k % 16] * h) ^ (w * kHashMultipliers64[(k + 8) % 16]);
  }
  return h;
}

// A whole block with a fixed trip count, which the compiler unrolls.
template <size_t kWords, size_t kWordBytes, typename T, size_t kN>
inline T FullBlockHash(const unsigned char* s, T h, const T (&mult)[kN]) {
  // Must equal BlockHash32 or BlockHash64 on the same full block: for a 12-byte input the one-shot
  // function ends in BlockHash32 while the streaming class comes through here.
  for (size_t k = 0; k < kWords; ++k) {
    T w = 0;
    for (size_t j = 0; j < kWordBytes; ++j) {
      w |= static_cast<T>(s[k * kWordBytes + j]) << (8 * j);
    }
    h = (mult[k % 16] * h) ^ (w * mult[(k + 8) % 16]);
  }
  return h;
}

using TOLVAx_util_hash::JenkinsMix192;
using TOLVAx_util_hash::JenkinsMix96;

// Plain char may be signed; read as unsigned, byte 0x80 enters a word as 128 and is not
// sign-extended.
inline const unsigned char* Bytes(const char* s) {
  return reinterpret_cast<const unsigned char*>(s);
}

void AddStringAfterResult() {
  LOG(FATAL) << "Check !done_ failed: Can not call AddString after Result.";
}

}  // namespace

uint32_t TOLVAx_Hash32StringWithSeed(const char* s, uint64_t len,
                                     uint32_t seed) {
  // Returns before any mixing, which matches a streaming hasher that got no bytes; s is not read.
  if (len == 0) return seed;
  const unsigned char* p = Bytes(s);
  uint32_t a;
  uint32_t b = kMixingStart32;
  uint32_t c = seed;
  // Strictly greater, so that 1 to 12 bytes are left for the last step. With 24 bytes the loop
  // runs once and leaves 12; >= would add a mix over an empty rest and change the value.
  while (len > kBlock32) {
    a = FullBlockHash<6, 2>(p, c, kHashMultipliers32);
    JenkinsMix96(a, b, c);
    p += kBlock32;
    len -= kBlock32;
  }
  a = BlockHash32(p, len, c);
  JenkinsMix96(a, b, c);
  return c;
}

namespace tolva_hash_internal {

// Gives what two TOLVAx_Hash32StringWithSeed calls would, in one pass over the input: the two
// states share p and len but nothing else.
void Hash32StringWithTwoSeeds(const char* s, uint64_t len, uint32_t seed1,
                              uint32_t seed2, uint32_t* out1, uint32_t* out2) {
  if (len == 0) {
    *out1 = seed1;
    *out2 = seed2;
    return;
  }
  const unsigned char* p = Bytes(s);
  uint32_t a1, a2;
  uint32_t b1 = kMixingStart32, b2 = kMixingStart32;
  uint32_t c1 = seed1, c2 = seed2;
  while (len > kBlock32) {
    a1 = FullBlockHash<6, 2>(p, c1, kHashMultipliers32);
    a2 = FullBlockHash<6, 2>(p, c2, kHashMultipliers32);
    JenkinsMix96(a1, b1, c1);
    JenkinsMix96(a2, b2, c2);
    p += kBlock32;
    len -= kBlock32;
  }
  a1 = BlockHash32(p, len, c1);
  a2 = BlockHash32(p, len, c2);
  JenkinsMix96(a1, b1, c1);
  JenkinsMix96(a2, b2, c2);
  *out1 = c1;
  *out2 = c2;
}

}  // namespace tolva_hash_internal

uint64_t TOLVAx_Hash64StringWithSeed(const char* s, uint64_t len,
                                     uint64_t seed) {
  if (len == 0) return seed;
  const unsigned char* p = Bytes(s);
  uint64_t a;
  uint64_t b = kMixingStart64;
  uint64_t c = seed;
  while (len > kBlock64) {
    a = FullBlockHash<6, 4>(p, c, kHashMultipliers64);
    JenkinsMix192(a, b, c);
    p += kBlock64;
    len -= kBlock64;
  }
  a = BlockHash64(p, len, c);
  JenkinsMix192(a, b, c);
  return c;
}

uint32_t TOLVAx_Hash32StringWithSeedReferenceImplementation(const char* s,
                                                            uint64_t len,
                                                            uint32_t seed) {
  return BlockHash32(Bytes(s), len, seed);
}

uint64_t TOLVAx_Hash64StringWithSeedReferenceImplementation(const char* s,
                                                            uint64_t len,
                                                            uint64_t seed) {
  return BlockHash64(Bytes(s), len, seed);
}

// ---- Streaming ---------------------------------------------------------

void TOLVAx_Hasher32::Reset(uint32_t seed) {
  a_ = b_ = kMixingStart32;
  c_ = seed;
  buffered_ = 0;
  total_ = 0;
  done_ = false;
}

void TOLVAx_Hasher32::AddString(const char* s, uint32_t len) {
  // Checked before the length, so even an empty piece after Result() is fatal.
  if (done_) AddStringAfterResult();
  total_ += len;
  while (len > 0) {
    // buffered_ is below 12 here, so take is at least 1 and the loop ends. With 10 bytes held and
    // 5 arriving, it takes 2, hashes the block, then keeps 3.
    const uint32_t take = std::min<uint32_t>(len, kBlock32 - buffered_);
    std::memcpy(buffer_ + buffered_, s, take);
    buffered_ += take;
    s += take;
    len -= take;
    // A full block is hashed at once; the last block waits for Result().
    if (buffered_ == kBlock32) {
      a_ = FullBlockHash<6, 2>(Bytes(buffer_), c_, kHashMultipliers32);
      JenkinsMix96(a_, b_, c_);
      buffered_ = 0;
    }
  }
}

uint32_t TOLVAx_Hasher32::Result() {
  if (buffered_ > 0) {
    a_ = BlockHash32(Bytes(buffer_), buffered_, c_);
    JenkinsMix96(a_, b_, c_);
    // Lets a second Result() return the same c_ without mixing the tail again.
    buffered_ = 0;
  }
  done_ = true;
  return c_;
}

uint32_t TOLVAx_Hasher32::ResultNonReserved() {
  const uint32_t r = Result();
  return r == 0xFFFFFFFF ? 0xFFFFFFFE : r;
}

void TOLVAx_Hasher64::Reset(uint64_t seed) {
  a_ = b_ = kMixingStart64;
  c_ = seed;
  buffered_ = 0;
  done_ = false;
  total_ = 0;
}

void TOLVAx_Hasher64::AddString(const char* s, uint32_t len) {
  if (done_) AddStringAfterResult();
  total_ += len;
  while (len > 0) {
    const uint32_t take = std::min<uint32_t>(len, kBlock64 - buffered_);
    std::memcpy(buffer_ + buffered_, s, take);
    buffered_ += take;
    s += take;
    len -= take;
    if (buffered_ == kBlock64) {
      a_ = FullBlockHash<6, 4>(Bytes(buffer_), c_, kHashMultipliers64);
      JenkinsMix192(a_, b_, c_);
      buffered_ = 0;
    }
  }
}

uint64_t TOLVAx_Hasher64::Result() {
  if (buffered_ > 0) {
    // Holds 1 to 23 bytes here, as AddString hashes a block once it reaches 24.
    a_ = BlockHash64(Bytes(buffer_), buffered_, c_);
    JenkinsMix192(a_, b_, c_);
    buffered_ = 0;
  }
  done_ = true;
  return c_;
}
