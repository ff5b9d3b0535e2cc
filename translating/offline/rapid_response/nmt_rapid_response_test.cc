/*
 * Checks the span search, the filtering of rules and the rewriting of target and alignment through
 * small hand-computed matrices. Most tests build rules from plain fields, serialize them and hand
 * the bytes to the constructor, so parsing is exercised along with matching. In a matrix, rows
 * stand for source tokens and columns for target tokens, and both counts must fit the token lists
 * or the call dies. A shared fixture supplies one sentence pair whose attention values put the
 * mean well between the thresholds used.
 */
#include "translating/offline/rapid_response/nmt_rapid_response.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "absl/base/log_severity.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/parlux/decode_out.h"
#include "testing/fixtures/log_capture.h"
#include "translating/offline/base/translate_instance.h"
#include "translating/offline/rapid_response/nmt_rapid_response_rules.pb.h"

namespace translating::offline {
namespace {

using ::testing::ElementsAre;
using ::testing::FloatNear;
using ::testing::Pointwise;
using ::translating::offline::translator::base::TranslateInstance;

// The tests fill this with brace lists, so the order of the fields matters: swapping two strings
// would still compile and change the meaning of every rule.
struct NmtRuleFields {
  std::string source;
  std::string bad_target;
  std::string good_target;
  float attention_threshold;
};

// Keeps the order of the fields, on which the tests of warnings and of chained rules depend.
// Nothing is validated here, so invalid rules reach the constructor as given.
std::string SerializedNmtRules(const std::vector<NmtRuleFields>& fields) {
  NMTRapidResponseRules rules;
  for (const NmtRuleFields& f : fields) {
    NMTRapidResponseRule* rule = rules.add_rules();
    rule->set_source(f.source);
    rule->set_bad_target(f.bad_target);
    rule->set_good_target(f.good_target);
    rule->set_attention_threshold(f.attention_threshold);
  }
  return rules.SerializeAsString();
}

// Means are computed in float, hence the tolerance instead of equality. The size assertion stops
// this helper before it could index past the expected rows, but the calling test goes on.
void ExpectRowsNear(const std::vector<std::vector<float>>& actual,
                    const std::vector<std::vector<float>>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    EXPECT_THAT(actual[i], Pointwise(FloatNear(1e-6f), expected[i]))
        << "row " << i;
  }
}

TEST(NMTRapidResponseTest, FindASpanSpellsThePhraseFromTheStart) {
  struct Case {
    std::vector<std::string> tokens;
    int start;
    std::string phrase;
    bool skip_spaces;
    int end;
  };
  // The pairs show that spaces count differently in the two modes. With skip_spaces, the rest
  // after "new" is "york", which the token " york" does not begin, so the result is -1; without it
  // the rest keeps its space and the same tokens match. A token longer than the phrase, "newyork"
  // for "new", fails because it is no prefix of it.
  const Case kCases[] = {
      {{"new", "york", "city"}, 0, "new york", true, 2},
      {{"new", "york", "city"}, 0, "new york", false, -1},
      {{"new", " york"}, 0, "new york", false, 2},
      {{"new", " york"}, 0, "new york", true, -1},
      {{"new", "york"}, 0, "new   york", true, 2},
      {{"new", "", "york"}, 0, "new york", true, 3},
      {{"ne", "w", "york"}, 0, "new", false, 2},
      {{"▁new", "▁york"}, 0, "▁new▁york", false, 2},
      {{"in", "new", "york"}, 1, "new york", true, 3},
      {{"in", "new", "york"}, 0, "new york", true, -1},
      {{"new"}, 0, "new york", true, -1},
      {{"newyork"}, 0, "new", true, -1},
      {{"new", "york"}, 2, "new", true, -1},
      {{"new", "york"}, 7, "new", true, -1},
      {{"new", "york"}, 0, "", true, -1},
      {{}, 0, "new", true, -1},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(FindASpan(c.tokens, c.start, c.phrase, c.skip_spaces), c.end)
        << "\"" << c.phrase << "\" from " << c.start
        << " skip_spaces=" << c.skip_spaces;
  }
}

// Starts at which the phrase fails are left out without ending the search. Without skip_spaces "a
// b" is not found at all, because after "a" the rest is " b" and the token is "b".
TEST(NMTRapidResponseTest, FindSpansListsEveryStart) {
  const std::vector<std::string> tokens = {"a", "b", "a", "b", "a"};
  EXPECT_EQ(FindSpans(tokens, "a b", true),
            (std::set<std::pair<int, int>>{{0, 2}, {2, 4}}));
  EXPECT_EQ(FindSpans(tokens, "a", true),
            (std::set<std::pair<int, int>>{{0, 1}, {2, 3}, {4, 5}}));
  EXPECT_TRUE(FindSpans(tokens, "a b", false).empty());
  EXPECT_TRUE(FindSpans(tokens, "", true).empty());
  EXPECT_TRUE(FindSpans({}, "a", true).empty());
}

// Seven rules go in and two come out. The last one breaks all four conditions but is reported
// once, for its source, which is why five warnings are expected. The capture has to exist before
// the constructor runs, as the warnings are logged there.
TEST(NMTRapidResponseTest, InvalidRulesAreDroppedWithWarnings) {
  LogCapture log;
  const NMTRapidResponse rapid_response(
      SerializedNmtRules({{"", "b", "g", 0.5f},
                          {"s", "", "g", 0.5f},
                          {"s", "b", "", 0.5f},
                          {"s", "b", "g", 1.5f},
                          {"s", "b", "g", 1.0f},
                          {"s", "b", "g", -0.5f},
                          {"", "", "", 2.0f}}),
      /*skip_spaces=*/true);
  EXPECT_TRUE(rapid_response.rules_parsed());
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
              ElementsAre("Rule ignored: source is empty.",
                          "Rule ignored: bad target is empty.",
                          "Rule ignored: good target is empty.",
                          "Rule ignored: attent threshold is greater than 1.0.",
                          "Rule ignored: source is empty."));
  // An assertion, because the next lines index the list.
  ASSERT_EQ(rapid_response.rules().size(), 2);
  EXPECT_EQ(rapid_response.rules()[0].attention_threshold(), 1.0f);
  EXPECT_EQ(rapid_response.rules()[1].attention_threshold(), -0.5f);
}

