// Uniform floats from a std::mt19937, the same values as
// std::uniform_real_distribution<float> gives with libstdc++, without its
// long-double logarithm per draw (most of the time of filling the weights of
// a large test graph).
//
//   std::mt19937 rng(seed);
//   float x = tolva_testing::UniformFloat(rng, -0.5f, 0.5f);
#ifndef TOLVA_TESTING_INPUTS_UNIFORM_FLOAT_H_
#define TOLVA_TESTING_INPUTS_UNIFORM_FLOAT_H_

#include <cmath>
#include <random>

namespace tolva_testing {

inline float UniformFloat(std::mt19937& rng, float lo, float hi) {
  // One 32-bit draw scaled by 2^-32 in float, kept below 1, as
  // std::generate_canonical<float, 24> computes it for this engine.
  float unit = static_cast<float>(rng()) / 4294967296.0f;
  if (unit >= 1.0f) unit = std::nextafter(1.0f, 0.0f);
  return unit * (hi - lo) + lo;
}

}  // namespace tolva_testing

#endif  // TOLVA_TESTING_INPUTS_UNIFORM_FLOAT_H_
