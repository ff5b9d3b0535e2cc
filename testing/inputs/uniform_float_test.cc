#include "testing/inputs/uniform_float.h"

#include <cstring>
#include <random>

#include "gtest/gtest.h"

namespace tolva_testing {
namespace {

// Graphs, weights and the demo package are made from these values: they must
// stay the bits the standard distribution gives.
TEST(UniformFloatTest, GivesTheStandardDistributionsBits) {
  const float ranges[][2] = {{-2.0f, 2.0f}, {-0.5f, 0.5f}, {0.0f, 1.0f}, {-3.7f, 1e-3f}};
  for (const auto& range : ranges) {
    for (unsigned seed : {1u, 77u}) {
      std::mt19937 standard_rng(seed), rng(seed);
      std::uniform_real_distribution<float> standard(range[0], range[1]);
      int mismatches = 0;
      for (int i = 0; i < 200000; ++i) {
        const float want = standard(standard_rng);
        const float got = UniformFloat(rng, range[0], range[1]);
        mismatches += std::memcmp(&want, &got, sizeof(float)) != 0;
      }
      EXPECT_EQ(mismatches, 0) << range[0] << ".." << range[1] << " seed " << seed;
    }
  }
}

}  // namespace
}  // namespace tolva_testing
