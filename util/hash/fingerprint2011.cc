/*
 * The length picks a core hash: Murmur up to 32 bytes, Len33To64 up to 64, LenOver64 beyond. H
 * then mixes that result with the last and first 8 bytes of the input. The cord overload hashes
 * the same way once its bytes are contiguous, while FingerprintCat2011 shares none of these steps.
 * Arithmetic wraps modulo 2^64, and the constants, rotations and order of reads are all part of
 * the value.
 */
#include "util/hash/fingerprint2011.h"

#include <cstring>
#include <string>
#include <utility>

#include "absl/base/config.h"
#include "strings/bytes/cord_reader.h"
#include "util/hash/murmur.h"

#ifndef ABSL_IS_LITTLE_ENDIAN
#error "Fingerprint2011 reads words in the machine's order, assumed little-endian"
#endif

namespace {

constexpr uint64_t kMurmurSeed = 0xEC9B9EE68CF8F8DD;
constexpr uint64_t k0 = 0xA5B85C5E198ED849;
constexpr uint64_t k1 = 0x8D58AC26AFE12E47;
constexpr uint64_t k2 = 0xC47B6E9E3A970ED3;
constexpr uint64_t kHashMul = 0x9DDFEA08EB382D69;
constexpr uint64_t kCatMul = 0x0228876A7198B743;
constexpr uint64_t kMurmurMul = 0xC6A4A7935BD1E995;

// memcpy allows p to have any alignment; 8 bytes must be readable there.
inline uint64_t Fetch(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// r must be 1 to 63, since r = 0 would shift by 64, which is undefined.
inline uint64_t Rotr(uint64_t x, int r) { return (x >> r) | (x << (64 - r)); }

inline uint64_t ShiftMix(uint64_t x) { return x ^ (x >> 47); }

// Not symmetric: u enters again in the second step, v only through t, so argument order matters.
inline uint64_t H(uint64_t u, uint64_t v) {
  const uint64_t t = (u + v) * kHashMul;
  uint64_t r = (u ^ t ^ (t >> 46)) * kHashMul;
  r ^= r >> 47;
  return r * kHashMul;
}

inline std::pair<uint64_t, uint64_t> Weak(const char* p, uint64_t a,
                                          uint64_t b) {
  const uint64_t w0 = Fetch(p);
  const uint64_t w1 = Fetch(p + 8);
  const uint64_t w2 = Fetch(p + 16);
  const uint64_t w3 = Fetch(p + 24);
  a += w0;
  b = Rotr(b + a + w3, 51);
  const uint64_t c = a;
  a += w1;
  a += w2;
  b += Rotr(a, 23);
  return {a + w3, b + c};
}

// Mixes the first 32 bytes into (vf, vs) and the last 32 into (wf, ws). The two ranges overlap for
// short inputs: at n = 33 they are bytes 0 to 31 and 1 to 32, at n = 64 they just meet.
uint64_t Len33To64(const char* s, size_t n) {
  uint64_t z = Fetch(s + 24);
  uint64_t a = Fetch(s) + (n + Fetch(s + n - 16)) * k0;
  uint64_t b = Rotr(a + z, 52);
  uint64_t c = Rotr(a, 37);
  a += Fetch(s + 8);
  c += Rotr(a, 7);
  a += Fetch(s + 16);
  const uint64_t vf = a + z;
  const uint64_t vs = b + Rotr(a, 31) + c;
  a = Fetch(s + 16) + Fetch(s + n - 32);
  z = Fetch(s + n - 8);
  b = Rotr(a + z, 52);
  c = Rotr(a, 37);
  a += Fetch(s + n - 24);
  c += Rotr(a, 7);
  a += Fetch(s + n - 16);
  const uint64_t wf = a + z;
  const uint64_t ws = b + Rotr(a, 31) + c;
  const uint64_t r = ShiftMix((vf + ws) * k2 + (wf + vs) * k0);
  return ShiftMix(r * k0 + vs) * k2;
}

// Needs n of at least 64, because the state starts from the last 64 bytes.
uint64_t LenOver64(const char* s, size_t n) {
  uint64_t x = Fetch(s);
  uint64_t y = Fetch(s + n - 16) ^ k1;
  uint64_t z = Fetch(s + n - 56) ^ k0;
  std::pair<uint64_t, uint64_t> v = Weak(s + n - 64, n, y);
  std::pair<uint64_t, uint64_t> w = Weak(s + n - 32, n * k1, k0);
  z += ShiftMix(v.second) * k1;
  x = Rotr(z + x, 39) * k1;
  y = Rotr(y, 33) * k1;
  // The last 1 to 64 bytes are covered by the tail reads above only.
  const size_t blocks = (n - 1) & ~size_t{63};
  // blocks is 64 for both n = 65 and n = 128, and 128 for n = 129.
  for (size_t p = 0; p < blocks; p += 64) {
    // The condition keeps the prefetched address inside the input.
    if (blocks - p >= 192) __builtin_prefetch(s + p + 192);
    x = Rotr(x + y + v.first + Fetch(s + p + 16), 37) * k1;
    y = Rotr(y + v.second + Fetch(s + p + 48), 42) * k1;
    x ^= w.second;
    y ^= v.first;
    z = Rotr(z ^ w.first, 33);
    // Reads the old w.first, so v has to be updated before w.
    v = Weak(s + p, v.second * k1, x + w.first);
    w = Weak(s + p + 32, z + w.second, y);
    std::swap(z, x);
  }
  return H(H(v.first, w.first) + ShiftMix(y) * k1 + z,
           H(v.second, w.second) + x);
}

}  // namespace

uint64_t Fingerprint2011(const char* s, size_t n) {
  uint64_t x;
  uint64_t y;
  // Below 8 bytes a Fetch would leave the input, so constants stand in. At exactly 8 the first and
  // last words coincide and only y takes it; at 9 they overlap in 7 bytes.
  if (n < 8) {
    x = k0;
    y = k0;
  } else if (n == 8) {
    x = k0;
    y = Fetch(s);
  } else {
    x = Fetch(s + n - 8);
    y = Fetch(s);
  }
  uint64_t v;
  if (n <= 32) {
    v = TOLVAx_util_hash::MurmurHash64WithSeed(s, n, kMurmurSeed);
  } else if (n <= 64) {
    v = Len33To64(s, n);
  } else {
    v = LenOver64(s, n);
  }
  // The subtraction below wraps, turning 0 into 2^64 - 2 and 1 into 2^64 - 1.
  const uint64_t r = H(v + x, y);
  // 0 and 1 are reserved.
  return r < 2 ? r - 2 : r;
}

uint64_t Fingerprint2011(const absl::Cord& cord) {
  // A cord that is already contiguous is hashed in place, without a copy.
  if (auto flat = cord.TryFlat(); flat.has_value()) {
    return Fingerprint2011(flat->data(), flat->size());
  }
  // The tail reads need random access: gather the chunks first.
  std::string bytes(cord.size(), '\0');
  TOLVAx_CordReader reader(cord);
  reader.ReadN(bytes.size(), bytes.data());
  return Fingerprint2011(bytes.data(), bytes.size());
}

// The multipliers differ, so the order of the two fingerprints matters. The shifted complement
// adds at most 0x1FFFF.
uint64_t FingerprintCat2011(uint64_t fp1, uint64_t fp2) {
  const uint64_t x = fp1 * kMurmurMul + fp2 * kCatMul;
  return x + ((~x) >> 47);
}
