// NoiseBytes: n bytes that look random and are the same on every run (a
// linear congruential sequence from `seed`), for tests that damage files
// with bytes that are no valid content of any kind.
//
//   std::string garbage = tolva_testing::NoiseBytes(4096, 7);
#ifndef TOLVA_TESTING_INPUTS_NOISE_BYTES_H_
#define TOLVA_TESTING_INPUTS_NOISE_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace tolva_testing {

inline std::string NoiseBytes(size_t n, uint32_t seed) {
  std::string bytes(n, '\0');
  uint32_t state = seed;
  for (char& c : bytes) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

}  // namespace tolva_testing

#endif  // TOLVA_TESTING_INPUTS_NOISE_BYTES_H_