TEST(NMTRapidResponseTest, UnparsableRulesGiveNoRulesAndAnError) {
  LogCapture log;
  // One rule whose source is a lone continuation byte.
  const NMTRapidResponse rapid_response(
      std::string("\x0A\x03\x0A\x01\x80", 5), /*skip_spaces=*/true);
  EXPECT_FALSE(rapid_response.rules_parsed());
  EXPECT_TRUE(rapid_response.rules().empty());
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre(testing::HasSubstr(
                  "Cannot parse the NMT rapid-response rules")));
  std::vector<std::string> target = {"x"};
  std::vector<std::vector<float>> align_prob = {{1.0f}};
  // The matrix fits the tokens, one row by one column, so the false result comes from the empty
  // rule list.
  EXPECT_FALSE(rapid_response.ApplyRules({"s"}, &target, &align_prob));
}

// "guten morgen" translated as "say good to morrow !"; the bad span
// "good to morrow" pays a mean attention of 0.9 to the source phrase.
class NMTRapidResponseSpanTest : public testing::Test {
 protected:
  std::vector<std::string> source_ = {"Guten", "Morgen"};
  std::vector<std::string> target_ = {"say", "Good", "to", "morrow", "!"};
  std::vector<std::vector<float>> align_prob_ = {
      {0.0f, 0.6f, 0.3f, 0.9f, 0.1f},
      {0.2f, 0.3f, 0.6f, 0.0f, 0.0f},
  };
};

// The source tokens are capitalized and the rule is not, so the match also depends on
// normalization. The attention of the span is (0.6 + 0.3 + 0.9 + 0.3 + 0.6 + 0.0) / 3 = 0.9, above
// 0.85. Dividing by the three target tokens and not by all six cells is what makes this pass; the
// mean over the cells would be 0.45.
TEST_F(NMTRapidResponseSpanTest, ThreeTokenSpanBecomesOneWithMeanAttention) {
  const NMTRapidResponse rapid_response(
      SerializedNmtRules(
          {{"guten morgen", "good to morrow", "Good morning", 0.85f}}),
      /*skip_spaces=*/true);
  EXPECT_TRUE(rapid_response.ApplyRules(source_, &target_, &align_prob_));
  EXPECT_THAT(target_, ElementsAre("say", "Good morning", "!"));
  // Each row loses 2 entries and holds the mean of the three at the span.
  ExpectRowsNear(align_prob_, {{0.0f, 0.6f, 0.1f}, {0.2f, 0.3f, 0.0f}});
}

