/*
 * Checks how Korean text is turned into space-separated sound units and how the generator is found
 * by name in the registry. The table runs whole strings through NormalizeInput, while the static
 * helpers are tested directly for what that output can't show, such as success on empty text.
 */
#include "i18n/input/engine/hmm/internal/storage/korean/korean_pronunciation_generator.h"

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/korean/input_normalizer_interface.h"

namespace i18n_input::engine::hmm {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(KoreanPronunciationGeneratorTest, NormalizeInput) {
  const struct {
    const char* text;
    const char* expected;
  } kCases[] = {
      {"\uD55C\uAD6D", "h_ a_ n_ g_ u_ k_"},
      // The final before a silent lead is that syllable's onset.
      {"\uAD6D\uC5B4", "g_ u_ g_ eo_"},
      {"\uC54C\uC544", "a_ r_ a_"},
      // A compound final empties the whole result.
      {"\uB2ED", ""},
      {"\uAC12\uC774", ""},
      {"\uD55C\uB2ED", ""},
      {"a\uD55C", "a h_ a_ n_"},
      {"\uD55C a", "h_ a_ n_   a"},
      {"", ""},
      // Controls and ill-formed bytes are repaired to spaces first.
      {"\x01\uD55C", "  h_ a_ n_"},
      {"\xff\uD55C", "  h_ a_ n_"},
      // The first and last syllables, and the silent lead's range edges.
      {"\uAC00\uD7A3", "g_ a_ h_ i_ t_"},
      {"\uC544\uC78F", "a_ i_ t_"},
      {"\uC543\uC544", "ss_ i_ h_ a_"},
  };
  const KoreanPronunciationGenerator generator;
  // Units are joined by one space and a space in the text is a unit itself, so three spaces stand
  // between "n_" and "a". A final h is read "t_" at the end of the text but "h_" before a silent
  // lead: compare U+D7A3 with U+C543.
  for (const auto& c : kCases) EXPECT_EQ(generator.NormalizeInput(c.text), c.expected) << c.text;
}

TEST(KoreanPronunciationGeneratorTest, EmptyTextHasNoPartsButSucceeds) {
  std::vector<std::string> parts = {"stale"};
  // NormalizeInput gives an empty string both for empty text and for a compound final; the return
  // value here tells them apart.
  EXPECT_TRUE(KoreanPronunciationGenerator::GetKoreanPronunciation("", &parts));
  EXPECT_THAT(parts, IsEmpty());
  EXPECT_FALSE(KoreanPronunciationGenerator::GetKoreanPronunciation("\uB2ED", &parts));
}

TEST(KoreanPronunciationGeneratorTest, NoSoundJamoRange) {
  // One lead spans 21 * 28 = 588 syllables, so the silent one covers 0xC544 to 0xC78F. The first
  // two values lie just outside that range.
  for (int c : {0xC543, 0xC790, 0xAC00}) {
    EXPECT_FALSE(KoreanPronunciationGenerator::IsStartedWithNoSoundJamo(c)) << c;
  }
  for (int c : {0xC544, 0xC5B4, 0xC78F}) {
    EXPECT_TRUE(KoreanPronunciationGenerator::IsStartedWithNoSoundJamo(c)) << c;
  }
}

TEST(InputNormalizerRegistryTest, ListsAndCreatesTheGenerator) {
  // The match is exact, so another normalizer registered in this binary would fail it.
  EXPECT_THAT(InputNormalizerRegisterer::GetNames(), ElementsAre("KoreanPronunciationGenerator"));
  auto normalizer = InputNormalizerRegisterer::CreateByName("KoreanPronunciationGenerator");
  ASSERT_TRUE(normalizer.ok());
  EXPECT_EQ((*normalizer)->NormalizeInput("\uD55C"), "h_ a_ n_");
  EXPECT_FALSE(InputNormalizerRegisterer::CreateByName("Nope").ok());
}

}  // namespace
}  // namespace i18n_input::engine::hmm
