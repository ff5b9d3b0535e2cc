// Random bits of a chosen density, packed as the rank/select tests' images
// pack them (bit i is bit i % 8 of byte i / 8), and the bit at a position.
//
//   const std::string bits = tolva_testing::RandomBits(/*bytes=*/64, 0.3, /*seed=*/7);
//   tolva_testing::BitAt(bits, 10);
#ifndef TESTING_RANDOM_BITS_H_
#define TESTING_RANDOM_BITS_H_

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

namespace tolva_testing {

inline std::string RandomBits(size_t bytes, double density, uint32_t seed) {
  std::mt19937 rng(seed);
  std::bernoulli_distribution bit(density);
  std::string out(bytes, '\0');
  for (size_t i = 0; i < bytes * 8; ++i) {
    if (bit(rng)) out[i / 8] = static_cast<char>(out[i / 8] | (1 << (i % 8)));
  }
  return out;
}

inline bool BitAt(const std::string& bits, size_t i) { return (bits[i / 8] >> (i % 8)) & 1; }

}  // namespace tolva_testing

#endif  // TESTING_RANDOM_BITS_H_
