/*
 * Turns the raw draws of a derived generator into bounded, floating-point, exponential and string
 * values, and gathers weak seed bytes. The derived values come from the virtual Rand8, Rand32 and
 * Rand64, so asking for one advances the generator. The seed functions are static and share one
 * atomic process counter; the string and 32-bit forms both build on the buffer form.
 */
#include "util/random/random_base.h"

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "absl/base/internal/cycleclock.h"
#include "absl/log/check.h"
#include "absl/time/clock.h"

namespace {

std::atomic<uint64_t> weak_seed_counter{0};

template <typename T>
T UnbiasedDraw(T n, T (*draw)(RandomBase*), RandomBase* rnd) {
  // Zero still spends a draw, so the stream advances here too.
  if (n == 0) {
    draw(rnd);
    return 0;
  }
  if ((n & (n - 1)) == 0) return draw(rnd) & (n - 1);
  const T all = ~T{0};
  // Rejects just enough low draws to leave a multiple of n. For n = 10 in 32 bits, limit is
  // 4294967295 - 4294967290 = 5: draws 0 to 5 are retried, and the 4294967290 values left give
  // each remainder equally often.
  const T limit = all - (all / n) * n;
  T v;
  do {
    v = draw(rnd);
  } while (v <= limit);
  return v % n;
}

uint32_t LoadWord(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void HashMix(uint32_t& a, uint32_t& b, uint32_t& c) {
  a -= b; a -= c; a ^= c >> 13;
  b -= c; b -= a; b ^= a << 8;
  c -= a; c -= b; c ^= b >> 13;
  a -= b; a -= c; a ^= c >> 12;
  b -= c; b -= a; b ^= a << 16;
  c -= a; c -= b; c ^= b >> 5;
  a -= b; a -= c; a ^= c >> 3;
  b -= c; b -= a; b ^= a << 10;
  c -= a; c -= b; c ^= b >> 15;
}

}  // namespace

std::string RandomBase::RandString(int desired_len) {
  CHECK_GE(desired_len, 0);
  std::string out(desired_len, '\0');
  for (char& c : out) c = static_cast<char>(Rand8());
  return out;
}

uint32_t RandomBase::UnbiasedUniform(int n) {
  CHECK_LE(0, n);
  return UnbiasedDraw<uint32_t>(
      static_cast<uint32_t>(n), [](RandomBase* r) { return r->Rand32(); }, this);
}

uint64_t RandomBase::UnbiasedUniform64(uint64_t n) {
  return UnbiasedDraw<uint64_t>(n, [](RandomBase* r) { return r->Rand64(); }, this);
}

float RandomBase::RandFloat() {
  // Random mantissa bits under the exponent of 1.0f give a value in [1, 2); subtracting 1 moves it
  // to [0, 1).
  const uint32_t bits = 0x3F800000u | (Rand32() & 0x7FFFFFu);
  float f;
  std::memcpy(&f, &bits, sizeof(f));
  return f - 1.0f;
}

double RandomBase::RandDouble() {
  // Separate statements fix the order: the first draw gives the high 20 mantissa bits, the second
  // the low 32.
  const uint64_t a = Rand32() & 0xFFFFFu;
  const uint64_t b = Rand32();
  const uint64_t bits = 0x3FF0000000000000ull | a << 32 | b;
  double d;
  std::memcpy(&d, &bits, sizeof(d));
  return d - 1.0;
}

uint32_t RandomBase::Uniform(int n) {
  const uint32_t v = Rand32();
  return n == 0 ? 0 : v % static_cast<uint32_t>(n);
}

// RandDouble stays below 1, so the logarithm's argument stays above 0 and the result is finite.
double RandomBase::RandExponential() { return -std::log1p(-RandDouble()); }

int RandomBase::WeakSeed(uint8_t* buffer, int length) {
  int pos = 0;
  if (length >= 2) {
    const uint64_t count = weak_seed_counter.fetch_add(1);
    buffer[0] = static_cast<uint8_t>(count);
    buffer[1] = static_cast<uint8_t>(count >> 8);
    pos = 2;
  }
  // The cycle count goes in whole or not at all. With length 9, 2 + 8 exceeds 9, so the clock
  // below fills the other 7 bytes.
  if (pos + 8 <= length) {
    const uint64_t cycles = static_cast<uint64_t>(absl::base_internal::CycleClock::Now());
    for (int i = 0; i < 8; ++i) buffer[pos + i] = static_cast<uint8_t>(cycles >> (8 * i));
    pos += 8;
  }
  if (pos < length) {
    const uint64_t nanos = static_cast<uint64_t>(absl::GetCurrentTimeNanos());
    for (int i = 0; i < 8 && pos < length; ++i) buffer[pos++] = static_cast<uint8_t>(nanos >> (8 * i));
  }
  if (pos < length) {
    char* name = reinterpret_cast<char*>(buffer + pos);
    const int room = length - pos;
    // strnlen bounds the scan, as a truncated host name may lack its terminating null.
    if (gethostname(name, room) == 0) pos += static_cast<int>(strnlen(name, room));
  }
  return pos;
}

std::string RandomBase::WeakSeed(int length) {
  std::vector<uint8_t> buffer(length > 0 ? length : 0, 0);
  const int n = WeakSeed(buffer.data(), length);
  return std::string(reinterpret_cast<const char*>(buffer.data()), n);
}

uint32_t RandomBase::WeakSeed32() {
  // The 12 spare zero bytes let the last block run past n: with n = 1024 it starts at 1016 and
  // reads up to byte 1027.
  uint8_t buffer[1036] = {};
  const int n = WeakSeed(buffer, 1024);
  uint32_t a = LoadWord(buffer);
  uint32_t b = LoadWord(buffer + 4);
  uint32_t c = 0;
  for (int o = 8; o < n; o += 12) {
    HashMix(a, b, c);
    a += LoadWord(buffer + o);
    b += LoadWord(buffer + o + 4);
    c += LoadWord(buffer + o + 8);
  }
  c += static_cast<uint32_t>(n);
  HashMix(a, b, c);
  return c;
}
