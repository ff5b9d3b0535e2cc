#include "nlp/postproc/legacy/korean_postprocessor.h"

#include <string>

#include "gtest/gtest.h"

namespace {

std::string KoreanPostProcessed(const std::string& input) {
  nlp::legacy_postproc::KoreanPostProcessor pp(i18n::languages::KOREAN);
  PreProcText text;
  EXPECT_TRUE(pp.PostProcessString(i18n::languages::KOREAN, input, "", false, false, &text).ok());
  return text.GetRawString(" ", "\n");
}

TEST(KoreanPostProcessorTest, SuffixListCount) {
  nlp::legacy_postproc::KoreanPostProcessor pp(i18n::languages::KOREAN);
  EXPECT_EQ(pp.suffixes().size(), 691u);  // 690 entries and the empty string
  EXPECT_TRUE(pp.suffixes().contains(""));
  EXPECT_TRUE(pp.suffixes().contains("가"));
  EXPECT_TRUE(pp.suffixes().contains("화할"));
}

TEST(KoreanPostProcessorTest, Spacing) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"나 는 사과 를 먹었다 .", "나는 사과를 먹었다."},
      {"사과 먹었다", "사과 먹었다"},  // not a listed suffix
      {"학생 입니다", "학생입니다"},
      {"\" 안녕 \" 이라고", "\"안녕\"이라고"},
      {"서울 - 부산", "서울-부산"},
      {"그 ( 사과 ) 는", "그 (사과)는"},
      // An opening quote keeps the separator before it and the word after joins
      // it; curly quotes open as the straight ones do.
      {"그 「 사과 」 는", "그 「사과」는"},
      {"그 “ 사과 ” 는", "그 “사과”는"},
      {"그 는 “ 나 는 ‘ 사과 ’ 를 먹었다 ” 라고 말했다", "그는 “나는 ‘사과’를 먹었다”라고 말했다"},
      {"« 사과 » 와 ‹ 배 ›", "«사과»와 ‹배›"},
  };
  for (const auto& c : cases) EXPECT_EQ(KoreanPostProcessed(c.in), c.out) << c.in;
}

}  // namespace
