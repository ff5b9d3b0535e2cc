/*
 * The 64-bit hash, its 128-bit form and MurmurCat share one round: a word passes through MixWord,
 * is xored into the state, and the state is multiplied. A tail of 1 to 7 bytes skips MixWord but
 * still takes the multiply. MurmurCat spreads these rounds over several calls by holding an
 * incomplete word between them. MurmurHash64TwoLanes has its own 32-bit rounds and shares only
 * LoadTail.
 */
#include "util/hash/murmur.h"

#include <cstring>

#include "absl/base/config.h"

#ifndef ABSL_IS_LITTLE_ENDIAN
#error "Murmur words are read in the machine's order, assumed little-endian"
#endif

namespace TOLVAx_util_hash {
namespace {

constexpr uint64_t kMurmur64Mul = 0xC6A4A7935BD1E995;
constexpr int kShift = 47;
constexpr uint64_t kFinal128 = 0x9E3779B97F4A7835;

inline uint64_t Fetch(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Up to 7 bytes, first byte lowest.
inline uint64_t LoadTail(const char* p, size_t n) {
  uint64_t t = 0;
  for (size_t i = 0; i < n; ++i) {
    // Without the unsigned cast, a byte of 0x80 or more could sign-extend and set every higher
    // bit.
    t |= uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
  }
  return t;
}

inline uint64_t MixWord(uint64_t k) {
  k *= kMurmur64Mul;
  k ^= k >> kShift;
  return k * kMurmur64Mul;
}

inline uint64_t Finalize(uint64_t h) {
  h ^= h >> kShift;
  h *= kMurmur64Mul;
  return h ^ (h >> kShift);
}

}  // namespace

uint64_t MurmurHash64WithSeed(const char* s, size_t len, uint64_t seed) {
  // Mixing in the length separates inputs whose tails load alike: "a" with and without a trailing
  // zero byte both give 0x61.
  uint64_t h = seed ^ (len * kMurmur64Mul);
  const char* end = s + (len & ~size_t{7});
  for (; s != end; s += 8) {
    h ^= MixWord(Fetch(s));
    h *= kMurmur64Mul;
  }
  if (const size_t rest = len & 7; rest != 0) {
    h ^= LoadTail(s, rest);
    h *= kMurmur64Mul;
  }
  return Finalize(h);
}

absl::uint128 MurmurHash128WithSeed(const char* s, size_t len,
                                    absl::uint128 seed) {
  uint64_t h = absl::Uint128High64(seed) ^ (len * kMurmur64Mul);
  uint64_t l = absl::Uint128Low64(seed);
  const char* end = s + (len & ~size_t{7});
  for (; s != end; s += 8) {
    h ^= MixWord(Fetch(s));
    h *= kMurmur64Mul;
    // l collects every intermediate h but never feeds back, so the low result depends only on the
    // high seed and the data.
    l ^= h;
  }
  if (const size_t rest = len & 7; rest != 0) {
    h ^= LoadTail(s, rest);
    h *= kMurmur64Mul;
    l ^= h;
  }
  h ^= h >> kShift;
  h *= kMurmur64Mul;
  const uint64_t low = h ^ (h >> kShift);
  uint64_t high = (h ^ l) * kFinal128;
  high ^= high >> kShift;
  high *= kFinal128;
  return absl::MakeUint128(high, low);
}

uint64_t MurmurHash64TwoLanes(const char* s, size_t len, uint64_t seed) {
  constexpr uint32_t m = 0x5BD1E995;
  constexpr int r = 24;
  uint32_t h[2] = {static_cast<uint32_t>(seed) ^ static_cast<uint32_t>(len),
                   static_cast<uint32_t>(seed >> 32)};
  int lane = 0;
  // len counts down to the 0 to 3 tail bytes; the full length already went into h[0]. The tail
  // joins h[1] whichever lane is next: 11 bytes put one word in each lane and the last 3 in h[1].
  for (; len >= 4; s += 4, len -= 4, lane ^= 1) {
    uint32_t k = static_cast<uint32_t>(LoadTail(s, 4));
    k *= m;
    k ^= k >> r;
    k *= m;
    h[lane] = (h[lane] * m) ^ k;
  }
  uint32_t& h1 = h[0];
  uint32_t& h2 = h[1];
  if (len > 0) {
    h2 ^= static_cast<uint32_t>(LoadTail(s, len));
    h2 *= m;
  }
  h1 ^= h2 >> 18;
  h1 *= m;
  h2 ^= h1 >> 22;
  h2 *= m;
  h1 ^= h2 >> 17;
  h1 *= m;
  return (uint64_t{h1} << 32) | h2;
}

// The total is needed up front because the one-shot hash mixes the length in before any data.
void MurmurCat::Init(uint64_t seed, size_t total_length) {
  hash_ = seed ^ (total_length * kMurmur64Mul);
  pending_ = 0;
  num_pending_ = 0;
}

void MurmurCat::Append(const char* s, size_t len) {
  // Fewer than 8 bytes in all cannot complete a word, so they only queue up above those already
  // pending.
  if (num_pending_ + len <= 7) {
    pending_ |= LoadTail(s, len) << (8 * num_pending_);
    num_pending_ += static_cast<int32_t>(len);
    return;
  }
  if (num_pending_ > 0) {
    // At least 8 bytes are on hand here, so s holds enough to fill the word: with 3 pending, 5 are
    // taken.
    const size_t fill = 8 - num_pending_;
    pending_ |= LoadTail(s, fill) << (8 * num_pending_);
    hash_ ^= MixWord(pending_);
    hash_ *= kMurmur64Mul;
    s += fill;
    len -= fill;
  }
  for (; len >= 8; s += 8, len -= 8) {
    hash_ ^= MixWord(Fetch(s));
    hash_ *= kMurmur64Mul;
  }
  // Plain assignment also clears the word just consumed, and at most 7 bytes remain pending.
  pending_ = LoadTail(s, len);
  num_pending_ = static_cast<int32_t>(len);
}

void MurmurCat::AppendAligned(const uint64_t* words, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    hash_ ^= MixWord(words[i]);
    hash_ *= kMurmur64Mul;
  }
}

uint64_t MurmurCat::GetHash() const {
  // Tests the count rather than pending_, since a tail of zero bytes still needs its multiply.
  const uint64_t h = num_pending_ > 0 ? (hash_ ^ pending_) * kMurmur64Mul : hash_;
  return Finalize(h);
}

}  // namespace TOLVAx_util_hash
