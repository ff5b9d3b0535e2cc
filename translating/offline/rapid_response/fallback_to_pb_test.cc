/*
 * Builds rule messages in memory, serializes them and hands the bytes to the FallbackToPB
 * constructor, then checks what Match answers. Word limits and patterns are tried apart and then
 * together, followed by input that leaves no usable rule: empty bytes, rules that are skipped and
 * bytes that do not parse. For the last two, captured log messages show that the loss of rules is
 * reported and not silent.
 */
#include "translating/offline/rapid_response/fallback_to_pb.h"

#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"
#include "translating/offline/rapid_response/fallback_to_pb_rules.pb.h"

namespace translating::offline {
namespace {

// Appends one pattern rule to `rules`, which keeps ownership of the returned message. Calling
// mutable_sub_str_match selects that case of the rule, so even an empty pattern reaches the
// constructor as a pattern rule and not as an unset one.
FallbackToPBRule::SubStrMatchRule* AddPatternRule(FallbackToPBRules* rules,
                                                  const std::string& pattern,
                                                  bool full_match) {
  FallbackToPBRule::SubStrMatchRule* match =
      rules->add_rules()->mutable_sub_str_match();
  match->set_source_pattern(pattern);
  match->set_full_match(full_match);
  return match;
}

TEST(FallbackToPBTest, WordCountsOfTheSentenceAsPassed) {
  FallbackToPBRules rules;
  rules.add_rules()->set_max_src_words(3);
  const FallbackToPB fallback(rules.SerializeAsString());
  ASSERT_TRUE(fallback.rules_parsed());

  struct Case {
    std::string sentence;
    bool match;
  };
  // With the limit at 3, leading, trailing and doubled spaces add no words: "   a b  c   " still
  // counts 3. A tab does not separate, so "a\tb c d" is also 3 words, while the four words of the
  // German phrase are one too many.
  const Case kCases[] = {
      {"a  b c", true},
      {"a b c d", false},
      {"   a b  c   ", true},
      {"", true},
      {"   ", true},
      {"ab cd ef", true},
      {"Straße über die Brücke", false},
      // Only U+0020 separates words; the ideographic space (which matching
      // normalises to a space) does not.
      {"a\u3000b\u3000c\u3000d", true},
      {"a\tb c d", true},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(fallback.Match(c.sentence), c.match) << "\"" << c.sentence << "\"";
  }
}

TEST(FallbackToPBTest, LargestWordCountRuleCounts) {
  // Both orders are tried so that neither "first rule wins" nor "last rule wins" could pass:
  // either would give a limit of 2 for one of the lists, and the five-word sentence would fail.
  for (const std::vector<int>& limits : {std::vector<int>{2, 5},
                                        std::vector<int>{5, 2}}) {
    FallbackToPBRules rules;
    for (const int limit : limits) rules.add_rules()->set_max_src_words(limit);
    const FallbackToPB fallback(rules.SerializeAsString());
    EXPECT_TRUE(fallback.Match("one two three four five"));
    EXPECT_FALSE(fallback.Match("one two three four five six"));
  }
}

TEST(FallbackToPBTest, WholeSentenceAndSubstringPatterns) {
  FallbackToPBRules rules;
  AddPatternRule(&rules, "guten tag", /*full_match=*/true);
  AddPatternRule(&rules, "danke", /*full_match=*/false);
  const FallbackToPB fallback(rules.SerializeAsString());

  EXPECT_TRUE(fallback.Match("guten tag"));
  // The text contains the whole pattern, but a full-match rule asks for equality, so extra words
  // after it, or before it as in the next case, prevent the match.
  EXPECT_FALSE(fallback.Match("guten tag, herr müller"));
  EXPECT_FALSE(fallback.Match("sagen sie guten tag"));
  EXPECT_TRUE(fallback.Match("danke"));
  EXPECT_TRUE(fallback.Match("nein danke sehr"));
  // Containment ignores word boundaries, so a pattern inside a longer word counts.
  EXPECT_TRUE(fallback.Match("vielendankeschön"));
  EXPECT_FALSE(fallback.Match("dank"));
  // The sentence is compared in its normalised form: case and width fold.
  EXPECT_TRUE(fallback.Match("Guten TAG"));
  EXPECT_TRUE(fallback.Match("ＧＵＴＥＮ ｔａｇ"));
  EXPECT_TRUE(fallback.Match("Nein, DANKE!"));
}

TEST(FallbackToPBTest, PatternsOutsideTheNormalisedFormNeverMatch) {
  FallbackToPBRules rules;
  AddPatternRule(&rules, "Guten Tag", /*full_match=*/true);
  AddPatternRule(&rules, "DANKE", /*full_match=*/false);
  const FallbackToPB fallback(rules.SerializeAsString());
  // The constructor stores patterns as given and Match normalizes only the sentence. The sentence
  // becomes "guten tag", which differs from the stored "Guten Tag" even though the caller passed
  // identical text.
  EXPECT_FALSE(fallback.Match("Guten Tag"));
  EXPECT_FALSE(fallback.Match("DANKE"));
  EXPECT_FALSE(fallback.Match("danke"));
}

TEST(FallbackToPBTest, WordCountAndPatternsTogether) {
  FallbackToPBRules rules;
  rules.add_rules()->set_max_src_words(1);
  AddPatternRule(&rules, "bitte", /*full_match=*/false);
  const FallbackToPB fallback(rules.SerializeAsString());
  EXPECT_TRUE(fallback.Match("hallo"));
  // Two words exceed the limit of 1, so this match comes from the substring alone; the next
  // sentence satisfies neither rule.
  EXPECT_TRUE(fallback.Match("zwei bitte"));
  EXPECT_FALSE(fallback.Match("zwei worte"));
}

TEST(FallbackToPBTest, NoUsableRulesNeverMatch) {
  // Zero bytes are a valid protobuf message without rules, so parsing succeeds. The empty sentence
  // is the telling case, since any word limit above 0 would match it.
  const FallbackToPB fallback("");
  EXPECT_TRUE(fallback.rules_parsed());
  EXPECT_FALSE(fallback.Match(""));
  EXPECT_FALSE(fallback.Match("a"));
}

TEST(FallbackToPBTest, BrokenRulesAreSkippedWithWarnings) {
  FallbackToPBRules rules;
  AddPatternRule(&rules, "", /*full_match=*/false);
  AddPatternRule(&rules, "", /*full_match=*/true);
  rules.add_rules()->set_max_src_words(0);
  rules.add_rules()->set_max_src_words(-4);
  // A rule with nothing set parses well and ends in the "Rule not set." branch.
  rules.add_rules();
  // The capture has to exist before the constructor runs, because the warnings are logged there,
  // in the order of the rules.
  LogCapture log;
  const FallbackToPB fallback(rules.SerializeAsString());
  EXPECT_TRUE(fallback.rules_parsed());
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
              testing::ElementsAre("Rule ignored: source pattern is empty.",
                                   "Rule ignored: source pattern is empty.",
                                   "Rule ignored: max_src_words 0 is not above 0.",
                                   "Rule ignored: max_src_words -4 is not above 0.",
                                   "Rule not set."));
  // An empty pattern would otherwise have matched every sentence.
  EXPECT_FALSE(fallback.Match(""));
  EXPECT_FALSE(fallback.Match("irgendein satz"));

  // The good rules of a file stay.
  AddPatternRule(&rules, "ja", /*full_match=*/true);
  // A second object is needed because the first read its rules once, at construction. The five
  // broken rules are still in the message, and "Ja" matches through its normalized form "ja".
  const FallbackToPB with_good_rule(rules.SerializeAsString());
  EXPECT_TRUE(with_good_rule.Match("Ja"));
  EXPECT_FALSE(with_good_rule.Match(""));
}

TEST(FallbackToPBTest, UnparsableRulesGiveNoRulesAndAnError) {
  const std::string kBad[] = {
      std::string("\x0A\x05\x0A\x03\x0A\x01\x80", 7),  // invalid UTF-8
      std::string("\x0A\x09\x10", 3),                   // truncated
  };
  for (const std::string& bytes : kBad) {
    // A fresh capture for each input lets the check below expect exactly one error.
    LogCapture log;
    const FallbackToPB fallback(bytes);
    EXPECT_FALSE(fallback.rules_parsed());
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
                testing::ElementsAre(testing::HasSubstr(
                    "Cannot parse the fallback-to-phrase-based rules")));
    EXPECT_FALSE(fallback.Match(""));
  }
}

}  // namespace
}  // namespace translating::offline