// Each rule fails for a different reason: 0.9 is below 0.95, "guten abend" is not in the source,
// and "bad morning" is not in the target. The last two have a threshold of 0, so attention cannot
// be what stops them. The fixture's lists are passed directly and reused, which works only as long
// as no rule changes them.
TEST_F(NMTRapidResponseSpanTest, WeakAttentionOrMissingSourceChangesNothing) {
  const auto original_target = target_;
  const auto original_align_prob = align_prob_;
  for (const NmtRuleFields& rule :
       {NmtRuleFields{"guten morgen", "good to morrow", "Good morning", 0.95f},
        NmtRuleFields{"guten abend", "good to morrow", "Good evening", 0.0f},
        NmtRuleFields{"guten morgen", "bad morning", "Good morning", 0.0f}}) {
    const NMTRapidResponse rapid_response(SerializedNmtRules({rule}),
                                          /*skip_spaces=*/true);
    EXPECT_FALSE(rapid_response.ApplyRules(source_, &target_, &align_prob_))
        << rule.source << " / " << rule.bad_target;
    EXPECT_EQ(target_, original_target);
    EXPECT_EQ(align_prob_, original_align_prob);
  }
}

TEST_F(NMTRapidResponseSpanTest, OneSourceSpanIsEnoughAndIsSummedOverItsRows) {
  // Source "morgen" alone: (0.3 + 0.6 + 0.0) / 3 = 0.3.
  for (const auto& [threshold, applied] :
       {std::pair{0.29f, true}, std::pair{0.31f, false}}) {
    // Fresh copies for each threshold, since the applied case rewrites both lists.
    auto target = target_;
    auto align_prob = align_prob_;
    const NMTRapidResponse rapid_response(
        SerializedNmtRules(
            {{"morgen", "good to morrow", "Good morning", threshold}}),
        /*skip_spaces=*/true);
    EXPECT_EQ(rapid_response.ApplyRules(source_, &target, &align_prob),
              applied)
        << threshold;
  }
}

TEST_F(NMTRapidResponseSpanTest, DecodeOutAndInstanceForms) {
  const NMTRapidResponse rapid_response(
      SerializedNmtRules(
          {{"guten morgen", "good to morrow", "Good morning", 0.5f}}),
      /*skip_spaces=*/true);

  // The braces fill the members in order, tokens first and then the alignment. The fixture's lists
  // are copied, so the instance form below starts from the same input.
  parlux::DecodeOut out{target_, align_prob_};
  EXPECT_TRUE(rapid_response.ApplyRules(source_, &out));
  EXPECT_THAT(out.tokens, ElementsAre("say", "Good morning", "!"));
  ExpectRowsNear(out.align_prob, {{0.0f, 0.6f, 0.1f}, {0.2f, 0.3f, 0.0f}});

  // The instance form reads the detokenizer's fields and writes only the
  // rapid-response ones; source tokens past the rows are not used.
  TranslateInstance instance;
  // Three source tokens meet two alignment rows. The instance form cuts the source to the rows,
  // where the list form would die on the difference.
  instance.preprocessor_output_tokens = {"guten", "morgen", "extra"};
  instance.detokenizer_output_tokens = target_;
  instance.detokenizer_output_alignment_prob = align_prob_;
  EXPECT_TRUE(rapid_response.ApplyRules(&instance));
  EXPECT_THAT(instance.rapid_response_output_tokens,
              ElementsAre("say", "Good morning", "!"));
  ExpectRowsNear(instance.rapid_response_output_alignment_prob,
                 {{0.0f, 0.6f, 0.1f}, {0.2f, 0.3f, 0.0f}});
  EXPECT_EQ(instance.detokenizer_output_tokens, target_);
  EXPECT_EQ(instance.detokenizer_output_alignment_prob, align_prob_);
}

// The output fields are filled beforehand with values no rule would produce, so that a write on
// the failing path, even of an unchanged copy, would show.
TEST_F(NMTRapidResponseSpanTest, InstanceKeepsItsFieldsWhenNoRuleApplies) {
  const NMTRapidResponse rapid_response(
      SerializedNmtRules({{"guten abend", "good to morrow", "Good", 0.0f}}),
      /*skip_spaces=*/true);
  TranslateInstance instance;
  instance.preprocessor_output_tokens = source_;
  instance.detokenizer_output_tokens = target_;
  instance.detokenizer_output_alignment_prob = align_prob_;
  instance.rapid_response_output_tokens = {"earlier"};
  instance.rapid_response_output_alignment_prob = {{0.5f}};
  EXPECT_FALSE(rapid_response.ApplyRules(&instance));
  EXPECT_THAT(instance.rapid_response_output_tokens, ElementsAre("earlier"));
  EXPECT_EQ(instance.rapid_response_output_alignment_prob,
            (std::vector<std::vector<float>>{{0.5f}}));

  // Without an alignment there is nothing to check the attention with.
  TranslateInstance unaligned;
  // Here both phrases are present and the threshold is 0, so only the missing alignment keeps the
  // rule from applying.
  unaligned.preprocessor_output_tokens = {"guten", "abend"};
  unaligned.detokenizer_output_tokens = {"good", "to", "morrow"};
  EXPECT_FALSE(rapid_response.ApplyRules(&unaligned));
  EXPECT_TRUE(unaligned.rapid_response_output_tokens.empty());
}

