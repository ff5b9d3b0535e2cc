/*
 * Packs a pair of integers into one varint and takes it apart again. Encoding spreads each value
 * to one nibble per byte, ORs the second in four bits higher and writes the result seven bits at a
 * time. Decoding collects those bits in ReadVarint and gathers the two sets of nibbles separately.
 * Interleaved values that fit in 64 bits are written by Varint::Append64Slow, wider ones by the
 * loop in Encode64.
 */
#include "util/coding/two_values_varint.h"

#include "absl/numeric/bits.h"
#include "absl/numeric/int128.h"
#include "util/coding/varint.h"

namespace util::coding {
namespace {

// Moves nibble k of v to bits 8k..8k+3.
inline uint64_t Spread(uint32_t v) {
  uint64_t x = v;
  // Each step halves the width of the groups: 0x1234 becomes 0x00120034 and then 0x01020304.
  x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
  x = (x | (x << 8)) & 0x00FF00FF00FF00FFull;
  x = (x | (x << 4)) & 0x0F0F0F0F0F0F0F0Full;
  return x;
}

// The inverse of Spread for the low nibble of every byte.
inline uint32_t Gather(uint64_t x) {
  // The mask drops the other value's nibbles, so callers can pass the interleaved word unshifted
  // for a and shifted right by four for b.
  x &= 0x0F0F0F0F0F0F0F0Full;
  x = (x | (x >> 4)) & 0x00FF00FF00FF00FFull;
  x = (x | (x >> 8)) & 0x0000FFFF0000FFFFull;
  x = (x | (x >> 16)) & 0x00000000FFFFFFFFull;
  return static_cast<uint32_t>(x);
}

inline uint64_t Interleave(uint32_t a, uint32_t b) {
  // For 0x12 and 0x34 this is 0x0102 | 0x3040 = 0x3142.
  return Spread(a) | (Spread(b) << 4);
}

inline const unsigned char* U(const char* p) {
  return reinterpret_cast<const unsigned char*>(p);
}

// Reads a varint of at most `max_bytes` whose last byte may not exceed
// `last_max`, never at or beyond `limit` (null: unbounded) and, when bounded,
// failing if byte number `bounded_max` still continues.
template <typename T>
const char* ReadVarint(const char* p, const char* limit, int max_bytes,
                       unsigned last_max, int bounded_max, T* out) {
  T result = 0;
  for (int i = 0; i < max_bytes; ++i) {
    // Tested before the read, so an empty range fails without touching p.
    if (limit != nullptr && p + i >= limit) return nullptr;
    const unsigned byte = U(p)[i];
    if (i == max_bytes - 1) {
      // Nine bytes carry 63 bits and eighteen carry 126, so a last byte has room for one or two
      // more bits: hence the 1 and 3 passed by the callers. A continuing last byte fails here too.
      if (byte > last_max) return nullptr;
    }
    // The cast to T comes first because the shift goes past 31 bits.
    result |= static_cast<T>(byte & 0x7F) << (7 * i);
    if (byte < 128) {
      *out = result;
      return p + i + 1;
    }
    if (limit != nullptr && i + 1 == bounded_max) return nullptr;
  }
  return nullptr;
}

}  // namespace

void TwoValuesVarint::Encode32(std::string* s, uint32_t a, uint32_t b) {
  const uint64_t x = Interleave(a, b);
  // True for a up to 15 and b up to 7. A string without spare capacity takes the path below, which
  // writes the same single byte.
  if (x < 128 && s->size() < s->capacity()) {
    s->push_back(static_cast<char>(x));
    return;
  }
  Varint::Append64Slow(s, x);
}

void TwoValuesVarint::Encode64(std::string* s, uint64_t a, uint64_t b) {
  const uint64_t low = Interleave(static_cast<uint32_t>(a),
                                  static_cast<uint32_t>(b));
  const uint64_t high = Interleave(static_cast<uint32_t>(a >> 32),
                                   static_cast<uint32_t>(b >> 32));
  // Both values fit in 32 bits here, so the bytes are those of Encode32.
  if (high == 0) {
    if (low < 128 && s->size() < s->capacity()) {
      s->push_back(static_cast<char>(low));
      return;
    }
    Varint::Append64Slow(s, low);
    return;
  }
  absl::uint128 x = absl::MakeUint128(high, low);
  // high is nonzero, so bits is 65 to 128 and length 10 to 19; high = 1 gives 65 bits and 10
  // bytes.
  const int bits = 128 - absl::countl_zero(high);
  const int length = (bits + 6) / 7;
  const size_t old = s->size();
  s->resize(old + length);
  unsigned char* p = reinterpret_cast<unsigned char*>(s->data() + old);
  for (int i = 0; i < length - 1; ++i) {
    // The flag overwrites bit 7, but the shift by only 7 sends that bit again as the lowest of the
    // next byte.
    p[i] = static_cast<unsigned char>(absl::Uint128Low64(x) | 0x80);
    x >>= 7;
  }
  p[length - 1] = static_cast<unsigned char>(absl::Uint128Low64(x));
}

const char* TwoValuesVarint::Decode32Slow(const char* p, uint32_t* a,
                                          uint32_t* b) {
  uint64_t x;
  const char* next = ReadVarint<uint64_t>(p, nullptr, kMax32, 1, 0, &x);
  // A refused varint leaves *a and *b as they were.
  if (next == nullptr) return nullptr;
  *a = Gather(x);
  *b = Gather(x >> 4);
  return next;
}

const char* TwoValuesVarint::Decode64Slow(const char* p, uint64_t* a,
                                          uint64_t* b) {
  absl::uint128 x;
  const char* next = ReadVarint<absl::uint128>(p, nullptr, kMax64, 3, 0, &x);
  if (next == nullptr) return nullptr;
  // The low word holds the lower eight nibbles of both values, the high word the upper eight.
  const uint64_t low = absl::Uint128Low64(x);
  const uint64_t high = absl::Uint128High64(x);
  *a = (uint64_t{Gather(high)} << 32) | Gather(low);
  *b = (uint64_t{Gather(high >> 4)} << 32) | Gather(low >> 4);
  return next;
}

const char* TwoValuesVarint::Decode32WithLimit(const char* p,
                                               const char* limit, uint32_t* a,
                                               uint32_t* b) {
  // With ten readable bytes the unbounded decoder cannot pass limit.
  if (limit - p >= kMax32) return Decode32(p, a, b);
  uint64_t x;
  const char* next = ReadVarint<uint64_t>(p, limit, kMax32, 1, 9, &x);
  if (next == nullptr) return nullptr;
  *a = Gather(x);
  *b = Gather(x >> 4);
  return next;
}

const char* TwoValuesVarint::Decode64WithLimit(const char* p,
                                               const char* limit, uint64_t* a,
                                               uint64_t* b) {
  if (limit - p >= kMax64) return Decode64Slow(p, a, b);
  absl::uint128 x;
  // Fewer than 19 bytes remain, so byte 18 must end the varint.
  const char* next = ReadVarint<absl::uint128>(p, limit, kMax64, 3, 18, &x);
  if (next == nullptr) return nullptr;
  const uint64_t low = absl::Uint128Low64(x);
  const uint64_t high = absl::Uint128High64(x);
  *a = (uint64_t{Gather(high)} << 32) | Gather(low);
  *b = (uint64_t{Gather(high >> 4)} << 32) | Gather(low >> 4);
  return next;
}

}  // namespace util::coding
