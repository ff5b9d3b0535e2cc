/*
 * Checks the speech table from the outside: each test serializes rows, builds a table from the
 * bytes and looks sentences up. Targets start as "kept" where a miss must leave them alone. Tests
 * of logging create their LogCapture before the table, because the constructor does the logging.
 */
#include "translating/offline/rapid_response/stt_rapid_response.h"

#include <string>
#include <utility>
#include <vector>

#include "absl/base/log_severity.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"
#include "translating/offline/rapid_response/stt_rapid_response_rules.pb.h"

namespace translating::offline {
namespace {

// Keeps the rows in order and lets sources repeat, which the tests of duplicates depend on.
std::string SerializedSpeechRules(
    const std::vector<std::pair<std::string, std::string>>& rows) {
  STTRapidResponseRules rules;
  for (const auto& [source, target] : rows) {
    STTRapidResponseRule* rule = rules.add_rules();
    rule->set_source(source);
    rule->set_target(target);
  }
  return rules.SerializeAsString();
}

TEST(STTRapidResponseTest, WholeSentencesMatchExactly) {
  const STTRapidResponse table(SerializedSpeechRules(
      {{"hello", "hallo"}, {"wie spät ist es?", "what time is it?"}}));
  ASSERT_TRUE(table.rules_parsed());

  std::string target = "kept";
  EXPECT_TRUE(table.ApplyRules("hello", &target));
  EXPECT_EQ(target, "hallo");
  EXPECT_TRUE(table.ApplyRules("wie spät ist es?", &target));
  EXPECT_EQ(target, "what time is it?");

  // No trimming, case folding or normalisation.
  for (const char* sentence :
       {"hello ", " hello", "Hello", "ｈｅｌｌｏ", "hell", "hello hello",
        "wie spät ist es"}) {
    // Reset on each pass, so that one wrong write cannot hide behind an earlier value.
    target = "kept";
    EXPECT_FALSE(table.ApplyRules(sentence, &target)) << sentence;
    EXPECT_EQ(target, "kept");
  }
}

TEST(STTRapidResponseTest, EmptyRuleFileNeverMatches) {
  // No bytes are a valid message with no rules, so this counts as parsed, unlike the unparsable
  // input tested below.
  const STTRapidResponse table("");
  EXPECT_TRUE(table.rules_parsed());
  std::string target = "kept";
  EXPECT_FALSE(table.ApplyRules("", &target));
  EXPECT_FALSE(table.ApplyRules("hello", &target));
  EXPECT_EQ(target, "kept");
}

TEST(STTRapidResponseTest, EmptySourceMatchesOnlyTheEmptySentence) {
  // An empty source is an ordinary key here, neither skipped nor treated as a wildcard.
  const STTRapidResponse table(SerializedSpeechRules({{"", "silence"}}));
  std::string target;
  EXPECT_FALSE(table.ApplyRules(" ", &target));
  EXPECT_FALSE(table.ApplyRules("a", &target));
  EXPECT_EQ(target, "");
  EXPECT_TRUE(table.ApplyRules("", &target));
  EXPECT_EQ(target, "silence");
}

TEST(STTRapidResponseTest, RepeatedSourceKeepsItsFirstTarget) {
  LogCapture log;
  const STTRapidResponse table(SerializedSpeechRules(
      {{"ja", "yes"}, {"nein", "no"}, {"ja", "yeah"}}));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
              testing::ElementsAre("Duplication of source: \"ja\" (2 bytes)"));
  std::string target;
  EXPECT_TRUE(table.ApplyRules("ja", &target));
  EXPECT_EQ(target, "yes");
  EXPECT_TRUE(table.ApplyRules("nein", &target));
  EXPECT_EQ(target, "no");
}

TEST(STTRapidResponseTest, RepeatedSourcesAreLoggedOnceEscapedAndCut) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> rules;
    std::string logged;
  };
  // A line break followed by what looks like a log prefix: unescaped, it would show up as a second
  // log entry.
  const std::string forged = "a\nW1216 00:00:00.000000 1 forged.cc:1] forged";
  const std::string bad("\t\x00\x1b[2J", 6);  // a tab, NUL and a terminal escape
  // The cases cover escaping, the cut after 64 of 100 bytes, and the count. In the last, bad
  // repeats twice and b once, so 3 surplus rows are logged as the first and 2 more.
  for (const Case& c : std::vector<Case>{
           {{{forged, "x"}, {forged, "y"}},
            "Duplication of source: \"a\\nW1216 00:00:00.000000 1 forged.cc:1] forged\" "
            "(45 bytes)"},
           {{{std::string(100, 'q'), "x"}, {std::string(100, 'q'), "y"}},
            "Duplication of source: \"" + std::string(64, 'q') + "\"... (100 bytes)"},
           {{{bad, "x"}, {bad, "y"}, {bad, "z"}, {"b", "1"}, {"b", "2"}},
            "Duplication of source: \"\\t\\x00\\x1b[2J\" (6 bytes) and 2 more"},
       }) {
    LogCapture log;
    const STTRapidResponse table(SerializedSpeechRules(c.rules));
    // ElementsAre also fails on a second warning, so this checks that there is a single line.
    EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning), testing::ElementsAre(c.logged));
  }
}

TEST(STTRapidResponseTest, UnparsableRulesGiveAnEmptyTableAndAnError) {
  // One row whose source is a lone continuation byte.
  LogCapture log;
  const STTRapidResponse table(std::string("\x0A\x03\x0A\x01\x80", 5));
  EXPECT_FALSE(table.rules_parsed());
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              testing::ElementsAre(testing::HasSubstr(
                  "Cannot parse the speech rapid-response rules")));
  std::string target = "kept";
  EXPECT_FALSE(table.ApplyRules("", &target));
  // Even the exact bytes of the refused row find nothing, as no part of a failed parse reaches the
  // table.
  EXPECT_FALSE(table.ApplyRules("\x80", &target));
  EXPECT_EQ(target, "kept");
}

}  // namespace
}  // namespace translating::offline
