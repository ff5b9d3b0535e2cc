// Wire forms of the feature-function and phrase-tablet messages.
#include <string>

#include "gtest/gtest.h"
#include "nlp/kestrin/mt/ff_spec.pb.h"
#include "nlp/kestrin/mt/phrase_tablet.h"
#include "nlp/kestrin/mt/phrase_tablet.pb.h"

namespace kestrin_mt {
namespace {

// Numbers 0 to 12 are all declared, and only NOT_FILTERED (0) and REACTIVATED (9) leave a phrase
// usable. The bounds are literal, so declaring a reason 13 makes this test fail.
TEST(FilterReasonTest, OnlyNotFilteredAndReactivatedAreUsable) {
  for (int i = 0; i <= 12; ++i) {
    ASSERT_TRUE(TrgPhrasePB_FilterReason_IsValid(i));
    EXPECT_EQ(IsFiltered(static_cast<TrgPhrasePB_FilterReason>(i)), i != 0 && i != 9) << i;
  }
  EXPECT_FALSE(TrgPhrasePB_FilterReason_IsValid(13));
  EXPECT_FALSE(TrgPhrasePB_FilterReason_IsValid(-1));
}

// A number outside the enum has an empty name. Parsing is case-sensitive and leaves the output
// alone on failure, which is why `r` starts at SUBSUMED, a value neither call would write.
TEST(FilterReasonTest, NamesAndParse) {
  EXPECT_EQ(TrgPhrasePB_FilterReason_Name(TrgPhrasePB::DUPLICATE_REMOVAL), "DUPLICATE_REMOVAL");
  EXPECT_EQ(TrgPhrasePB_FilterReason_Name(static_cast<TrgPhrasePB_FilterReason>(13)), "");
  TrgPhrasePB_FilterReason r = TrgPhrasePB::SUBSUMED;
  EXPECT_FALSE(TrgPhrasePB_FilterReason_Parse("dominated", &r));
  EXPECT_EQ(r, TrgPhrasePB::SUBSUMED);
  EXPECT_TRUE(TrgPhrasePB_FilterReason_Parse("DOMINATED", &r));
  EXPECT_EQ(r, TrgPhrasePB::DOMINATED);
}

TEST(FilterReasonTest, UnknownNumberIsKeptAsUnknownField) {
  // Tag 0x38 is field 7 as a varint (7 << 3), and 0x0d is 13, one past the last declared reason.
  // The parser sets such a number aside, so the field reads as unset while serializing still
  // returns the same two bytes.
  const std::string wire("\x38\x0d", 2);
  TrgPhrasePB pb;
  ASSERT_TRUE(pb.ParseFromString(wire));
  EXPECT_FALSE(pb.has_filter_reason());
  EXPECT_EQ(pb.filter_reason(), TrgPhrasePB::NOT_FILTERED);
  EXPECT_EQ(pb.SerializeAsString(), wire);

  // The in-memory phrase reads it as not filtered.
  TrgPhrase trg;
  // Starts from a reason other than the default, so that the check proves Deserialize overwrites
  // it.
  trg.filter_reason = TrgPhrasePB::DOMINATED;
  trg.Deserialize(pb);
  EXPECT_EQ(trg.filter_reason, TrgPhrasePB::NOT_FILTERED);
}

TEST(TrgPhrasePBTest, WireForm) {
  TrgPhrasePB pb;
  pb.add_words("x");
  pb.set_alignment_s2t(1);
  pb.set_score(0.5);
  pb.set_filter_reason(TrgPhrasePB::REACTIVATED);
  // 0.5 is 0x3fe0000000000000, stored low byte first. The expected pieces carry explicit lengths
  // because a zero byte would end a plain C string.
  const std::string bytes = pb.SerializeAsString();
  // words, alignment_s2t varint, score fixed64, filter_reason varint.
  const std::string expected =
      std::string("\x0a\x01x\x20\x01\x31", 6) + std::string("\x00\x00\x00\x00\x00\x00\xe0\x3f", 8) +
      std::string("\x38\x09", 2);
  EXPECT_EQ(bytes, expected);
}

TEST(FFSpecTest, ModeValues) {
  struct Case {
    int value;
    bool valid;
    const char* name;
  };
  const Case cases[] = {{0, false, ""},       {1, true, "NORMAL"}, {2, true, "QUEUE"},
                        {3, true, "BATCH"},   {4, false, ""},      {-1, false, ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(FFSpec_Mode_IsValid(c.value), c.valid) << c.value;
    EXPECT_EQ(FFSpec_Mode_Name(static_cast<FFSpec_Mode>(c.value)), c.name) << c.value;
  }
  FFSpec_Mode mode = FFSpec::QUEUE;
  EXPECT_FALSE(FFSpec_Mode_Parse("normal", &mode));
  EXPECT_EQ(mode, FFSpec::QUEUE);
  EXPECT_TRUE(FFSpec_Mode_Parse("BATCH", &mode));
  EXPECT_EQ(mode, FFSpec::BATCH);
}

TEST(FFSpecTest, WeightsAreUnpacked) {
  FF ff;
  ff.add_weights(1);
  ff.add_weights(2);
  ff.add_weights(3);
  const std::string bytes = ff.SerializeAsString();
  // Unpacked, each weight takes a tag byte and 8 value bytes, 3 * 9 = 27; packed, they would share
  // one tag and one length byte, 26 in all. Tag 0x11 is field 2 as fixed64.
  ASSERT_EQ(bytes.size(), 27u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(bytes[9 * i], '\x11') << i;

  FFSpec_FF_Config config;
  config.add_weights(1);
  EXPECT_EQ(config.SerializeAsString()[0], '\x11');
}

TEST(FFSpecTest, ExtensionsFrom100AreKeptAndWrittenLast) {
  // Field 100 as a varint, then label and one weight, in the wrong order.
  const std::string wire = std::string("\xa0\x06\x05", 3) + std::string("\x0a\x01L", 3) +
                           std::string("\x11\x00\x00\x00\x00\x00\x00\xf0\x3f", 9);
  FFSpec_FF_Config config;
  ASSERT_TRUE(config.ParseFromString(wire));
  const FFSpec_FF_Config copy = config;
  EXPECT_EQ(copy.label(), "L");
  // Bytes a0 06 decode to 800 = 100 << 3. The copy writes in field order: the 12 bytes of label
  // and weight, then the three that came first.
  EXPECT_EQ(copy.SerializeAsString(), wire.substr(3) + wire.substr(0, 3));
}

}  // namespace
}  // namespace kestrin_mt
