#include "vantor/device/ops/beam_search.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace vantor {
namespace device {
namespace ops {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pointwise;
using Hyp = BeamSearch::Hyp;
using Hypothesis = BeamSearch::Hypothesis;

// The settings of the worked example: one search of two hypotheses over a
// vocabulary of four, word 3 ends a hypothesis within 1.0 of the best
// candidate, no length or coverage normalisation.
BeamSearchParams WorkedExampleParams() {
  BeamSearchParams params;
  params.set_batch_size(1);
  params.set_num_hyps_per_beam(2);
  params.set_eos_id(3);
  params.set_eos_margin(1.0f);
  params.set_secondary_eos_id(-1);
  params.set_length_penalty_exponent(0.0f);
  params.set_coverage_weight(0.0f);
  return params;
}

void ExpectHyp(const Hyp& hyp, int beam_id, int hyp_id, int word_id, float local, float global) {
  SCOPED_TRACE(hyp.DebugString());
  EXPECT_EQ(hyp.beam_id, beam_id);
  EXPECT_EQ(hyp.hyp_id, hyp_id);
  EXPECT_EQ(hyp.word_id, word_id);
  EXPECT_FLOAT_EQ(hyp.local_score, local);
  EXPECT_FLOAT_EQ(hyp.global_score, global);
}

TEST(BeamSearchTest, FirstStepExpandsOneHypothesisPerSearchAndEndsWithinTheMargin) {
  BeamSearch search;
  ASSERT_TRUE(search.Initialize(4, 8, WorkedExampleParams()).ok());
  // Row 1 would win everything if it were expanded.
  const std::vector<float> log_probs = {-0.1f, -2.0f, -3.0f, -0.5f, 0.0f, 0.0f, 0.0f, 0.0f};
  const std::vector<Hyp> live = {Hyp{0, 0, 0, 0, 0}, Hyp{0, 1, 0, 0, 0}};
  std::vector<Hyp> next;
  std::vector<std::pair<Hyp, bool>> terminated;
  search.ComputeTopK({false, false}, log_probs, {}, /*first_step=*/true, live, &next, &terminated);
  ASSERT_EQ(next.size(), 2u);
  ExpectHyp(next[0], 0, 0, 0, -0.1f, -0.1f);
  ExpectHyp(next[1], 0, 0, 1, -2.0f, -2.0f);
  ASSERT_EQ(terminated.size(), 2u);
  ASSERT_TRUE(terminated[0].second);
  ExpectHyp(terminated[0].first, 0, 0, 3, -0.5f, -0.5f);
  EXPECT_FALSE(terminated[1].second);

  // Through Step: the same words, the parents, and the finished hypothesis.
  std::vector<int> ids, parents;
  absl::StatusOr<bool> done = search.Step(0, {4}, {false, false}, log_probs, {}, &ids, &parents);
  ASSERT_TRUE(done.ok()) << done.status();
  EXPECT_FALSE(*done);
  EXPECT_THAT(ids, ElementsAre(0, 1));
  EXPECT_THAT(parents, ElementsAre(0, 0));
  std::vector<std::vector<Hypothesis>> top = search.GetTopHypotheses();
  ASSERT_EQ(top.size(), 1u);
  ASSERT_EQ(top[0].size(), 1u);
  EXPECT_THAT(top[0][0].seq_ids, ElementsAre(3));
  EXPECT_THAT(top[0][0].scores, ElementsAre(-0.5f));
  EXPECT_FLOAT_EQ(top[0][0].normalized_score, -0.5f);
  // No attention given: one zero row over the search's source length.
  EXPECT_THAT(top[0][0].atten_probs, ElementsAre(std::vector<float>(4, 0.0f)));
}

TEST(BeamSearchTest, WithoutEosMarginNothingEnds) {
  BeamSearchParams params = WorkedExampleParams();
  params.set_eos_margin(0.0f);
  BeamSearch search;
  ASSERT_TRUE(search.Initialize(4, 8, params).ok());
  // Word 3 is even the best candidate, yet it cannot beat itself.
  const std::vector<float> log_probs = {-0.1f, -2.0f, -3.0f, -0.05f, 0, 0, 0, 0};
  std::vector<int> ids;
  absl::StatusOr<bool> done = search.Step(0, {4}, {false, false}, log_probs, {}, &ids, nullptr);
  ASSERT_TRUE(done.ok()) << done.status();
  EXPECT_FALSE(*done);
  EXPECT_THAT(ids, ElementsAre(0, 1));
  EXPECT_TRUE(search.GetTopHypotheses()[0].empty());
}

// Two steps of the worked example, by hand:
//   step 0: live a = word 0 (-0.1), b = word 1 (-2.0); [3] ends at -0.5.
//   step 1: from a: word 1 -0.3, word 3 -0.4, word 0 -1.1;
//           from b: word 0 -2.1, then words 1 and 2 at -6.0 (word 3 is cut).
//   live: (a, 1) -0.3 and (a, 0) -1.1; [0, 3] ends at -0.4.
TEST(BeamSearchTest, SecondStepReordersParentsAndWalksBackFinishedHypotheses) {
  BeamSearch search;
  ASSERT_TRUE(search.Initialize(3, 3, WorkedExampleParams()).ok());
  std::vector<int> ids, parents;
  const std::vector<float> step0 = {-0.1f, -2.0f, -3.0f, -0.5f, 0, 0, 0, 0};
  const std::vector<float> atten0 = {0.5f, 0.5f, 0.0f, 0.2f, 0.2f, 0.6f};
  ASSERT_TRUE(search.Step(0, {3}, {false, false}, step0, atten0, &ids, &parents).ok());
  const std::vector<float> step1 = {-1.0f, -0.2f, -3.0f, -0.3f, -0.1f, -4.0f, -4.0f, -4.0f};
  const std::vector<float> atten1 = {0.1f, 0.8f, 0.1f, 0.3f, 0.3f, 0.4f};
  absl::StatusOr<bool> done = search.Step(1, {3}, {false, false}, step1, atten1, &ids, &parents);
  ASSERT_TRUE(done.ok()) << done.status();
  // -0.3 still beats the best finished -0.4.
  EXPECT_FALSE(*done);
  EXPECT_THAT(ids, ElementsAre(1, 0));
  EXPECT_THAT(parents, ElementsAre(0, 0));

  std::vector<std::vector<Hypothesis>> top = search.GetTopHypotheses();
  ASSERT_EQ(top[0].size(), 2u);
  EXPECT_THAT(top[0][0].seq_ids, ElementsAre(0, 3));
  EXPECT_THAT(top[0][0].scores, ElementsAre(-0.1f, -0.3f));
  EXPECT_FLOAT_EQ(top[0][0].normalized_score, -0.4f);
  // Step 0's row of the start hypothesis, then step 1's row of parent a.
  EXPECT_THAT(top[0][0].atten_probs,
              ElementsAre(ElementsAre(0.5f, 0.5f, 0.0f), ElementsAre(0.1f, 0.8f, 0.1f)));
  EXPECT_THAT(top[0][1].seq_ids, ElementsAre(3));
  EXPECT_FLOAT_EQ(top[0][1].normalized_score, -0.5f);

  // Step 2 of 3 is the last one allowed.
  const std::vector<float> step2(8, -1.0f);
  ASSERT_TRUE(search.Step(2, {3}, {false, false}, step2, {}, &ids, &parents).ok());
  absl::StatusOr<bool> beyond = search.Step(3, {3}, {false, false}, step2, {}, &ids, &parents);
  EXPECT_EQ(beyond.status().code(), absl::StatusCode::kResourceExhausted);
  EXPECT_EQ(beyond.status().message(), "Reached maximum number of steps");
}

TEST(BeamSearchTest, LengthPenaltyDividesBy5ToTheExponent) {
  // One hypothesis per search over {0, 1, eos 2}; the end is only in reach
  // at step 4, so the finished hypothesis has 5 tokens.
  BeamSearchParams params;
  params.set_batch_size(1);
  params.set_num_hyps_per_beam(1);
  params.set_eos_id(2);
  params.set_eos_margin(2.0f);
  params.set_secondary_eos_id(-1);
  params.set_coverage_weight(0.0f);
  params.set_length_penalty_exponent(0.2f);
  BeamSearch search;
  ASSERT_TRUE(search.Initialize(1, 5, params).ok());
  std::vector<int> ids;
  for (int step = 0; step < 4; ++step) {
    ASSERT_TRUE(search.Step(step, {1}, {false}, {-0.1f, -5.0f, -9.0f}, {}, &ids, nullptr).ok());
  }
  ASSERT_TRUE(search.Step(4, {1}, {false}, {-0.1f, -5.0f, -0.2f}, {}, &ids, nullptr).ok());
  std::vector<Hypothesis> top = search.GetTopHypotheses()[0];
  ASSERT_EQ(top.size(), 1u);
  EXPECT_THAT(top[0].seq_ids, ElementsAre(0, 0, 0, 0, 2));
  // (10 / 5)^0.2, not (10 / 6)^0.2.
  EXPECT_NEAR(-0.6f / top[0].normalized_score, 1.1487, 1e-4);
}

TEST(BeamSearchTest, CoverageIsClampedBetweenAThousandthAndAHalf) {
  BeamSearchParams params = WorkedExampleParams();
  params.set_num_hyps_per_beam(1);
  params.set_coverage_weight(0.5f);
  params.set_length_penalty_exponent(1.0f);
  BeamSearch search;
  // Source length 3 of at most 4: the fourth column is never read.
  ASSERT_TRUE(search.Initialize(4, 4, params).ok());
  std::vector<int> ids;
  ASSERT_TRUE(search
                  .Step(0, {3}, {false}, {-0.2f, -3.0f, -4.0f, -5.0f}, {0.6f, 0.2f, 0.0f, 0.9f},
                        &ids, nullptr)
                  .ok());
  ASSERT_TRUE(search
                  .Step(1, {3}, {false}, {-2.0f, -3.0f, -4.0f, -1.5f}, {0.3f, 0.1f, 0.0f, 0.9f},
                        &ids, nullptr)
                  .ok());
  std::vector<Hypothesis> top = search.GetTopHypotheses()[0];
  ASSERT_EQ(top.size(), 1u);
  EXPECT_THAT(top[0].seq_ids, ElementsAre(0, 3));
  // Coverage (0.9, 0.3, 0) counts as (0.5, 0.3, 0.001); two tokens give the
  // length penalty 7 / 5.
  const double expected = -1.7 / 1.4 + 0.5 * (std::log(0.5) + std::log(0.3) + std::log(0.001));
  EXPECT_NEAR(top[0].normalized_score, expected, 1e-5);
}

TEST(BeamSearchTest, TiesRankBySmallerWordThenSmallerParent) {
  BeamSearchParams params = WorkedExampleParams();
  params.set_eos_id(-1);
  BeamSearch search;
  ASSERT_TRUE(search.Initialize(1, 4, params).ok());
  std::vector<int> ids, parents;
  // Words 2 and 1 tie; the smaller word ranks first.
  ASSERT_TRUE(search
                  .Step(0, {1}, {false, false}, {-5.0f, -1.0f, -1.0f, -5.0f, 0, 0, 0, 0}, {}, &ids,
                        &parents)
                  .ok());
  EXPECT_THAT(ids, ElementsAre(1, 2));
  // Both parents score -1; word 0 from each ties, the smaller parent first.
  ASSERT_TRUE(search
                  .Step(1, {1}, {false, false},
                        {-1.0f, -9.0f, -9.0f, -9.0f, -1.0f, -9.0f, -9.0f, -9.0f}, {}, &ids,
                        &parents)
                  .ok());
  EXPECT_THAT(ids, ElementsAre(0, 0));
  EXPECT_THAT(parents, ElementsAre(0, 1));

  // Finished hypotheses of equal score: the shorter first.
  Hypothesis longer{0, {1, 2, 3}, {}, -1.0f, {}};
  Hypothesis shorter{0, {1, 3}, {}, -1.0f, {}};
  EXPECT_TRUE(BeamSearch::BetterTerminatedHyp()(shorter, longer));
  EXPECT_FALSE(BeamSearch::BetterTerminatedHyp()(longer, shorter));
}

TEST(BeamSearchTest, AnEmptySlotNeitherFinishesNorKeepsTheSearchRunning) {
  BeamSearchParams params;
  params.set_batch_size(2);
  params.set_num_hyps_per_beam(1);
  params.set_eos_id(2);
  params.set_eos_margin(5.0f);
  params.set_secondary_eos_id(-1);
  BeamSearch search;
  ASSERT_TRUE(search.Initialize(2, 4, params).ok());
  std::vector<int> ids;
  // Search 0 ends at -0.5 and its best live hypothesis (-1.0) cannot beat
  // that; search 1 (empty slot) would go on forever.
  absl::StatusOr<bool> done = search.Step(
      0, {2, 0}, {false, false}, {-1.0f, -3.0f, -0.5f, -0.1f, -3.0f, -0.2f}, {}, &ids, nullptr);
  ASSERT_TRUE(done.ok()) << done.status();
  EXPECT_TRUE(*done);
  std::vector<std::vector<Hypothesis>> top = search.GetTopHypotheses();
  ASSERT_EQ(top.size(), 2u);
  ASSERT_EQ(top[0].size(), 1u);
  EXPECT_EQ(top[0][0].beam_id, 0);
  EXPECT_THAT(top[0][0].atten_probs, ElementsAre(ElementsAre(0.0f, 0.0f)));
  EXPECT_TRUE(top[1].empty());
}

TEST(BeamSearchTest, SecondaryEosEndsOnlyMarkedHypotheses) {
  BeamSearchParams params = WorkedExampleParams();
  params.set_num_hyps_per_beam(1);
  params.set_secondary_eos_id(2);
  BeamSearch search;
  ASSERT_TRUE(search.Initialize(1, 4, params).ok());
  std::vector<int> ids;
  const std::vector<float> log_probs = {-0.1f, -3.0f, -0.4f, -5.0f};
  ASSERT_TRUE(search.Step(0, {1}, {false}, log_probs, {}, &ids, nullptr).ok());
  EXPECT_TRUE(search.GetTopHypotheses()[0].empty());
  ASSERT_TRUE(search.Initialize(1, 4, params).ok());
  ASSERT_TRUE(search.Step(0, {1}, {true}, log_probs, {}, &ids, nullptr).ok());
  ASSERT_EQ(search.GetTopHypotheses()[0].size(), 1u);
  EXPECT_THAT(search.GetTopHypotheses()[0][0].seq_ids, ElementsAre(2));
}

TEST(BeamSearchTest, ExpansionMatchesAFullSortOfEveryCandidate) {
  // A vocabulary of many blocks, not a multiple of the block: each search
  // keeps exactly the best K of all its candidates, ties ranked by word
  // then parent, whether the scores are spread, drawn from a few values or
  // all equal but a few words of each row.
  constexpr int kBeams = 2, kK = 3, kVocab = 1003;
  struct Case {
    const char* name;
    int distinct;  // values the scores take; 0: any in [-20, 0)
    int winners;   // words a row scores above the rest; 0: none
  };
  const Case cases[] = {{"spread", 0, 0}, {"few values", 3, 0}, {"equal but a few", 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BeamSearchParams params;
    params.set_batch_size(kBeams);
    params.set_num_hyps_per_beam(kK);
    params.set_eos_id(-1);
    params.set_secondary_eos_id(-1);
    BeamSearch search;
    ASSERT_TRUE(search.Initialize(1, 2, params).ok());
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> spread(-20.0f, 0.0f);
    std::uniform_int_distribution<int> value(1, std::max(c.distinct, 1));
    std::uniform_int_distribution<int> word(0, kVocab - 1);
    const auto score = [&] { return c.distinct == 0 ? spread(rng) : -1.0f * value(rng); };
    std::vector<float> log_probs(kBeams * kK * kVocab);
    for (float& v : log_probs) v = score();
    for (int i = 0; i < kBeams * kK; ++i) {
      for (int n = 0; n < c.winners; ++n) log_probs[i * kVocab + word(rng)] = -0.5f;
    }
    std::vector<Hyp> live(kBeams * kK);
    for (int j = 0; j < kBeams * kK; ++j) live[j] = Hyp{j % kBeams, j, 0, 0, score()};
    std::vector<Hyp> next;
    std::vector<std::pair<Hyp, bool>> terminated;
    search.ComputeTopK(std::vector<bool>(kBeams * kK, false), log_probs, {}, false, live, &next,
                       &terminated);
    for (int b = 0; b < kBeams; ++b) {
      std::vector<Hyp> all;
      for (int i = b; i < kBeams * kK; i += kBeams) {
        for (int w = 0; w < kVocab; ++w) {
          const float s = log_probs[i * kVocab + w];
          all.push_back(Hyp{b, i, w, s, s + live[i].global_score});
        }
      }
      std::sort(all.begin(), all.end(), BeamSearch::HigherScore());
      for (int o = 0; o < kK; ++o) {
        const Hyp& expected = all[o];
        ExpectHyp(next[o * kBeams + b], b, expected.hyp_id, expected.word_id,
                  expected.local_score, expected.global_score);
      }
    }
  }
}

TEST(BeamSearchTest, TopKKeepsTheBestAndRaisesItsThreshold) {
  using Hyps = BeamSearch::HypTopK;
  const float lowest = std::numeric_limits<float>::lowest();
  auto scored = [](float g, int word) { return Hyp{0, 0, word, g, g}; };
  Hyps top(2);
  EXPECT_EQ(top.Add(scored(1.0f, 0)), lowest);
  EXPECT_EQ(top.Add(scored(3.0f, 1)), lowest);
  EXPECT_EQ(top.Add(scored(2.0f, 2)), lowest);
  // The fourth item makes 2k: cut to the best two, threshold the second.
  EXPECT_EQ(top.Add(scored(0.5f, 3)), 2.0f);
  EXPECT_TRUE(top.full());
  EXPECT_EQ(top.items().size(), 2u);
  // Not better than the threshold: turned away.
  EXPECT_EQ(top.Add(scored(1.5f, 4)), 2.0f);
  EXPECT_EQ(top.items().size(), 2u);
  EXPECT_EQ(top.Add(scored(5.0f, 5)), 2.0f);
  std::vector<Hyp>& best = top.SortBestFirst();
  ASSERT_EQ(best.size(), 2u);
  EXPECT_EQ(best[0].word_id, 5);
  EXPECT_EQ(best[1].word_id, 1);
}

TEST(BeamSearchTest, RescoringAddsTheWeightedLanguageModelScore) {
  BeamSearch search;
  ASSERT_TRUE(search.Initialize(1, 1, WorkedExampleParams()).ok());
  // Two hypotheses: hyp 1, word 1 reads lm_scores[1 * 2 + 1].
  const std::vector<float> lm = {0, 0, 0, -2.0f};
  Hyp hyp{0, 1, 1, -0.5f, -1.5f};
  search.RescoreWithLM(lm, 0.0f, &hyp);
  ExpectHyp(hyp, 0, 1, 1, -0.5f, -1.5f);
  search.RescoreWithLM(lm, 0.25f, &hyp);
  ExpectHyp(hyp, 0, 1, 1, -1.0f, -2.0f);
  Hyp outside{0, 1, 7, -0.5f, -1.5f};
  search.RescoreWithLM(lm, 0.25f, &outside);
  ExpectHyp(outside, 0, 1, 7, -0.5f, -1.5f);
}

TEST(BeamSearchTest, DebugStrings) {
  EXPECT_EQ((Hyp{1, 2, 3, -0.1f, -1.25f}).DebugString(), "1 2 3 -0.1 -1.25");
  Hypothesis h{0, {4, 3}, {-0.5f, -0.123456789f}, -0.3f, {}};
  EXPECT_EQ(h.DebugString(),
            "beam_id = 0, seq_ids = [4,3], scores = [-0.5,-0.123457], normalized_score = -0.3");
}

TEST(BeamSearchTest, BadSizesAndShortInputsAreErrors) {
  BeamSearch search;
  BeamSearchParams params = WorkedExampleParams();
  params.set_num_hyps_per_beam(-1);
  EXPECT_EQ(search.Initialize(4, 4, params).code(), absl::StatusCode::kInvalidArgument);
  params.set_num_hyps_per_beam(1 << 16);
  params.set_batch_size(1 << 16);
  EXPECT_EQ(search.Initialize(4, 4, params).code(), absl::StatusCode::kInvalidArgument);

  ASSERT_TRUE(search.Initialize(4, 4, WorkedExampleParams()).ok());
  std::vector<int> ids;
  const std::vector<float> log_probs(8, -1.0f);
  struct Case {
    std::vector<int> source_lengths;
    std::vector<bool> mask;
    std::vector<float> log_probs;
    std::vector<float> atten;
  };
  const Case cases[] = {
      {{}, {false, false}, log_probs, {}},
      {{4}, {false}, log_probs, {}},
      {{4}, {false, false}, {-1.0f}, {}},
      {{4}, {false, false}, log_probs, std::vector<float>(7, 0.1f)},
      {{5}, {false, false}, log_probs, {}},
  };
  for (const Case& c : cases) {
    absl::StatusOr<bool> done =
        search.Step(0, c.source_lengths, c.mask, c.log_probs, c.atten, &ids, nullptr);
    EXPECT_EQ(done.status().code(), absl::StatusCode::kInternal);
    EXPECT_THAT(done.status().message(), HasSubstr("RET_CHECK failure"));
  }
  // A huge step bound allocates nothing up front and still runs.
  ASSERT_TRUE(search.Initialize(4, std::numeric_limits<int>::max(), WorkedExampleParams()).ok());
  EXPECT_TRUE(search.Step(0, {4}, {false, false}, log_probs, {}, &ids, nullptr).ok());
}

}  // namespace
}  // namespace ops
}  // namespace device
}  // namespace vantor