// The first span has the mean (0.5 + 0.5) / 2 = 0.5 and the second (0.25 + 0.75) / 2 = 0.5, both
// exactly at the threshold, which is enough. The third has (0.25 + 0.5) / 2 = 0.375 and stays as
// two tokens.
TEST(NMTRapidResponseTest, BadTargetTwiceIsReplacedAtBothLeftToRight) {
  const NMTRapidResponse rapid_response(
      SerializedNmtRules({{"ufer", "the shore", "the bank", 0.5f}}),
      /*skip_spaces=*/true);
  std::vector<std::string> target = {"the", "shore", "and", "the", "shore",
                                     "and", "the", "shore"};
  // The second occurrence is read at its shifted place (columns 2 and 3
  // after the first replacement); the third pays too little attention.
  std::vector<std::vector<float>> align_prob = {
      {0.5f, 0.5f, 0.0f, 0.25f, 0.75f, 0.0f, 0.25f, 0.5f}};
  EXPECT_TRUE(rapid_response.ApplyRules({"ufer"}, &target, &align_prob));
  EXPECT_THAT(target,
              ElementsAre("the bank", "and", "the bank", "and", "the", "shore"));
  ExpectRowsNear(align_prob, {{0.5f, 0.0f, 0.5f, 0.0f, 0.25f, 0.5f}});
}

// The attention is (0.5 + 0.5) / 2 = 0.5 and just reaches the threshold, so whether a rule applies
// depends on the spelling alone.
TEST(NMTRapidResponseTest, SkipSpacesDecidesHowPhrasesMeetTokens) {
  const std::string rules =
      SerializedNmtRules({{"new york", "new jork", "New York", 0.5f}});
  const std::vector<std::string> source = {"new", "york"};
  const std::vector<std::vector<float>> align_prob = {{0.5f, 0.0f},
                                                      {0.0f, 0.5f}};

  // Words: one space in the phrase meets two tokens.
  const NMTRapidResponse words(rules, /*skip_spaces=*/true);
  std::vector<std::string> target = {"new", "jork"};
  auto words_align = align_prob;
  EXPECT_TRUE(words.ApplyRules(source, &target, &words_align));
  EXPECT_THAT(target, ElementsAre("New York"));

  // Pieces: the tokens' bytes must concatenate to the phrase.
  const NMTRapidResponse pieces(rules, /*skip_spaces=*/false);
  target = {"new", "jork"};
  auto pieces_align = align_prob;
  // A call that does not apply leaves the matrix alone, so pieces_align can serve the next call
  // too.
  EXPECT_FALSE(pieces.ApplyRules(source, &target, &pieces_align));
  const std::vector<std::string> spaced_source = {"new", " york"};
  target = {"new", " jork"};
  EXPECT_TRUE(pieces.ApplyRules(spaced_source, &target, &pieces_align));
  EXPECT_THAT(target, ElementsAre("New York"));
}

// With a threshold of 0 attention would let the rule through, so only the check for a surrounding
// good target holds it back. "bank" at index 2 lies inside the good span (1,3). Without that check
// the result would be "the", "River", "River bank".
TEST(NMTRapidResponseTest, GoodTargetAroundTheBadOneIsLeftAlone) {
  const NMTRapidResponse rapid_response(
      SerializedNmtRules({{"ufer", "bank", "River bank", 0.0f}}),
      /*skip_spaces=*/true);
  // "river bank" already reads as the good target (after normalisation).
  std::vector<std::string> target = {"the", "River", "bank"};
  std::vector<std::vector<float>> align_prob = {{0.0f, 0.5f, 0.5f}};
  EXPECT_FALSE(rapid_response.ApplyRules({"ufer"}, &target, &align_prob));
  EXPECT_THAT(target, ElementsAre("the", "River", "bank"));

  // Protection goes by occurrence, not by sentence: "bank" at index 1 stands alone and is
  // replaced, while the one at index 5 lies inside the good span (4,6) and is kept.
  target = {"the", "bank", "of", "the", "river", "bank"};
  align_prob = {{0.0f, 0.5f, 0.0f, 0.0f, 0.2f, 0.3f}};
  EXPECT_TRUE(rapid_response.ApplyRules({"ufer"}, &target, &align_prob));
  EXPECT_THAT(target,
              ElementsAre("the", "River bank", "of", "the", "river", "bank"));
}

