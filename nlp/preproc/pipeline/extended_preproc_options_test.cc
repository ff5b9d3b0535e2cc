/*
 * Pins the default options, the mapping between languages and codes in each constructor, and the
 * rules for named options. Each test works on option objects alone, without a factory or a
 * preprocessor.
 */
#include "nlp/preproc/pipeline/extended_preproc_options.h"

#include <optional>
#include <string>

#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/languages/language.pb.h"

namespace nlp {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

// Callers that set nothing rely on these values, so a changed default alters how their text is cut
// and sanitised.
TEST(ExtendedPreprocOptionsTest, Defaults) {
  const ExtendedPreprocOptions options;
  EXPECT_EQ(options.language, i18n::languages::UNKNOWN_LANGUAGE);
  EXPECT_EQ(options.language_code, "und");
  EXPECT_TRUE(options.sanitize_input);
  EXPECT_FALSE(options.input_is_tokenized);
  EXPECT_FALSE(options.inference_mode);
  EXPECT_FALSE(options.apply_operation);
  EXPECT_TRUE(options.split_into_segments);
  EXPECT_EQ(options.token_delimiters, " \t\n");
  EXPECT_EQ(options.segment_delimiters, "\t");
  EXPECT_FALSE(options.strict_mode);
  EXPECT_TRUE(options.component_factory.expired());
  EXPECT_TRUE(options.options.empty());
  // Wrapped in std::string so that the characters are compared and not the addresses of two
  // arrays.
  EXPECT_EQ(std::string(ExtendedPreprocOptions::kPreprocTodo), "preproc_todo");
  EXPECT_EQ(std::string(ExtendedPreprocOptions::kIsolateIntersegmentWhitespace),
            "isolate_intersegment_whitespace");
}

TEST(ExtendedPreprocOptionsTest, LanguageAndCode) {
  struct Case {
    const char* code;
    bool normalize;
    const char* language_code;
    i18n::languages::Language language;
  };
  // The two "pt-BR" rows differ only in the normalize flag, yet give different languages as well
  // as different codes. An unmatched code such as "xx" is kept as text while the language stays
  // unknown.
  const Case cases[] = {
      {"pt-BR", true, "pt", i18n::languages::PORTUGUESE},
      {"pt-BR", false, "pt-BR", i18n::languages::PORTUGUESE_B},
      {"xx", false, "xx", i18n::languages::UNKNOWN_LANGUAGE},
      {"fr", true, "fr", i18n::languages::FRENCH},
      {"zh-TW", true, "zh-Hant", i18n::languages::CHINESE_T},
  };
  for (const Case& c : cases) {
    const ExtendedPreprocOptions options(c.code, c.normalize);
    EXPECT_EQ(options.language_code, c.language_code) << c.code;
    EXPECT_EQ(options.language, c.language) << c.code;
    EXPECT_EQ(options.token_delimiters, " \t\n");
  }

  EXPECT_EQ(ExtendedPreprocOptions(i18n::languages::FRENCH).language_code, "fr");
  // The Brazilian variant maps to plain "pt", so going from language to code and back can lose the
  // variant.
  EXPECT_EQ(ExtendedPreprocOptions(i18n::languages::PORTUGUESE_B).language_code, "pt");
  const ExtendedPreprocOptions given(i18n::languages::ENGLISH, "en-GB");
  EXPECT_EQ(given.language, i18n::languages::ENGLISH);
  EXPECT_EQ(given.language_code, "en-GB");
}

TEST(ExtendedPreprocOptionsTest, NamedOptions) {
  ExtendedPreprocOptions options;
  // Set before AddOptions to show that the b=2 in the text does not replace it.
  options.options["b"] = "9";
  ASSERT_TRUE(options.AddOptions("a=1:b=2:a=3").ok());
  EXPECT_THAT(options.options, ElementsAre(Pair("a", "1"), Pair("b", "9")));
  EXPECT_EQ(options.GetOption("a"), std::optional<std::string>("1"));
  EXPECT_EQ(options.GetOption("c"), std::nullopt);
  EXPECT_TRUE(options.HasOption("b"));
  EXPECT_FALSE(options.HasOption("c"));

  // A key without '=' gets an empty value, which differs from an absent key. Quotes protect the
  // ':' inside a value and are not part of it.
  ASSERT_TRUE(options.AddOptions("c:d=\"x:y\"").ok());
  EXPECT_EQ(options.GetOption("c"), std::optional<std::string>(""));
  EXPECT_EQ(options.GetOption("d"), std::optional<std::string>("x:y"));

  // The valid e=1 stands before the malformed item, so this fails if items are added while the
  // text is still being parsed.
  const absl::Status bad = options.AddOptions("e=1:=2");
  EXPECT_EQ(bad.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_FALSE(options.HasOption("e"));

  const ExtendedPreprocOptions copy = options;
  EXPECT_EQ(copy.options, options.options);
}

TEST(ExtendedPreprocOptionsTest, HopwellOptions) {
  ExtendedPreprocOptions options;
  options.SetHopwellOptions();
  EXPECT_EQ(options.token_delimiters, " \t");
  EXPECT_EQ(options.segment_delimiters, "");
}

}  // namespace
}  // namespace nlp
