/*
 * Checks the strategy and ranking scorers on hand-built candidates, then the comparator that
 * chains them. States are made with only a range, an id and flags, wrapped in word or path
 * candidates, and scored against a small fixed range so that each expected number can be worked
 * out by hand. The comparator tests then make the earlier keys equal one after another to show
 * which key decides next.
 */
#include "i18n/input/engine/hmm/internal/decoder/candidates/candidate_score_comparator.h"

#include <stdint.h>

#include <string>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/candidates/candidate.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/decoding_state.h"

namespace i18n_input::engine::hmm {
namespace {

using lib::lattice::Range;

// Sets no scores, so states made here tie on ranking score unless a test changes it; the id then
// decides through the fingerprint.
DecodingState ScorerState(int16_t start, int16_t end, uint64_t id = 1, uint16_t flags = 0) {
  DecodingState state;
  state.entry_id = id;
  state.start_vertex = start;
  state.end_vertex = end;
  state.flags = flags;
  return state;
}

TEST(CandidateStrategyScoreTest, FullRangeFirstSortsByCoverageThenBonuses) {
  const DecodingState full = ScorerState(0, 3);
  const DecodingState early = ScorerState(0, 2);
  const DecodingState head = ScorerState(0, 1);
  const DecodingState tail = ScorerState(1, 3);
  // A path candidate keeps a pointer to its vector and adds its paths there, so each one needs its
  // own vector that outlives it.
  ScoredStatePathVector one_state_paths;
  Candidate one_state_path(&one_state_paths);
  one_state_path.AddViterbiStatePath({&full}, -1, false);
  ScoredStatePathVector two_state_paths;
  Candidate two_state_path(&two_state_paths);
  two_state_path.AddViterbiStatePath({&head, &tail}, -1, false);
  Candidate fmst(full);
  fmst.set_full_match_single_token(true);
  const Candidate word(full);
  const Candidate short_word(early);
  const Candidate early_completion(early, proto::CandidateStatus::AUTO_COMPLETION);
  const Candidate confident(full, proto::CandidateStatus::CONFIDENT_TOKEN_PATH);

  const Range r(0, 3);
  // Every range ends at 3. A completion ending at 2 is shifted to 3 and so scores 1 only when
  // completion_end_shift is set; a plain word ending at 2 is not shifted and stays at 0. The
  // confident candidate gets 1 + 2 + 3 = 6, and the full-match one gets 1 + 2 = 3 without any
  // flag.
  const struct {
    const char* name;
    const Candidate* candidate;
    FullRangeFirstStrategyScore score;
    int32_t expected;
  } cases[] = {
      {"word", &word, {.range = r}, 1},
      {"short word", &short_word, {.range = r, .non_completion_bonus = true}, 0},
      {"word, non-completion", &word, {.range = r, .non_completion_bonus = true}, 3},
      {"early completion", &early_completion, {.range = r, .non_completion_bonus = true}, 0},
      {"early completion, shift",
       &early_completion,
       {.range = r, .non_completion_bonus = true, .completion_end_shift = true},
       1},
      {"short word, shift", &short_word, {.range = r, .completion_end_shift = true}, 0},
      {"confident",
       &confident,
       {.range = r, .non_completion_bonus = true, .confident_path_bonus = true},
       6},
      {"word, confident only", &word, {.range = r, .confident_only_full_range = true}, 0},
      {"confident, confident only", &confident, {.range = r, .confident_only_full_range = true}, 1},
      {"one-state path",
       &one_state_path,
       {.range = r, .single_state_bonus = true, .viterbi_bonus = true},
       3},
      {"two-state path",
       &two_state_path,
       {.range = r, .single_state_bonus = true, .viterbi_bonus = true},
       2},
      {"one-state path, no flags", &one_state_path, {.range = r}, 1},
      {"fmst", &fmst, {.range = r}, 3},
  };
  for (const auto& c : cases) EXPECT_EQ(c.score(*c.candidate), c.expected) << c.name;

  // Only up to the range end counts for the longer-range ordering.
  const DecodingState past = ScorerState(1, 5);
  // With the range 1 to 3, an end of 5 is clipped to 3 and gives 2, while an end of 2 gives 1. The
  // one-state path covers 2 and gains 1 with the bonus; the two-state path does not.
  const struct {
    const Candidate candidate;
    bool single;
    int32_t expected;
  } longer[] = {
      {Candidate(past), false, 2}, {Candidate(early), false, 1}, {one_state_path, true, 3},
      {one_state_path, false, 2},  {two_state_path, true, 2},
  };
  for (const auto& c : longer) {
    EXPECT_EQ((GetLongerVertexRangeFirstStrategyScore{Range(1, 3), c.single}(c.candidate)),
              c.expected);
  }
}

// The fingerprint is the low 32 bits of the entry id read as a signed number. The two high ids
// thus compare as 5 and 3, and 0x80000000 is negative and comes before 1.
TEST(CandidateScoreComparatorTest, TiesFallToTheSmallerLowEntryIdBits) {
  const DecodingState high_five = ScorerState(0, 2, 0x100000005ull);
  const DecodingState high_three = ScorerState(0, 2, 0x200000003ull);
  const DecodingState negative = ScorerState(0, 2, 0x80000000ull);
  const DecodingState one = ScorerState(0, 2, 1);
  const CandidateScoreComparator<EmptyStrategyScore, GetSimpleRankingScore> before(
      EmptyStrategyScore{}, GetSimpleRankingScore{});
  EXPECT_TRUE(before(Candidate(high_three), Candidate(high_five)));
  EXPECT_FALSE(before(Candidate(high_five), Candidate(high_three)));
  EXPECT_TRUE(before(Candidate(negative), Candidate(one)));
  // A sort needs a strict order, so a candidate must not come before itself.
  EXPECT_FALSE(before(Candidate(one), Candidate(one)));

  // Each earlier key decides before the later ones.
  Candidate better_score(high_five);
  better_score.set_ranking_score(1);
  EXPECT_TRUE(before(better_score, Candidate(high_three)));
  // This ranking scorer is negated, so at equal ends the lower ranking_score wins. That shows the
  // supplied scorer is asked before the comparator's own ranking_score tie-break.
  const GeneralCandidateScoreComparator by_strategy(
      [](const Candidate& c) { return c.GetEndVertexIndex(); },
      [](const Candidate& c) { return -c.ranking_score(); });
  const DecodingState longer = ScorerState(0, 3, 9);
  EXPECT_TRUE(by_strategy(Candidate(longer), better_score));
  EXPECT_TRUE(by_strategy(Candidate(high_five), better_score));
}

TEST(CandidateStrategyScoreTest, CangjiePrefersConfidentSingleCharacters) {
  const DecodingState confident = ScorerState(0, 3, 1, kStateConfident);
  const DecodingState plain = ScorerState(0, 3, 2);
  const DecodingState early = ScorerState(0, 2, 3, kStateConfident);
  ScoredStatePathVector paths;
  Candidate path(&paths);
  path.AddViterbiStatePath({&confident}, -1, false);
  // Takes the candidate by value, so one path candidate can be used with several texts without
  // changing the original.
  const auto with_text = [](Candidate c, const std::string& text) {
    c.set_cached_string(text);
    return c;
  };
  // The lead byte E5 announces three bytes: three score 4, while six or a cut-off two fail the
  // one-character test and score 0. The state ending at 2 misses the range. A path whose text is
  // too long still gets 1 for its kind.
  const struct {
    Candidate candidate;
    int32_t expected;
  } cases[] = {
      {with_text(Candidate(confident), "\xE5\xAD\x97"), 4},
      {with_text(Candidate(confident, proto::CandidateStatus::AUTO_COMPLETION), "x"), 2},
      {with_text(Candidate(confident), "\xE5\xAD\x97\xE5\xAD\x97"), 0},
      {with_text(Candidate(confident), "\xE5\xAD"), 0},
      {with_text(Candidate(plain), "x"), 0},
      {with_text(Candidate(early), "x"), 0},
      {with_text(path, "x"), 4},
      {with_text(path, "xy"), 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CangjieStrategyScore{Range(0, 3)}(c.candidate), c.expected)
        << c.candidate.cached_string();
  }

  // The single character ranks by -2 + -5 = -7. With two characters the general ranking applies,
  // and with no recorder that is just ranking_score.
  DecodingState scored = confident;
  scored.channel_score = -2;
  scored.word_score = -5;
  const Candidate single = with_text(Candidate(scored), "x");
  const CangjieRankingScore ranking{nullptr, false, Range(0, 3)};
  EXPECT_FLOAT_EQ(ranking(single), -7);
  EXPECT_FLOAT_EQ(ranking(with_text(Candidate(scored), "xy")), single.ranking_score());
}

}  // namespace
}  // namespace i18n_input::engine::hmm
