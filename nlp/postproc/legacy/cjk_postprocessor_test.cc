/*
 * Checks the Chinese, Japanese and Thai-family post-processors. End-to-end cases pass
 * space-separated tokens through PostProcessString and compare the raw text, so they cover run
 * spacing, punctuation mapping and Finish together. The remaining tests call the token classifier
 * and the Thai word sets directly, which tells a wrong set entry apart from a wrong spacing rule.
 */
#include "nlp/postproc/legacy/cjk_postprocessor.h"

#include <string>

#include "gtest/gtest.h"

namespace {

namespace languages = i18n::languages;

// The language is an argument beside the type because one class can serve several, as
// ThaiPostProcessor does for Thai and Khmer below.
template <typename PP>
std::string CjkPostProcessed(languages::Language language, const std::string& input) {
  PP pp(language);
  PreProcText text;
  EXPECT_TRUE(pp.PostProcessString(language, input, "", false, false, &text).ok());
  return text.GetRawString(" ", "\n");
}

TEST(CJKPostProcessorTest, ChineseSpacingAndPunctuation) {
  using nlp::legacy_postproc::ChinesePostProcessor;
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"我 喜欢 Apple 手机", "我喜欢Apple手机"},
      {"我 说 I love 你", "我说I love你"},
      {"你好 , 世界 .", "你好，世界。"},
      {"你好 \uFF0C 世界", "你好，世界"},  // already the script's comma
      {"\" 你好 \" 和 \" 世界 \"", "\u201C你好\u201D和\u201C世界\u201D"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CjkPostProcessed<ChinesePostProcessor>(languages::CHINESE, c.in), c.out) << c.in;
  }
}

TEST(CJKPostProcessorTest, FullwidthCommaIsNotAsciiLikeInChinese) {
  nlp::legacy_postproc::ChinesePostProcessor pp(languages::CHINESE);
  Token mark("\uFF0C", "\uFF0C", true);
  Token ascii(",", ",", true);
  std::string form;
  EXPECT_FALSE(pp.TokenIsASCIILike(&mark, &form));
  // The form is filled in even when the answer is false.
  EXPECT_EQ(form, ",");
  EXPECT_TRUE(pp.TokenIsASCIILike(&ascii, &form));
}

TEST(CJKPostProcessorTest, Japanese) {
  using nlp::legacy_postproc::JapanesePostProcessor;
  EXPECT_EQ(CjkPostProcessed<JapanesePostProcessor>(languages::JAPANESE, "はい , そう です ."),
            "はい、そうです。");
  EXPECT_EQ(CjkPostProcessed<JapanesePostProcessor>(languages::JAPANESE, "我 喜欢 Apple 手机"),
            "我喜欢Apple手机");
}

TEST(CJKPostProcessorTest, ThaiSpacing) {
  using nlp::legacy_postproc::ThaiPostProcessor;
  EXPECT_EQ(CjkPostProcessed<ThaiPostProcessor>(languages::THAI, "ผม ชอบ Apple มาก"),
            "ผมชอบ Apple มาก");
  EXPECT_EQ(CjkPostProcessed<ThaiPostProcessor>(languages::THAI, "ไป ๆ มา"), "ไป ๆ มา");
  EXPECT_EQ(CjkPostProcessed<ThaiPostProcessor>(languages::THAI, "ดี แต่ ไม่"), "ดี แต่ไม่");
  // Khmer words without a separator get a zero-width space between them.
  EXPECT_EQ(CjkPostProcessed<ThaiPostProcessor>(languages::KHMER, "ខ្ញុំ ស្រលាញ់"),
            "ខ្ញុំ\u200Bស្រលាញ់");
  // The same Khmer words under THAI are joined with nothing between them, so the zero-width space
  // depends on the language given and not on the script.
  EXPECT_EQ(CjkPostProcessed<ThaiPostProcessor>(languages::THAI, "ខ្ញុំ ស្រលាញ់"),
            "ខ្ញុំស្រលាញ់");
}

TEST(CJKPostProcessorTest, ThaiSets) {
  nlp::legacy_postproc::ThaiPostProcessor pp(languages::THAI);
  // The last string is in no set and passes by its final full stop. Lao and Khmer entries are
  // expected too, although the processor is built for Thai.
  for (const char* s : {"\u0E46", "\u0EC6", "\u17D7", "ฯลฯ", "ฯລฯ", "។ល។ ", "។ប។", "ฯพณฯ", "ณ",
                        "ธ", "บริษัท", "จำกัด", "ได้แก่", "พ.ศ."}) {
    EXPECT_TRUE(pp.SpaceOffset(s)) << s;
  }
  EXPECT_FALSE(pp.SpaceOffset("."));
  EXPECT_FALSE(pp.SpaceOffset("ไป"));
  EXPECT_TRUE(pp.SpaceBefore("แต่"));
  for (const char* s : {"\u0E2F", "\u0EAF", "\u17D4", "\u104B", "\u104A"}) {
    EXPECT_TRUE(pp.SpaceAfter(s)) << s;
  }
  EXPECT_FALSE(pp.SpaceAfter("แต่"));
}

}  // namespace