// Both "cat" columns carry no attention to "Hund", so their mean is 0, which still reaches a
// threshold of 0 or -1. Such a threshold turns off the attention test but not the need for the
// source phrase.
TEST(NMTRapidResponseTest, ZeroOrNegativeThresholdReplacesEveryOccurrence) {
  for (const float threshold : {0.0f, -1.0f}) {
    const NMTRapidResponse rapid_response(
        SerializedNmtRules({{"hund", "cat", "dog", threshold}}),
        /*skip_spaces=*/true);
    std::vector<std::string> target = {"cat", "and", "cat"};
    std::vector<std::vector<float>> align_prob = {{0.0f, 1.0f, 0.0f},
                                                  {0.0f, 0.0f, 0.0f}};
    EXPECT_TRUE(
        rapid_response.ApplyRules({"Hund", "x"}, &target, &align_prob));
    EXPECT_THAT(target, ElementsAre("dog", "and", "dog"));
    // No source phrase, no replacement.
    target = {"cat"};
    // The attention is now full, yet the rule returns as soon as it finds no source span, before
    // any attention is read.
    align_prob = {{1.0f}};
    EXPECT_FALSE(rapid_response.ApplyRules({"katze"}, &target, &align_prob));
  }
}

// The first "cat" puts all its attention on "hund" and gets 1.0. The second gets 0.75, because the
// 0.25 it pays to "x" lies in a row outside the source span and is not counted.
TEST(NMTRapidResponseTest, ThresholdOneNeedsAllAttentionOnTheSourceSpan) {
  const NMTRapidResponse rapid_response(
      SerializedNmtRules({{"hund", "cat", "dog", 1.0f}}),
      /*skip_spaces=*/true);
  std::vector<std::string> target = {"cat", "cat"};
  std::vector<std::vector<float>> align_prob = {{1.0f, 0.75f},
                                                {0.0f, 0.25f}};
  EXPECT_TRUE(rapid_response.ApplyRules({"hund", "x"}, &target, &align_prob));
  EXPECT_THAT(target, ElementsAre("dog", "cat"));
}

// The first rule writes "Y", but the second looks for "y". It finds it because the replacement is
// also stored in normalized form in the list used for matching.
TEST(NMTRapidResponseTest, LaterRulesSeeEarlierReplacements) {
  const NMTRapidResponse rapid_response(
      SerializedNmtRules({{"a", "x", "Y", 0.0f}, {"a", "y", "z", 0.0f}}),
      /*skip_spaces=*/true);
  std::vector<std::string> target = {"x"};
  std::vector<std::vector<float>> align_prob = {{1.0f}};
  EXPECT_TRUE(rapid_response.ApplyRules({"a"}, &target, &align_prob));
  EXPECT_THAT(target, ElementsAre("z"));
}

// The rule has to be a valid one, since without rules the call returns before the checks. The
// first matrix has two rows for one source token, the second a row of two entries for one target
// token. The patterns match the text of the failed condition, so rewording those checks means
// changing them here too.
TEST(NMTRapidResponseDeathTest, MatrixThatDoesNotFitTheTokensIsFatal) {
  const NMTRapidResponse rapid_response(
      SerializedNmtRules({{"a", "x", "y", 0.0f}}), /*skip_spaces=*/true);
  std::vector<std::string> target = {"x"};
  std::vector<std::vector<float>> rows = {{1.0f}, {1.0f}};
  EXPECT_DEATH(rapid_response.ApplyRules({"a"}, &target, &rows),
               "align_prob->size\\(\\) == source.size\\(\\)");
  std::vector<std::vector<float>> columns = {{1.0f, 0.0f}};
  EXPECT_DEATH(rapid_response.ApplyRules({"a"}, &target, &columns),
               "row.size\\(\\) == target->size\\(\\)");
}

}  // namespace
}  // namespace translating::offline
