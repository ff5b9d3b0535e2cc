#include "translating/offline/dictionary/part_of_speech.pb.h"

#include <string>

#include "gtest/gtest.h"

namespace nlp_lex {
namespace {

TEST(PartOfSpeechTest, ValuesOneToTwentyThreeHaveNames) {
  const char* const names[] = {
      "NOUN",        "VERB",        "ADJECTIVE", "ADVERB",       "PREPOSITION", "ABBREVIATION",
      "CONJUNCTION", "PRONOUN",     "INTERJECTION", "PHRASE",    "PREFIX",      "SUFFIX",
      "ARTICLE",     "COMBINING",   "NUMERAL",   "AUXILIARY",    "EXCLAMATION", "PLURAL",
      "PARTICLE",    "UNKNOWN_POS", "HUMAN_QUALITY", "TEMPLATE", "PBMT_DICT_POS"};
  for (int value = 1; value <= 23; ++value) {
    EXPECT_TRUE(PartOfSpeech_IsValid(value));
    EXPECT_EQ(PartOfSpeech_Name(value), names[value - 1]);
    PartOfSpeech parsed;
    ASSERT_TRUE(PartOfSpeech_Parse(names[value - 1], &parsed));
    EXPECT_EQ(parsed, value);
  }
  for (int value : {0, 24, 255, -1}) {
    EXPECT_FALSE(PartOfSpeech_IsValid(value)) << value;
    EXPECT_EQ(PartOfSpeech_Name(value), "") << value;
  }
  PartOfSpeech parsed;
  EXPECT_FALSE(PartOfSpeech_Parse("noun", &parsed));
}

}  // namespace
}  // namespace nlp_lex
