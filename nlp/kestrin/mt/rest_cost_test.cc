/*
 * Checks the estimate on tiny charts whose best paths can be worked out by hand. Most tests adjust
 * the shared configuration or the proxy map, call Reset once and compare the costs; others bring a
 * chart of their own. GoogleTest builds a new fixture per test, so changes to these members do not
 * carry over.
 */
#include "nlp/kestrin/mt/rest_cost.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/kestrin/mt/chart.h"
#include "testing/translator_data/phrase_tablet_builder.h"

namespace kestrin_mt {
namespace {

using ::testing::ElementsAre;
using tolva_testing::MakePhraseTablet;

// Two words with edges (0,1) -1, (1,2) -2 and (0,2) -2.5.
class RestCostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failure here keeps the test body from running on an unfilled chart.
    ASSERT_TRUE(
        chart_.Reset(MakePhraseTablet({"a", "b"}, {{"a", "x", -1}, {"b", "y", -2}, {"a b", "z", -2.5}}))
            .ok());
    config_.set_max_jump_width(4);
  }

  void AddFF(const std::string& name, std::vector<double> weights) {
    FF* ff = config_.add_ffs();
    ff->set_name(name);
    for (double w : weights) ff->add_weights(w);
  }

  // Returns the address of the chart's own item, which is what proxy keys are matched by. It takes
  // the first outgoing edge, which is unambiguous at position 1, where just one edge starts.
  const ChartEdge* EdgeFrom(int p) const {
    return &chart_.Backbone()[p]->OutEdges()[0]->GetItem();
  }

  Chart chart_{ChartSpec()};
  DecoderSpec_Config config_;
  std::map<const ChartEdge*, float> proxy_;
  RestCost rest_;
};

// R(2) = 0, R(1) = -2 and R(0) = max(-1 - 2, -2.5) = -2.5, so the differences are -0.5 and -2,
// followed by R(2) itself.
TEST_F(RestCostTest, WorkedExample) {
  rest_.Reset(config_, chart_, proxy_);
  EXPECT_THAT(rest_.costs, ElementsAre(-0.5f, -2.0f, 0.0f));
  EXPECT_EQ(rest_.monotonicity_weight, 0.0f);
}

TEST_F(RestCostTest, ProxyEntriesAddToTheirEdgesOnly) {
  const ChartEdge stranger;
  // An entry of 100 would dominate every sum if it were counted for any edge of the chart.
  proxy_[&stranger] = 100;
  proxy_[&chart_.final()] = -1;
  proxy_[EdgeFrom(1)] = 1.5f;  // (1,2) is now -0.5
  rest_.Reset(config_, chart_, proxy_);
  // R(2) = -1, R(1) = -1.5, R(0) = max(-1 - 1.5, -2.5 - 1) = -2.5.
  EXPECT_THAT(rest_.costs, ElementsAre(-1.0f, -0.5f, -1.0f));
}

TEST_F(RestCostTest, MonotonicityWeight) {
  struct Case {
    const char* name;
    std::vector<double> weights;
    float expected;
  };
  const Case cases[] = {
      {"negative", {-0.3, 7}, -0.3f},
      {"zero", {0}, 0.0f},
      {"positive", {0.3}, 0.0f},
      {"no weight", {}, 0.0f},
  };
  for (const Case& c : cases) {
    config_.clear_ffs();
    AddFF("OFFLINE_PHRASE", {5});
    AddFF("SMTSearchFeatureFunction_Monotonicity", c.weights);
    // A stale value that Reset must overwrite, also in the cases that expect 0.
    rest_.monotonicity_weight = 99;
    rest_.Reset(config_, chart_, proxy_);
    EXPECT_EQ(rest_.monotonicity_weight, c.expected) << c.name;
  }
}

TEST_F(RestCostTest, WithoutRestCostEverythingIsZero) {
  AddFF("SMTSearchFeatureFunction_Monotonicity", {-0.3});
  // Names that would stop the estimation are not even looked at.
  AddFF("SMTSearchFeatureFunction_Monotonicity", {-0.3});
  config_.set_use_rest_cost(false);
  rest_.Reset(config_, chart_, proxy_);
  EXPECT_THAT(rest_.costs, ElementsAre(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(rest_.monotonicity_weight, 0.0f);
}

TEST_F(RestCostTest, WideJumpFillsLongSpansByCombination) {
  Chart chart{ChartSpec()};
  ASSERT_TRUE(chart.Reset(MakePhraseTablet({"a", "b", "c", "d"},
                                           {{"a", "w", -1}, {"b", "x", -2}, {"c", "y", -3},
                                            {"d", "v", -4}, {"a", "u", -5}}))
                  .ok());
  // The width exceeds the chart's five positions, so spans are capped at the sentence length. At
  // the first word, -1 beats -5.
  config_.set_max_jump_width(10);
  rest_.Reset(config_, chart, proxy_);
  // Only one-word edges: each cost is the best one-word value at its word.
  EXPECT_THAT(rest_.costs, ElementsAre(-1.0f, -2.0f, -3.0f, -4.0f, 0.0f));
}

TEST_F(RestCostTest, UnreachablePositionFollowsFloatArithmetic) {
  Chart chart{ChartSpec()};
  // Nothing starts at word 1, so positions 0 and 1 cannot reach the end.
  ASSERT_TRUE(chart.Reset(MakePhraseTablet({"a", "b", "c"}, {{"a", "x", -1}, {"c", "y", -2}}))
                  .ok());
  rest_.Reset(config_, chart, proxy_);
  ASSERT_EQ(rest_.costs.size(), 4u);
  EXPECT_TRUE(std::isnan(rest_.costs[0]));  // -inf - -inf
  EXPECT_EQ(rest_.costs[1], -INFINITY);     // -inf - (-2)
  EXPECT_EQ(rest_.costs[2], -2.0f);
  EXPECT_EQ(rest_.costs[3], 0.0f);
}

TEST_F(RestCostTest, DuplicateFeatureNamesStop) {
  AddFF("OFFLINE_LM", {1});
  AddFF("OFFLINE_LM", {2});
  // The pattern is the source text of the CHECK in Reset, so rewording that expression breaks this
  // test.
  EXPECT_DEATH(rest_.Reset(config_, chart_, proxy_), "s2f.emplace\\(ff.name\\(\\), &ff\\).second");
}

}  // namespace
}  // namespace kestrin_mt
