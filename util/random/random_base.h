// RandomBase: a pseudo-random source. Derived classes give the four raw
// draws; bounded, unbiased, floating-point, exponential and string draws are
// built on them here. The weak seeds (a process counter, clocks and the host
// name) are for seeding a generator made without a seed, never for secrets.
// Generators derive from it; it knows none of them.
//
//   RandomBase& rnd = generator;
//   uint32_t die = rnd.UnbiasedUniform(6) + 1;
#ifndef UTIL_RANDOM_RANDOM_BASE_H_
#define UTIL_RANDOM_RANDOM_BASE_H_

#include <cstdint>
#include <string>

class RandomBase {
 public:
  RandomBase() = default;
  virtual ~RandomBase() = default;

  // A copy of the generator in its current state; the caller owns it.
  virtual RandomBase* Clone() const = 0;

  virtual uint8_t Rand8() = 0;
  virtual uint16_t Rand16() = 0;
  virtual uint32_t Rand32() = 0;
  virtual uint64_t Rand64() = 0;

  // desired_len bytes, each from Rand8; desired_len >= 0.
  virtual std::string RandString(int desired_len);
  // Uniform in [0, n) without modulo bias; n >= 0 (0 answers 0).
  virtual uint32_t UnbiasedUniform(int n);
  virtual uint64_t UnbiasedUniform64(uint64_t n);
  // In [0, 1) with 23 and 52 random bits.
  virtual float RandFloat();
  virtual double RandDouble();
  // Rand32() mod n (0 for n == 0), with modulo bias.
  virtual uint32_t Uniform(int n);
  virtual uint32_t operator()() { return Rand32(); }
  virtual uint32_t operator()(int n) { return Uniform(n); }

  // Exponentially distributed with mean 1.
  double RandExponential();

  // Writes weak entropy at the start of buffer; answers the bytes written.
  static int WeakSeed(uint8_t* buffer, int length);
  static std::string WeakSeed(int length);
  static uint32_t WeakSeed32();
};

#endif  // UTIL_RANDOM_RANDOM_BASE_H_
