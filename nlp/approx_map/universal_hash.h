// Universal hash functions through which approximate tables address their
// cells: x maps to ((a_ * x + b_) mod 2^64) mod p_. Building a table picks
// a prime range and random parameters.
//
//   nlp::UniversalHash<unsigned long long> h;
//   if (!h.Load(reader, padding_factor)) return false;
//   uint64_t cell = h(key);  // below h.p_, which the table checks is >= 1
#ifndef TOLVA_NLP_APPROX_MAP_UNIVERSAL_HASH_H_
#define TOLVA_NLP_APPROX_MAP_UNIVERSAL_HASH_H_

#include <cmath>
#include <cstdint>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "nlp/approx_map/padding.h"
#include "nlp/approx_map/public/input_reader.h"
#include "util/random/random_base.h"

namespace nlp {

template <typename T>
struct UniversalHash;

template <>
struct UniversalHash<unsigned long long> {
  // 2^64 - 59, the largest prime below 2^64.
  static constexpr uint64_t kLargePrime = 0xFFFFFFFFFFFFFFC5ull;

  uint64_t a_ = 0;  // multiplier
  uint64_t b_ = 0;  // offset
  uint64_t p_ = 0;  // range; a loaded table has p_ >= 1

  uint64_t operator()(uint64_t x) const { return (a_ * x + b_) % p_; }

  // Reads a_, b_, p_ and the filler of their 24 bytes; false without a
  // report when the stream ends first.
  bool Load(approx_map::InputReader* reader, int padding_factor) {
    return reader->Read(&a_, sizeof(a_)) && reader->Read(&b_, sizeof(b_)) &&
           reader->Read(&p_, sizeof(p_)) &&
           approx_map::SkipFiller(reader, padding_factor, 3 * sizeof(uint64_t));
  }

  // Trial division (1 counts as prime); slow above 2^50, which it reports.
  static bool IsPrime(uint64_t n) {
    if (n == 1 || n == 2 || n == 3 || n == kLargePrime) return true;
    if (n > kLargePrime || n % 2 == 0 || n % 3 == 0) return false;
    if (n > (uint64_t{1} << 50)) LOG(WARNING) << "This primality test will be slow.";
    const uint64_t r = static_cast<uint64_t>(std::ceil(std::sqrt(static_cast<double>(n))));
    if (r <= 4) return true;
    uint64_t step = 2;
    for (uint64_t d = 5; d <= r; d += step, step = 6 - step) {
      if (n % d == 0) return false;
    }
    return true;
  }
  // The smallest prime >= n (1 for 0 and 1); n <= kLargePrime.
  static uint64_t GetNextPrime(uint64_t n) {
    CHECK(n <= kLargePrime) << "n <= kLargePrime";
    if (n < 4) return n <= 1 ? 1 : n;
    for (n |= 1; !IsPrime(n); n += 2) {
    }
    return n;
  }
  // The largest prime <= n, at least 1; n > 0.
  static uint64_t GetPreviousPrime(uint64_t n) {
    CHECK(n > 0) << "n > 0";
    if (n % 2 == 0) --n;
    while (!IsPrime(n)) n -= 2;
    return n;
  }
  // An odd multiplier below p_ and an offset below p_, drawn in that order.
  bool PickRandomParameters(RandomBase* rnd) {
    CHECK(rnd) << "rnd";
    if (p_ == 1) {
      a_ = 0;
    } else {
      CHECK(p_ > 0) << "p_ > 0";
      a_ = (rnd->Rand64() % (p_ - 1)) | 1;
    }
    b_ = rnd->Rand64() % p_;
    return true;
  }
};

}  // namespace nlp

#endif  // TOLVA_NLP_APPROX_MAP_UNIVERSAL_HASH_H_
