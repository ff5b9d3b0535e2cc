#include "nlp/preproc/normalization/tamil_normalization.h"

#include <string>

#include "gtest/gtest.h"

namespace nlp {
namespace {

TEST(TamilNormalizationTest, DropsTheDoubledConsonantBeforeTheSameConsonant) {
  struct Case {
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      // த் before த goes; before another letter it stays.
      {"பத் தமிழ்", "ப தமிழ்"},
      {"பத் கமல்", "பத் கமல்"},
      // The other three consonants.
      {"அக் கடல்", "அ கடல்"},
      {"அச் சங்கம்", "அ சங்கம்"},
      {"அப் படம்", "அ படம்"},
      // A consonant followed by a different one with virama is no match.
      {"அக் சங்கம்", "அக் சங்கம்"},
      // Every word but the last is looked at; the last never loses its end.
      {"அக் கத் தப்", "அ க தப்"},
      // Spaces: runs collapse, ends are trimmed, a single word is kept.
      {"  பத்   தமிழ்  ", "ப தமிழ்"},
      {"  பத்  ", "பத்"},
      {"", ""},
      {"   ", ""},
      // The ending must end the word, the start must begin the next one.
      {"பத்து தமிழ்", "பத்து தமிழ்"},
      {"பத் அத", "பத் அத"},
  };
  for (const Case& c : cases) {
    std::string output = "stale";
    EXPECT_TRUE(TamilPreProcessor::ApplyTamilNormalization(c.input, &output));
    EXPECT_EQ(output, c.expected) << c.input;
  }
}

TEST(TamilNormalizationTest, SuffixTableHoldsFourPairs) {
  EXPECT_EQ(kTamilDropJoinSuffixes.size(), 43u);
  EXPECT_EQ(kTamilDropJoinSuffixes, "க்:க,ச்:ச,த்:த,ப்:ப");
}

}  // namespace
}  // namespace nlp
