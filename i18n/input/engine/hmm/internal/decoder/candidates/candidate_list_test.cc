/*
 * Checks how CandidateList collects, merges, orders, queries and logs its candidates. A test adds
 * states and, where needed, paths over them to a CandidateListFixture, applies a setting, calls
 * FillCandidateList and compares the resulting texts in order. States are named by id, so a path
 * lists ids and S(id) gives the state for pointer comparisons. The setting has to come before the
 * fill, since it decides whether partial candidates, same texts and paths of several states are
 * kept.
 */
#include "i18n/input/engine/hmm/internal/decoder/candidates/candidate_list.h"

#include <stdint.h>

#include <string>
#include <vector>

#include "absl/log/globals.h"
#include "absl/strings/str_format.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/candidates/candidate.h"
#include "i18n/input/engine/hmm/internal/decoder/candidates/candidate_list_testing.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/fixtures/log_capture.h"

namespace i18n_input::engine::hmm {
namespace {

using lib::lattice::Range;
using ::testing::ElementsAre;

// Reads the list in its current order, so comparing the result checks the order as well as the
// texts.
std::vector<std::string> CandidateTexts(CandidateList& list) {
  std::vector<std::string> texts;
  for (int i = 0; i < list.GetCandidateCount(); ++i) texts.push_back(list.GetCandidateString(i));
  return texts;
}

// The message defaults (partial candidates, the full-range ordering), but
// with paths of several states kept after the fill.
proto::DecoderSetting DefaultSetting() {
  proto::DecoderSetting setting;
  setting.set_max_multi_state_viterbi_candidates(10);
  return setting;
}

// As DefaultSetting, with candidates over the whole range only.
proto::DecoderSetting WholeRangeSetting() {
  proto::DecoderSetting setting = DefaultSetting();
  setting.set_allow_partial_viterbi_candidates(false);
  return setting;
}

TEST(CandidateListFillTest, RefusedRangesKeepThePreviousList) {
  CandidateListFixture f("abc");
  f.AddState({.id = 1, .start = 0, .end = 2, .word = "B", .path_score = -1});
  f.AddState({.id = 2, .start = 0, .end = 3, .word = "C", .path_score = -2});
  CandidateList& list = f.list();
  // Before any setting only candidates over the whole range are taken (and
  // only one-character state words are kept).
  ASSERT_TRUE(list.FillCandidateList(Range(0, 3)));
  ASSERT_THAT(CandidateTexts(list), ElementsAre("C"));

  // The input has three characters, so the last usable vertex is 3. The four ranges end one past
  // it, end further out, run backwards, and begin below 0.
  for (const Range& bad : {Range(0, 4), Range(0, 5), Range(2, 1), Range(-1, 2)}) {
    EXPECT_FALSE(list.FillCandidateList(bad)) << bad.begin << "-" << bad.end;
    EXPECT_THAT(CandidateTexts(list), ElementsAre("C"));
    // The stored range survives a refusal too, so list and range still match each other.
    EXPECT_EQ(list.range(), Range(0, 3));
  }
  // A usable range without candidates empties the list and says so.
  EXPECT_FALSE(list.FillCandidateList(Range(1, 3)));
  // The range 1-3 is valid, but no state begins at 1. The call returns false just as for a refused
  // range, so the result alone does not tell whether the old candidates are still there.
  EXPECT_EQ(list.GetCandidateCount(), 0);
}

TEST(CandidateListFillTest, PathsOfOneTextAndEndMergeKeepingTheBetterScore) {
  CandidateListFixture f("ab");
  f.AddState({.id = 1, .start = 0, .end = 1, .word = "A"});
  f.AddState({.id = 3, .start = 0, .end = 1, .word = "A"});
  f.AddState({.id = 2, .start = 1, .end = 2, .word = "B"});
  f.AddState({.id = 4, .start = 1, .end = 2, .word = "B"});
  // The path with the worst score is added first on purpose: below, the front path and the best
  // score then come from different paths.
  f.AddPath(2, -5, {1, 2});
  f.AddPath(2, -3, {3, 4});
  f.AddPath(2, -4, {1, 4});
  CandidateList& list = f.list();
  list.ResetDecoderSetting(WholeRangeSetting());
  ASSERT_TRUE(list.FillCandidateList(Range(0, 2)));
  ASSERT_THAT(CandidateTexts(list), ElementsAre("AB"));
  const Candidate& merged = list.GetCandidate(0);
  ASSERT_NE(merged.GetStatePaths(), nullptr);
  EXPECT_EQ(merged.GetStatePaths()->paths.size(), 3u);
  // Merging adds to the paths already held and does not reorder them by score, so the path with -5
  // stays in front.
  EXPECT_EQ(merged.GetStatePaths()->paths.front(), (Candidate::StatePath{&f.S(1), &f.S(2)}));
  // The candidate takes the best of -5, -3 and -4, although that score belongs to the second path.
  EXPECT_FLOAT_EQ(list.GetCandidateRankingScore(0), -3);
  // The sequence is cached in the candidate, which the call therefore takes as mutable, while
  // GetCandidate hands out a const reference.
  EXPECT_THAT(list.GetAndCacheCandidateSequence(&const_cast<Candidate&>(merged)),
              ElementsAre("A", "B"));
}

// The word has the score -5, so the completion is once better with -1 and once worse with -9. The
// same winner in both rounds shows that the kind is compared before the score.
TEST(CandidateListFillTest, HigherPriorityReplacesAndMasksJoin) {
  // A completion and a complete word of one text over one range: the word
  // wins whichever comes first, and keeps both data sources.
  for (const float completion_score : {-1.0f, -9.0f}) {
    CandidateListFixture f("ab");
    f.AddState({.id = 1,
                .start = 0,
                .end = 2,
                .word = "AB",
                .path_score = completion_score,
                .kind = proto::CandidateStatus::AUTO_COMPLETION});
    f.AddState({.id = 2, .start = 0, .end = 2, .word = "AB", .path_score = -5});
    // The masks are set on the stored states before the fill, which reads them. Joining is a
    // bitwise or: 2 | 8 = 10.
    const_cast<DecodingState&>(f.S(1)).data_source_mask = 2;
    const_cast<DecodingState&>(f.S(2)).data_source_mask = 8;
    f.list().ResetDecoderSetting(WholeRangeSetting());
    ASSERT_TRUE(f.list().FillCandidateList(Range(0, 2)));
    ASSERT_EQ(f.list().GetCandidateCount(), 1) << completion_score;
    EXPECT_EQ(f.list().GetCandidate(0).GetDecodingState(), &f.S(2)) << completion_score;
    EXPECT_EQ(f.list().GetCandidate(0).data_source_mask(), 10u) << completion_score;
  }
}

// State 1 could come in twice, as the path over it and as a state candidate. The path version is
// kept, as the type shows, even though the state's own score of -1 is better than the path's -2.
TEST(CandidateListFillTest, StateOfAOneStatePathIsNotAddedAgain) {
  CandidateListFixture f("ab");
  f.AddState({.id = 1, .start = 0, .end = 2, .word = "AB", .path_score = -1});
  f.AddPath(2, -2, {1});
  ASSERT_TRUE(f.list().FillCandidateList(Range(0, 2)));
  ASSERT_EQ(f.list().GetCandidateCount(), 1);
  EXPECT_EQ(f.list().GetCandidateType(0), proto::CandidateStatus::VITERBI);
}

TEST(CandidateListFillTest, SameTextOverTwoRangesIsDuplicatedOnlyWhenKept) {
  // Both halves use the same states and differ in `keep` alone, so the different lists come from
  // that option.
  const auto fill = [](CandidateListFixture* f, bool keep) {
    f->AddState({.id = 1, .start = 0, .end = 1, .word = "X", .path_score = -1});
    // "Z" lets vertex 1 reach the range end.
    f->AddState({.id = 4, .start = 1, .end = 2, .word = "Z"});
    f->AddState({.id = 2, .start = 0, .end = 2, .word = "X", .path_score = -2});
    f->AddState({.id = 3, .start = 0, .end = 2, .word = "Y", .path_score = 0});
    // Uses the message defaults, which allow partial candidates; otherwise "X" over 0-1 would not
    // be collected and there would be no second range to compare.
    proto::DecoderSetting setting;
    setting.set_keep_same_text_candidates(keep);
    f->list().ResetDecoderSetting(setting);
    return f->list().FillCandidateList(Range(0, 2));
  };
  {
    CandidateListFixture f("ab");
    ASSERT_TRUE(fill(&f, true));
    CandidateList& list = f.list();
    // "X" over 0-1 was collected first; the ordering moves it last.
    ASSERT_THAT(CandidateTexts(list), ElementsAre("Y", "X", "X"));
    // The mark goes to both candidates that share a text, not just to the later one, and "Y" stays
    // unmarked.
    EXPECT_FALSE(list.IsCandidateDuplicated(0));
    EXPECT_TRUE(list.IsCandidateDuplicated(1));
    EXPECT_TRUE(list.IsCandidateDuplicated(2));
    EXPECT_EQ(list.GetCandidateRange(1), Range(0, 2));
    EXPECT_EQ(list.GetCandidateRange(2), Range(0, 1));
    // A swap carries the marks along.
    ASSERT_TRUE(list.SwapCandidate(0, 2));
    EXPECT_TRUE(list.IsCandidateDuplicated(0));
    EXPECT_FALSE(list.IsCandidateDuplicated(2));
    // The list has three candidates, so 3 is the first index past the end. An index out of range
    // is refused with false.
    EXPECT_FALSE(list.SwapCandidate(0, 3));
    EXPECT_FALSE(list.SwapCandidate(-1, 0));
  }
  {
    CandidateListFixture f("ab");
    ASSERT_TRUE(fill(&f, false));
    CandidateList& list = f.list();
    // The one over the whole range orders first and replaces the other.
    ASSERT_THAT(CandidateTexts(list), ElementsAre("Y", "X"));
    EXPECT_EQ(list.GetCandidateRange(1), Range(0, 2));
    // With one "X" left there is nothing to mark, so the survivor must not carry a mark from the
    // replaced candidate.
    EXPECT_FALSE(list.IsCandidateDuplicated(0));
    EXPECT_FALSE(list.IsCandidateDuplicated(1));
  }
}

TEST(CandidateListFillTest, SelectedTextIsFoundAndBoosted) {
  CandidateListFixture f("ab");
  f.AddState({.id = 1, .start = 0, .end = 1, .word = "A", .path_score = -3});
  f.AddState({.id = 4, .start = 1, .end = 2, .word = "B"});
  f.AddState({.id = 2, .start = 0, .end = 2, .word = "AB", .path_score = -1});
  f.AddState({.id = 3, .start = 0, .end = 2, .word = "AC", .path_score = -2});
  CandidateList& list = f.list();
  list.ResetDecoderSetting(WholeRangeSetting());
  ASSERT_TRUE(list.FillCandidateList(Range(0, 2)));
  ASSERT_THAT(CandidateTexts(list), ElementsAre("AB", "AC"));
  // "A" ends at 1 and this list takes the whole range only, so it is absent. The search reports
  // that with -1.
  EXPECT_EQ(list.FindCandidate("A"), -1);
  EXPECT_EQ(list.FindCandidate("AC"), 1);
  // Nothing selected yet.
  EXPECT_FALSE(list.BoostSelectedCandidateInRange(Range(0, 2)));

  int next = 0;
  // Selects a state whose text is not in the list. The boost then finds nothing to move, returns
  // false and leaves the order alone.
  ASSERT_TRUE(f.state_selections().Select(f.S(1), &next));
  EXPECT_FALSE(list.BoostSelectedCandidateInRange(Range(0, 1)));
  EXPECT_THAT(CandidateTexts(list), ElementsAre("AB", "AC"));

  // The same states as above, but with partial candidates allowed, so that the selected "A" is in
  // the list and can be moved.
  CandidateListFixture g("ab");
  g.AddState({.id = 1, .start = 0, .end = 1, .word = "A", .path_score = -3});
  g.AddState({.id = 4, .start = 1, .end = 2, .word = "B"});
  g.AddState({.id = 2, .start = 0, .end = 2, .word = "AB", .path_score = -1});
  g.AddState({.id = 3, .start = 0, .end = 2, .word = "AC", .path_score = -2});
  g.list().ResetDecoderSetting(DefaultSetting());
  ASSERT_TRUE(g.list().FillCandidateList(Range(0, 2)));
  ASSERT_THAT(CandidateTexts(g.list()), ElementsAre("AB", "AC", "A"));
  // Asking for the segments of "AC" caches them while it is still at index 1. Without this call
  // the check after the boost would read segments built afresh and would not show that the cache
  // moved along.
  ASSERT_EQ(g.list().GetCandidateSegmentCount(1), 1);
  ASSERT_TRUE(g.state_selections().Select(g.S(1), &next));
  EXPECT_TRUE(g.list().BoostSelectedCandidateInRange(Range(0, 1)));
  // The selected candidate goes to the front and the others shift back by one without changing
  // their order, so "AC" is now at index 2.
  EXPECT_THAT(CandidateTexts(g.list()), ElementsAre("A", "AB", "AC"));
  // The cached segments moved with their candidates.
  EXPECT_EQ(g.list().GetCandidateSegment(2, 0).decoding_state(), &g.S(3));
}

TEST(CandidateListFillTest, SeparatorRulesGoBetweenLanguages) {
  CandidateListFixture f("abc", /*languages=*/{1, 1, 2});
  f.AddState({.id = 1, .start = 0, .end = 2, .word = "AB"});
  f.AddState({.id = 2, .start = 2, .end = 3, .word = "C"});
  f.AddPath(3, -1, {1, 2});
  CandidateList& list = f.list();
  list.ResetDecoderSetting(WholeRangeSetting());
  ASSERT_TRUE(list.FillCandidateList(Range(0, 3)));
  EXPECT_THAT(CandidateTexts(list), ElementsAre("ABC"));

  // The path runs from language 1 ("AB") to language 2 ("C"), so this rule puts "-" between them.
  // The rule for an unknown language followed by 1 applies at the very start, which has no
  // language before it. The rule from 2 to 1 has no place in this path and adds nothing.
  list.AddCandidatesSeparator(1, 2, "-");
  list.AddCandidatesSeparator(kUnknownLanguage, 1, "^");
  list.AddCandidatesSeparator(2, 1, "!");
  ASSERT_TRUE(list.FillCandidateList(Range(0, 3)));
  EXPECT_THAT(CandidateTexts(list), ElementsAre("^AB-C"));
  // A copy, because the call needs a mutable candidate. The sequence holds the words of the states
  // without the separators, although the candidate's text has them.
  Candidate copy = list.GetCandidate(0);
  EXPECT_THAT(list.GetAndCacheCandidateSequence(&copy), ElementsAre("AB", "C"));

  // Dropping the rules and filling again gives the plain text, so no separator is left over from
  // the earlier fill.
  list.ClearCandidatesSeparators();
  ASSERT_TRUE(list.FillCandidateList(Range(0, 3)));
  EXPECT_THAT(CandidateTexts(list), ElementsAre("ABC"));
}

TEST(CandidateListFillTest, QueriesReadTheFirstPathItsSegmentsAndTokens) {
  CandidateListFixture f("abc");
  f.AddState({.id = 1,
              .start = 0,
              .end = 1,
              .word = "A",
              .flags = kStateFullWord | kStateEntryProperty2,
              .channel_score = -1,
              .word_score = -3});
  f.AddState({.id = 2, .start = 1, .end = 3, .word = "BC", .channel_score = -2, .word_score = -4});
  f.AddPath(3, -6, {1, 2});
  CandidateList& list = f.list();
  list.ResetDecoderSetting(DefaultSetting());
  ASSERT_TRUE(list.FillCandidateList(Range(0, 3)));
  ASSERT_THAT(CandidateTexts(list), ElementsAre("ABC", "A"));

  // The path's scores are sums over its states: -1 + -2 = -3 for the channel and -3 + -4 = -7 for
  // the words. The path's own score of -6 plays no part here.
  EXPECT_FLOAT_EQ(list.GetCandidateChannelScore(0), -3);
  EXPECT_FLOAT_EQ(list.GetCandidateWordScore(0), -7);
  float channel = 0;
  float word = 0;
  list.GetCandidateDetailedScore(1, &channel, &word);
  EXPECT_FLOAT_EQ(channel, -1);
  EXPECT_FLOAT_EQ(word, -3);
  EXPECT_EQ(list.GetCandidateRange(0), Range(0, 3));
  EXPECT_EQ(list.GetCandidateRange(1), Range(0, 1));
  // The state was added without a kind of its own; kStateEntryProperty2 among its flags is what
  // turns the type into emoji.
  EXPECT_EQ(list.GetCandidateType(1), proto::CandidateStatus::EMODJI_CANDIDATE);

  EXPECT_EQ(list.GetCandidateSegmentCount(0), 2);
  EXPECT_EQ(list.GetCandidateSegment(0, 1).converted_string(), "BC");
  // The tokens of the two segments are counted as one row: "a" from the first, "b" and "c" from
  // the second. Index 2 is therefore "c", and both 3 and -1 give null.
  ASSERT_EQ(list.GetCandidateTokenCount(0), 3);
  EXPECT_EQ(list.GetCandidateToken(0, 2)->value.string(), "c");
  EXPECT_EQ(list.GetCandidateToken(0, 3), nullptr);
  EXPECT_EQ(list.GetCandidateToken(0, -1), nullptr);
  EXPECT_EQ(list.GetInputLength(0), 3);
  EXPECT_EQ(list.GetInputString(0), "abc");
  EXPECT_EQ(list.GetInputString(1), "a");
}

// Full-range candidates (ending at 3) and one partial candidate with the
// best score: the partial one follows every full-range one among the
// strategy-sorted prefix, and orders by score alone after it.
TEST(CandidateListOrderTest, PartialCandidatesFollowFullRangeOnesInThePrefix) {
  // With 6 full-range candidates and the default prefix, W0 to W4 fill the five places and "PART"
  // comes next at 5, ahead of W5 because 5 beats -6. With 3 of them it follows at 3. A prefix of 2
  // lets it in at 2, while a single full-range candidate puts it at 1.
  const struct {
    int full_range;
    int prefix;  // 0: the default of 5
    int partial_position;
  } cases[] = {
      {3, 0, 3}, {5, 0, 5}, {6, 0, 5}, {8, 0, 5}, {6, 2, 2}, {1, 2, 1},
  };
  for (const auto& c : cases) {
    CandidateListFixture f("abc");
    f.AddState({.id = 100, .start = 0, .end = 2, .word = "PART", .path_score = 5});
    // Continues from vertex 2 to the range end, so that "PART" lies on a way through the whole
    // range. It begins at 2 and is no candidate itself, as the size check confirms.
    f.AddState({.id = 101, .start = 2, .end = 3, .word = "T"});
    for (int i = 0; i < c.full_range; ++i) {
      f.AddState({.id = static_cast<uint64_t>(1 + i),
                  .start = 0,
                  .end = 3,
                  .word = "W" + std::to_string(i),
                  .path_score = -1.0f - i});
    }
    proto::DecoderSetting setting;
    // No cut of state words without the confident flag.
    setting.mutable_suggestion_setting()->set_max_non_confident_candidates(-1);
    // For 0 the field is left unset, so the default applies; writing 0 into it would be a
    // different request.
    if (c.prefix > 0) setting.mutable_suggestion_setting()->set_strategy_sorted_count(c.prefix);
    f.list().ResetDecoderSetting(setting);
    ASSERT_TRUE(f.list().FillCandidateList(Range(0, 3)));
    const std::vector<std::string> texts = CandidateTexts(f.list());
    ASSERT_EQ(texts.size(), static_cast<size_t>(c.full_range + 1));
    EXPECT_EQ(f.list().FindCandidate("PART"), c.partial_position)
        << c.full_range << " full, prefix " << c.prefix;
    // The full-range ones keep their score order around it.
    std::vector<std::string> full(texts);
    // Taking "PART" out at its expected place must leave W0, W1 and so on without a gap.
    full.erase(full.begin() + c.partial_position);
    for (int i = 0; i < c.full_range; ++i) EXPECT_EQ(full[i], "W" + std::to_string(i));
  }
}

TEST(CandidateListOrderTest, CompletionEndingOneEarlyCountsAsFullRangeWithTheShift) {
  for (const bool shift : {false, true}) {
    CandidateListFixture f("abc");
    f.AddState({.id = 1,
                .start = 0,
                .end = 2,
                .word = "ABX",
                .path_score = 1,
                .kind = proto::CandidateStatus::AUTO_COMPLETION});
    // Gives the completion, which ends at 2, a way on to the range end, so its absence in the
    // first round is not due to a dead end.
    f.AddState({.id = 3, .start = 2, .end = 3, .word = "C"});
    f.AddState({.id = 2, .start = 0, .end = 3, .word = "ABC", .path_score = -1});
    proto::DecoderSetting setting;
    setting.set_use_bow_and_eow(shift);
    // Switches off a preference for the other kinds, so that with the shift the plain scores
    // decide and "ABX" with 1 comes before "ABC" with -1.
    setting.set_boost_non_completion_candidates(false);
    f.list().ResetDecoderSetting(setting);
    ASSERT_TRUE(f.list().FillCandidateList(Range(0, 3)));
    if (shift) {
      EXPECT_THAT(CandidateTexts(f.list()), ElementsAre("ABX", "ABC"));
    } else {
      // Without the shift a completion must end at the range end.
      EXPECT_THAT(CandidateTexts(f.list()), ElementsAre("ABC"));
    }
  }
}

TEST(CandidateListLogTest, DumpsTheListWithBannersAndAbbreviations) {
  CandidateListFixture f("ab");
  f.AddState({.id = 1, .start = 0, .end = 1, .word = "A", .path_score = -1});
  f.AddState({.id = 2, .start = 1, .end = 2, .word = "B"});
  f.AddPath(2, -2, {1, 2});
  CandidateList& list = f.list();
  list.ResetDecoderSetting(DefaultSetting());
  ASSERT_TRUE(list.FillCandidateList(Range(0, 2)));
  ASSERT_THAT(CandidateTexts(list), ElementsAre("AB", "A"));

  // The call returns the former level, which is put back before the fatal assertions that follow,
  // so a failure there cannot leave logging switched on for later tests.
  const int saved = absl::SetVLogLevel("candidate_list", 1);
  LogCapture log;
  // A dump at level 2 is above the level just set and must write nothing; the same dump at level 1
  // does.
  list.DebugLogCandidateList(2, list.range());
  EXPECT_TRUE(log.Messages().empty());
  list.DebugLogCandidateList(1, list.range());
  absl::SetVLogLevel("candidate_list", saved);

  const std::vector<std::string> lines = log.Messages();
  // Five heading lines, four for the path candidate (its own, a path title and two states), one
  // for the state candidate and the closing banner make 11. This must be fatal, as the lines are
  // read by index below.
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_THAT(std::vector<std::string>(lines.begin(), lines.begin() + 5),
              ElementsAre(">>>>>>>> Candidate List >>>>>>>>", "Abbreviations:",
                          " rs: ranking score", " fmst: boosted since 'full match single token'",
                          "Candidate List range:[0 - 2], size:2 (top 2 shown)"));
  EXPECT_EQ(lines[5],
            absl::StrFormat("[  0] V rs:%8.4f fmst: N AB", list.GetCandidateRankingScore(0)));
  EXPECT_EQ(lines[6], "      viterbi path [0]:");
  EXPECT_EQ(lines[7], "        " + f.S(1).DebugString());
  EXPECT_EQ(lines[8], "        " + f.S(2).DebugString());
  // V marks the path candidate and S the state candidate. The state candidate has its details on
  // the same line, while a path lists its states below it.
  EXPECT_EQ(lines[9],
            absl::StrFormat("[  1] S rs:%8.4f fmst: N A %s", -1.0f, f.S(1).DebugString()));
  EXPECT_EQ(lines[10], "<<<<<<<< Candidate List <<<<<<<<");

  absl::SetVLogLevel("candidate_list", 1);
  // Drops the lines of the first dump, because the comparison below expects those of the lattice
  // alone.
  log.Clear();
  list.DebugLogStateLattice(1);
  absl::SetVLogLevel("candidate_list", saved);
  // Vertex 0 is printed although nothing ends there, and the numbering starts again at each
  // vertex, so "A" and "B" both have index 0.
  EXPECT_THAT(
      log.Messages(),
      ElementsAre(">>>>>>>> State Lattice >>>>>>>>", "state lattice at end vertex 0, size: 0",
                  "state lattice at end vertex 1, size: 1", "[  0] A " + f.S(1).DebugString(),
                  "state lattice at end vertex 2, size: 1", "[  0] B " + f.S(2).DebugString(),
                  "<<<<<<<< State Lattice <<<<<<<<"));
}

}  // namespace
}  // namespace i18n_input::engine::hmm
