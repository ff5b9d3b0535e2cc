/*
 * Checks the fast log-sum and its Exp2 table against double-precision standard math, then checks
 * the interpolator against the mixture formula written out directly. Score builds an entry from
 * three raw scores and returns the mixed one, so the interpolator tests see the weights only
 * through their effect on results. The last tests pin the data-source bits and the range format.
 */
#include "i18n/input/engine/hmm/internal/storage/generation/word_score_interpolator.h"

#include <cmath>
#include <limits>
#include <random>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/base/fast_math.h"

namespace i18n_input::engine::hmm {
namespace {

using EntryData = GenerationModelInterface::EntryData;
constexpr float kAbsent = EntryData::kInvalidScore;

double ExactLogSum(double a, double b, double c) {
  // Subtracting the maximum first keeps at least one exponential at 1, so the logarithm never sees
  // a sum that has underflowed to 0.
  const double m = std::max({a, b, c});
  return m + std::log(std::exp(a - m) + std::exp(b - m) + std::exp(c - m));
}

TEST(FastLogSpaceAddTest, EqualTermsGiveLnThree) {
  EXPECT_NEAR(FastLogSpaceAdd(0, 0, 0), std::log(3.0), 1e-5);
  EXPECT_NEAR(FastLogSpaceAdd(-7.5f, -7.5f, -7.5f), -7.5 + std::log(3.0), 1e-5);
}

TEST(FastLogSpaceAddTest, MatchesExactLogSumWhereverTheLargestTermIs) {
  std::mt19937 rng(107);
  std::uniform_real_distribution<float> score(-60.0f, 5.0f);
  double worst = 0;
  for (int i = 0; i < 20000; ++i) {
    const float a = score(rng), b = score(rng), c = score(rng);
    const double exact = ExactLogSum(a, b, c);
    // The first three calls rotate the triple, putting each value in each position once, so the
    // largest term is found as a, as b and as c. The fourth swaps the outer two arguments.
    for (const float got : {FastLogSpaceAdd(a, b, c), FastLogSpaceAdd(b, c, a),
                            FastLogSpaceAdd(c, a, b), FastLogSpaceAdd(c, b, a)}) {
      worst = std::max(worst, std::abs(got - exact));
    }
  }
  EXPECT_LT(worst, 2e-5);
  // Ties for the largest term.
  EXPECT_NEAR(FastLogSpaceAdd(-1, -1, -3), ExactLogSum(-1, -1, -3), 2e-5);
  // The comparisons are strict, so the tie above picks b, while this one and the next fall through
  // to the initial choice, c.
  EXPECT_NEAR(FastLogSpaceAdd(-3, -1, -1), ExactLogSum(-3, -1, -1), 2e-5);
  EXPECT_NEAR(FastLogSpaceAdd(-1, -3, -1), ExactLogSum(-1, -3, -1), 2e-5);
}

TEST(FastLogSpaceAddTest, TermsFarBelowTheLargestCountAsZero) {
  // Differences past the tables' exponent range must not wrap into large
  // values.
  constexpr float kLowest = std::numeric_limits<float>::lowest();
  // The cutoff lies near 126 / 1.442695 = 87.3, so -87.5 is just past it. For kLowest the scaling
  // to base 2 overflows to minus infinity, which must also count as 0.
  for (const float low : {-87.5f, -88.5f, -100.0f, -1000.0f, -1e30f, kLowest}) {
    EXPECT_NEAR(FastLogSpaceAdd(0, low, low), 0, 1e-5) << low;
    EXPECT_NEAR(FastLogSpaceAdd(low, -2, -2), -2 + std::log(2.0), 2e-5) << low;
  }
  // All differences are 0, so ln 3 is added to kLowest, but it is far too small to change a float
  // of that size and the result is exact.
  EXPECT_EQ(FastLogSpaceAdd(kLowest, kLowest, kLowest), kLowest);
}

TEST(FastMathExp2Test, MatchesExp2OverTheNonPositiveRange) {
  for (float t = -126.0f; t <= 0; t += 0.173f) {
    // The ratio tests relative error, since the values run from 2^-126 up to 1 and an absolute
    // bound would accept almost anything at the small end.
    EXPECT_NEAR(FastMathClass::Exp2(t) / std::exp2(t), 1.0, 2e-5) << t;
  }
  EXPECT_EQ(FastMathClass::Exp2(0), 1.0f);
  // Below -126 the result is exactly 0, which is what lets distant terms drop out of the log-sum.
  EXPECT_EQ(FastMathClass::Exp2(-126.5f), 0.0f);
}

// ln((1 - w)·0.8333·e^s + (1 - w)·0.1667·e^o + w·e^(u + share)).
double ExpectedWordScore(double p, double quota, double s, double o, double u, double share) {
  const double w = p * quota / (p * quota + 3);
  const auto term = [](double score) { return score == kAbsent ? -23.0 : score; };
  const double user = u == kAbsent ? -23.0 : u + share;
  return std::log((1 - w) * 0.8333 * std::exp(term(s)) + (1 - w) * 0.1667 * std::exp(term(o)) +
                  w * std::exp(user));
}

float Score(const WordScoreInterpolator& interpolator, float system, float optional, float user) {
  EntryData entry;
  entry.system_score = system;
  entry.optional_score = optional;
  entry.user_score = user;
  interpolator.InterpolateWordScore(&entry);
  return entry.word_score;
}

// The constructor alone must leave usable weights. At p = 0.0002 and quota 1, w is about 0.000067,
// so a system score of 0 comes out near ln 0.8333, or -0.182.
TEST(WordScoreInterpolatorTest, FreshInterpolatorWithOnlyASystemScore) {
  const WordScoreInterpolator interpolator;
  const double w = 0.0002 / 3.0002;
  const double expected =
      std::log(0.8333 * (1 - w) + 0.1667 * (1 - w) * std::exp(-23.0) + w * std::exp(-23.0));
  EXPECT_NEAR(Score(interpolator, 0, kAbsent, kAbsent), expected, 2e-5);
  EXPECT_FLOAT_EQ(WordScoreInterpolator::kSystemLogShare, static_cast<float>(std::log(0.8333)));
  EXPECT_FLOAT_EQ(WordScoreInterpolator::kOptionalLogShare, static_cast<float>(std::log(0.1667)));
}

TEST(WordScoreInterpolatorTest, MixesTheScoresItIsGiven) {
  struct Case {
    float prob;
    uint64_t quota;
    float share;
    float system, optional, user;
  };
  // The cases cover both ends of the user weight: 0.0002 with quota 1 leaves it near 0, 0.0002
  // with 5000 gives p·q = 1 and w = 0.25, and 0.01 with 1000000 gives w of about 0.9997.
  for (const Case& c : {
           Case{0.0002f, 1, 0, -5, -7, -4},
           Case{0.0002f, 1, 0, kAbsent, kAbsent, kAbsent},
           Case{0.0002f, 1, 0, kAbsent, -3, kAbsent},
           Case{0.0002f, 5000, 0, kAbsent, kAbsent, -2},
           Case{0.0002f, 5000, std::log(0.25f), -6, kAbsent, -2},
           // The share is added only to a present user score.
           Case{0.0002f, 5000, std::log(0.25f), -6, -9, kAbsent},
           Case{0.01f, 100, 0, -1, -2, -3},
           Case{0.01f, 1000000, std::log(0.75f), -30, -40, -10},
       }) {
    // A new interpolator for each case keeps an earlier quota, probability or share from carrying
    // over.
    WordScoreInterpolator interpolator;
    interpolator.set_expected_prob_to_beat(c.prob);
    interpolator.UpdateQuota(c.quota);
    interpolator.set_user_share(c.share);
    EXPECT_NEAR(Score(interpolator, c.system, c.optional, c.user),
                ExpectedWordScore(c.prob, c.quota, c.system, c.optional, c.user, c.share), 3e-5)
        << c.prob << " " << c.quota << " " << c.system << " " << c.optional << " " << c.user;
  }
}

TEST(WordScoreInterpolatorTest, UserWeightGrowsWithUserData) {
  WordScoreInterpolator interpolator;
  float user_only = Score(interpolator, kAbsent, kAbsent, -1);
  float system_only = Score(interpolator, -1, kAbsent, kAbsent);
  // The probability stays at its default, so p·q runs from 0.002 to 2000 and w climbs from under
  // 0.001 to about 0.9985. Each step must raise the user-only score and lower the system-only one.
  for (const uint64_t quota : {10, 100, 1000, 100000, 10000000}) {
    interpolator.UpdateQuota(quota);
    const float next_user = Score(interpolator, kAbsent, kAbsent, -1);
    const float next_system = Score(interpolator, -1, kAbsent, kAbsent);
    EXPECT_GT(next_user, user_only) << quota;
    EXPECT_LT(next_system, system_only) << quota;
    user_only = next_user;
    system_only = next_system;
  }
  // p·q = 3 gives the user estimate half the weight.
  interpolator.set_expected_prob_to_beat(0.0003f);
  interpolator.UpdateQuota(10000);
  // The system and optional shares add up to 1, so their two missing scores merge into a single
  // 0.5·e^-23 term.
  EXPECT_NEAR(Score(interpolator, kAbsent, kAbsent, 0), std::log(0.5 + 0.5 * std::exp(-23.0)),
              2e-5);
}

TEST(WordScoreInterpolatorTest, QuotaOfZeroCountsAsOne) {
  WordScoreInterpolator interpolator;
  const float fresh = Score(interpolator, -2, kAbsent, -1);
  interpolator.UpdateQuota(50);
  // Proves that the quota of 50 moved the score; without this, the final equality would also hold
  // if UpdateQuota did nothing.
  ASSERT_NE(Score(interpolator, -2, kAbsent, -1), fresh);
  interpolator.UpdateQuota(0);
  EXPECT_EQ(interpolator.quota(), 1u);
  // Exact equality is fair here because the weights are recomputed from the same float inputs as
  // in the constructor.
  EXPECT_EQ(Score(interpolator, -2, kAbsent, -1), fresh);
}

TEST(WordScoreInterpolatorTest, NewProbabilityRecomputesAtTheCurrentQuota) {
  WordScoreInterpolator interpolator;
  interpolator.UpdateQuota(100);
  interpolator.set_expected_prob_to_beat(0.01f);  // w = 1 / (1 + 3)
  EXPECT_EQ(interpolator.quota(), 100u);
  EXPECT_NEAR(Score(interpolator, kAbsent, kAbsent, 0), std::log(0.25 + 0.75 * std::exp(-23.0)),
              2e-5);
  // Forcing an update with unchanged inputs must not shift the result: the weights are rebuilt
  // from the fixed shares, not from the previous weights.
  interpolator.ForceUpdateQuota();
  EXPECT_NEAR(Score(interpolator, kAbsent, kAbsent, 0), std::log(0.25 + 0.75 * std::exp(-23.0)),
              2e-5);
}

TEST(DataSourceMaskTest, EachSourceHasItsBit) {
  struct Case {
    int type;
    uint32_t mask;
  };
  // The parameter is a plain int, so values such as -1 and 1000 can be passed and must land on bit
  // 0 together with UNKNOWN_SOURCE.
  for (const Case& c : {Case{proto::UNKNOWN_SOURCE, 1}, Case{proto::SYSTEM_DICTIONARY, 2},
                        Case{proto::USER_DICTIONARY, 8}, Case{proto::CONTACT_DICTIONARY, 4},
                        Case{proto::PERSONAL_DICTIONARY, 16}, Case{5, 1}, Case{-1, 1},
                        Case{1000, 1}}) {
    EXPECT_EQ(ConvertDataSourceTypeToMask(c.type), c.mask) << c.type;
  }
}

TEST(RangeLoggingStringTest, BeginAndEnd) {
  EXPECT_EQ(RangeLoggingString(lib::lattice::Range(3, 17)), "[3, 17]");
  // Negative bounds must print with their sign.
  EXPECT_EQ(RangeLoggingString(lib::lattice::Range(-1, -1)), "[-1, -1]");
}

}  // namespace
}  // namespace i18n_input::engine::hmm
