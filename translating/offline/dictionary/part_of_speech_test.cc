/*
 * Pins the numbers and names of the PartOfSpeech enum and checks that it can live in one protobuf
 * package with the inflection features. The first test goes from number to name and back for the
 * declared range, then tries values and a spelling that must be refused. The second looks both
 * files up in the generated descriptor pool, where a clash of names would show.
 */
#include "translating/offline/dictionary/part_of_speech.pb.h"

#include <string>

#include "gtest/gtest.h"
#include "schemas/inflection_features.pb.h"

namespace nlp_lex {
namespace {

TEST(PartOfSpeechTest, ValuesOneToTwentyThreeHaveNames) {
  const char* const names[] = {
      "NOUN",        "VERB",        "ADJECTIVE", "ADVERB",       "PREPOSITION", "ABBREVIATION",
      "CONJUNCTION", "PRONOUN",     "INTERJECTION", "PHRASE",    "PREFIX",      "SUFFIX",
      "ARTICLE",     "COMBINING",   "NUMERAL",   "AUXILIARY",    "EXCLAMATION", "PLURAL",
      "PARTICLE",    "UNKNOWN_POS", "HUMAN_QUALITY", "TEMPLATE", "PBMT_DICT_POS"};
  // The numbers start at 1 and the array at 0: value 18 is compared with names[17], "PLURAL".
  for (int value = 1; value <= 23; ++value) {
    EXPECT_TRUE(PartOfSpeech_IsValid(value));
    EXPECT_EQ(PartOfSpeech_Name(value), names[value - 1]);
    PartOfSpeech parsed;
    ASSERT_TRUE(PartOfSpeech_Parse(names[value - 1], &parsed));
    EXPECT_EQ(parsed, value);
  }
  // 0 and 24 lie just outside the declared range.
  for (int value : {0, 24, 255, -1}) {
    EXPECT_FALSE(PartOfSpeech_IsValid(value)) << value;
    EXPECT_EQ(PartOfSpeech_Name(value), "") << value;
  }
  PartOfSpeech parsed;
  // Parsing is case-sensitive, so the lower-case form of a declared name fails.
  EXPECT_FALSE(PartOfSpeech_Parse("noun", &parsed));
}

// The inflection features share the package: both files load into one pool
// only while no value name is declared twice.
TEST(PartOfSpeechTest, SharesThePackageWithTheInflectionFeatures) {
  const auto* pool = google::protobuf::DescriptorPool::generated_pool();
  ASSERT_NE(pool->FindFileByName("translating/offline/dictionary/part_of_speech.proto"), nullptr);
  ASSERT_NE(pool->FindFileByName("schemas/inflection_features.proto"), nullptr);
  // Protobuf scopes enum values beside their enum, not inside it, hence nlp_lex.PLURAL without the
  // enum's name.
  const auto* plural = pool->FindEnumValueByName("nlp_lex.PLURAL");
  ASSERT_NE(plural, nullptr);
  EXPECT_EQ(plural->type(), PartOfSpeech_descriptor());
  const auto* plural_number = pool->FindEnumValueByName("nlp_lex.PLURAL_NUMBER");
  ASSERT_NE(plural_number, nullptr);
  EXPECT_EQ(plural_number->type(), Number_descriptor());
  EXPECT_EQ(PLURAL, 18);
  EXPECT_EQ(PLURAL_NUMBER, 1);
}

}  // namespace
}  // namespace nlp_lex
