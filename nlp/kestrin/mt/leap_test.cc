#include "nlp/kestrin/mt/leap.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/kestrin/mt/chart.h"
#include "nlp/kestrin/mt/rift.h"
#include "testing/translator_data/phrase_tablet_builder.h"

namespace kestrin_mt {
namespace {

using tolva_testing::MakeChart;

TEST(RiftTest, IsValidJump) {
  const std::vector<int> rift = {0, 1, 1, 2, 3, 4};
  const std::vector<int> wall(6, 6);
  Rift r;
  r.Reset(rift, wall);
  for (int p = 0; p <= 4; ++p) EXPECT_TRUE(r.IsValidJump(p, p)) << p;
  // From the end of zone 1 (word 1) into zone 2, and into zone 3.
  EXPECT_TRUE(r.IsValidJump(2, 2));
  EXPECT_FALSE(r.IsValidJump(2, 3));
  EXPECT_TRUE(r.IsValidJump(1, 0));

  // A wall bounds forward jumps only.
  const std::vector<int> one_zone = {0, 1, 1, 1, 1, 2};
  const std::vector<int> walls = {6, 0, 0, 0, 0, 0};
  r.Reset(one_zone, walls);
  EXPECT_TRUE(r.IsValidJump(1, 2));
  EXPECT_FALSE(r.IsValidJump(1, 3));
  EXPECT_TRUE(r.IsValidJump(3, 0));
}

TEST(LeapTest, WidthWithinThePhraseBudget) {
  const std::unique_ptr<Chart> chart =
      MakeChart({"a", "b", "c"}, {{"a", "x"}, {"b", "y"}, {"c", "z"}});
  Rift rift;
  rift.Reset(chart->rift(), chart->wall());
  auto valid = [&](int from, int to) { return rift.IsValidJump(from, to); };
  struct Case {
    const char* name;
    int max_jump_width;
    int64_t max_phrase_bigrams;
    int width;
  };
  const Case cases[] = {
      {"no jumps configured", 0, -1, 0},
      {"no budget", 2, 0, 0},
      {"the default budget", 2, -1, 2},
      // Distance 0 counts b after a and c after b, distance 1 c after a
      // (a backward pair overlaps), distance 2 a after b.
      {"a budget of the adjacent pairs", 2, 2, 0},
      {"a budget of distance 1", 2, 3, 1},
      {"a budget of every pair", 2, 4, 2},
  };
  for (const Case& c : cases) {
    DecoderSpec_Config config;
    config.set_max_jump_width(c.max_jump_width);
    config.set_max_phrase_bigrams(c.max_phrase_bigrams);
    EXPECT_EQ(Leap::Reset(*chart, config, valid), c.width) << c.name;
  }
}

}  // namespace
}  // namespace kestrin_mt
