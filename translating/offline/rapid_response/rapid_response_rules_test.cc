/*
 * Pins how three protobuf rule lists are encoded and which fields count as set. The three builders
 * fill lists with set, unset and non-ASCII fields for the round-trip test, while the other tests
 * build or parse small messages and mostly compare exact bytes. Byte strings that hold a NUL carry
 * an explicit length, since the literal would otherwise end there.
 */
#include <memory>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "translating/offline/rapid_response/fallback_to_pb_rules.pb.h"
#include "translating/offline/rapid_response/nmt_rapid_response_rules.pb.h"
#include "translating/offline/rapid_response/stt_rapid_response_rules.pb.h"
#include "testing/protos/proto_round_trip.h"

namespace translating::offline {
namespace {

using ::google::protobuf::Message;
using ::testing::HasSubstr;

using ::tolva_testing::ExpectRoundTrips;

NMTRapidResponseRules NmtRules() {
  NMTRapidResponseRules rules;
  NMTRapidResponseRule* rule = rules.add_rules();
  rule->set_source("guten morgen");
  rule->set_bad_target("good tomorrow");
  rule->set_good_target("Good morning");
  rule->set_attention_threshold(0.75f);
  // Only the source is set, so the round trip also covers fields left at their defaults, and a
  // two-byte UTF-8 letter.
  rules.add_rules()->set_source("müde");
  return rules;
}

FallbackToPBRules FallbackRules() {
  FallbackToPBRules rules;
  FallbackToPBRule::SubStrMatchRule* whole =
      rules.add_rules()->mutable_sub_str_match();
  whole->set_source_pattern("hallo");
  whole->set_full_match(true);
  rules.add_rules()->mutable_sub_str_match()->set_source_pattern("straße");
  rules.add_rules()->set_max_src_words(3);
  rules.add_rules();  // no case set
  return rules;
}

STTRapidResponseRules SttRules() {
  STTRapidResponseRules rules;
  STTRapidResponseRule* rule = rules.add_rules();
  rule->set_source("Wie spät ist es?");
  rule->set_target("What time is it?");
  // An empty source is not written, so this row becomes a rule of length zero that must still come
  // back as a row.
  rules.add_rules()->set_source("");
  return rules;
}

TEST(RapidResponseRulesTest, EveryMessageRoundTripsThroughWireAndText) {
  ExpectRoundTrips(NmtRules());
  ExpectRoundTrips(FallbackRules());
  ExpectRoundTrips(SttRules());
  ExpectRoundTrips(NMTRapidResponseRules());
}

TEST(RapidResponseRulesTest, FieldNumbersOnTheWire) {
  NMTRapidResponseRules nmt;
  NMTRapidResponseRule* rule = nmt.add_rules();
  rule->set_source("s");
  rule->set_bad_target("b");
  rule->set_good_target("g");
  rule->set_attention_threshold(0.75f);  // 0x3F400000, little-endian
  // The rule's length 0x0E is three strings of 3 bytes plus 5 for the float, 14 in all; its tag
  // and length make 16. The literals are split so that a letter such as b is not read as part of
  // the hex escape before it.
  EXPECT_EQ(nmt.SerializeAsString(),
            std::string("\x0A\x0E"
                        "\x0A\x01" "s" "\x12\x01" "b" "\x1A\x01" "g"
                        "\x25\x00\x00\x40\x3F",
                        16));

  FallbackToPBRules fallback;
  FallbackToPBRule::SubStrMatchRule* sub =
      fallback.add_rules()->mutable_sub_str_match();
  sub->set_source_pattern("p");
  sub->set_full_match(true);
  fallback.add_rules()->set_max_src_words(5);
  // Lengths nest: the pattern (3 bytes) and the flag (2) make 5, and the tag and length around
  // them make 7 for the rule.
  EXPECT_EQ(fallback.SerializeAsString(),
            std::string("\x0A\x07\x0A\x05\x0A\x01" "p" "\x10\x01"
                        "\x0A\x02\x10\x05"));

  STTRapidResponseRules stt;
  STTRapidResponseRule* row = stt.add_rules();
  row->set_source("a");
  row->set_target("b");
  EXPECT_EQ(stt.SerializeAsString(),
            std::string("\x0A\x06\x0A\x01" "a" "\x12\x01" "b"));
}

TEST(RapidResponseRulesTest, DefaultValuesAreNotWritten) {
  NMTRapidResponseRule rule;
  rule.set_source("");
  rule.set_attention_threshold(0.0f);
  EXPECT_EQ(rule.SerializeAsString(), "");

  FallbackToPBRule::SubStrMatchRule sub;
  sub.set_full_match(false);
  EXPECT_EQ(sub.SerializeAsString(), "");

  // A rule list still writes each rule, however empty.
  STTRapidResponseRules stt;
  stt.add_rules()->set_target("");
  // Tag 0x0A and length 0 keep the row's place, so a reader still counts one rule.
  EXPECT_EQ(stt.SerializeAsString(), std::string("\x0A\x00", 2));
}

TEST(RapidResponseRulesTest, FallbackRuleHoldsOneCase) {
  FallbackToPBRule rule;
  EXPECT_EQ(rule.sub_rule_case(), FallbackToPBRule::SUB_RULE_NOT_SET);
  // A case that is set is written even at its default value.
  rule.set_max_src_words(0);
  EXPECT_EQ(rule.sub_rule_case(), FallbackToPBRule::kMaxSrcWords);
  EXPECT_EQ(rule.SerializeAsString(), std::string("\x10\x00", 2));

  // Asking for the mutable sub-message is enough to switch the case and drop the number.
  rule.mutable_sub_str_match();
  EXPECT_EQ(rule.sub_rule_case(), FallbackToPBRule::kSubStrMatch);
  EXPECT_EQ(rule.max_src_words(), 0);
  EXPECT_EQ(rule.SerializeAsString(), std::string("\x0A\x00", 2));

  // The last case on the wire wins.
  FallbackToPBRule parsed;
  ASSERT_TRUE(parsed.ParseFromString(std::string("\x0A\x00\x10\x07", 4)));
  EXPECT_EQ(parsed.sub_rule_case(), FallbackToPBRule::kMaxSrcWords);
  EXPECT_EQ(parsed.max_src_words(), 7);
}

TEST(RapidResponseRulesTest, InvalidUtf8FailsToParse) {
  // One rule whose first string field holds a lone continuation byte.
  const std::string bad_rule("\x0A\x03\x0A\x01\x80", 5);
  EXPECT_FALSE(NMTRapidResponseRules().ParseFromString(bad_rule));
  EXPECT_FALSE(STTRapidResponseRules().ParseFromString(bad_rule));
  // The pattern sits one message deeper than the sources above, so another tag and length wrap the
  // same bad byte.
  EXPECT_FALSE(FallbackToPBRules().ParseFromString(
      std::string("\x0A\x05\x0A\x03\x0A\x01\x80", 7)));
  // C3 A9 is one complete letter: high bytes pass when the sequence is well formed.
  EXPECT_TRUE(STTRapidResponseRules().ParseFromString(
      std::string("\x0A\x04\x0A\x02\xC3\xA9", 6)));
}

TEST(RapidResponseRulesTest, InvalidUtf8IsReportedByFieldNameOnSerializing) {
  NMTRapidResponseRule rule;
  rule.set_source(std::string("\xFF", 1));
  // Capturing has to start before the call, as the report is written while serializing; the
  // returned bytes are not examined.
  testing::internal::CaptureStderr();
  rule.SerializeAsString();
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("translating.offline.NMTRapidResponseRule.source"));
}

TEST(RapidResponseRulesTest, UnknownFieldsAreKept) {
  // A rule with an extra varint field 9 after its source.
  const std::string wire("\x0A\x05\x0A\x01" "s" "\x48\x2A", 7);
  STTRapidResponseRules rules;
  ASSERT_TRUE(rules.ParseFromString(wire));
  ASSERT_EQ(rules.rules_size(), 1);
  EXPECT_EQ(rules.rules(0).source(), "s");
  // Tag 0x48 is field 9 as a varint (9 << 3), with value 42. Unknown fields are written after the
  // known ones, so these bytes come back in the same order.
  EXPECT_EQ(rules.SerializeAsString(), wire);
}

// Package and nesting are part of each name, so moving or renaming one of these messages fails
// here.
TEST(RapidResponseRulesTest, FullNamesOfTheMessages) {
  EXPECT_EQ(NMTRapidResponseRules::descriptor()->full_name(),
            "translating.offline.NMTRapidResponseRules");
  EXPECT_EQ(FallbackToPBRule::SubStrMatchRule::descriptor()->full_name(),
            "translating.offline.FallbackToPBRule.SubStrMatchRule");
  EXPECT_EQ(STTRapidResponseRule::descriptor()->full_name(),
            "translating.offline.STTRapidResponseRule");
}

}  // namespace
}  // namespace translating::offline
