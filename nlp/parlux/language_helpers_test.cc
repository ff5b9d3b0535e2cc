#include "nlp/parlux/language_helpers.h"

#include <string>

#include "gtest/gtest.h"

namespace parlux {
namespace {

TEST(LanguageHelpersTest, ServerCodesMapOnlyExactKeys) {
  EXPECT_EQ(GetServerToParluxLangs().size(), 3);
  const struct {
    std::string in;
    std::string out;
  } kCases[] = {
      {"zh-CN", "zh-Hans"}, {"zh-TW", "zh-Hant"}, {"sr", "sr-Cyrl"},
      {"zh-tw", "zh-tw"},   {"de", "de"},         {"sr-Latn", "sr-Latn"},
      {"", ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(GetParluxLangFromServerLang(c.in), c.out) << c.in;
  }
}

TEST(LanguageHelpersTest, DownloadNames) {
  const struct {
    const char* in;
    const char* out;
  } kCases[] = {
      {"zh-Hans", "zh"}, {"zh-Hant", "zh"}, {"sr-Cyrl", "sr"},
      {"zh-HK", "zh-HK"}, {"zh", "zh"},     {"en", "en"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(GetDLCNameForParluxLang(c.in), c.out) << c.in;
  }
}

TEST(LanguageHelpersTest, Classification) {
  const struct {
    const char* code;
    bool unsegmented;
    bool no_segmenter;
    bool chinese;
    bool traditional;
  } kCases[] = {
      {"ja", true, false, false, false},
      {"ko", true, false, false, false},
      {"th", true, false, false, false},
      {"th-TH", true, false, false, false},
      {"zh", true, false, true, false},
      {"zh-Hans", true, false, true, false},
      {"zh-Hant", true, false, true, true},
      {"zh-TW", true, false, true, false},
      {"zh-hant", true, false, true, false},
      {"km", true, true, false, false},
      {"my-MM", true, true, false, false},
      {"ban", true, true, false, false},
      {"vi", false, false, false, false},
      {"", false, false, false, false},
      {"-zh", false, false, false, false},
      {"zho", false, false, false, false},
      {"ZH", false, false, false, false},
      {"zh_TW", false, false, false, false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(IsUnsegmentedLanguageCode(c.code), c.unsegmented) << c.code;
    EXPECT_EQ(IsUnsegmentedNoSegmenterLanguageCode(c.code), c.no_segmenter)
        << c.code;
    EXPECT_EQ(IsChinese(c.code), c.chinese) << c.code;
    EXPECT_EQ(IsChineseTraditional(c.code), c.traditional) << c.code;
  }
}

}  // namespace
}  // namespace parlux
