/*
 * Checks the script converter on its own, through the component factory and inside a preprocessor
 * chain. Short texts are split into tokens at spaces, passed to Tokenize through a view of the
 * segment, and then read back from the segment itself. The cases cover both directions, rejected
 * options, language selection, a second Initialize and a null segment.
 */
#include "nlp/preproc/normalization/preproc_c2c.h"

#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/preproc/pipeline/extended_preprocessor.h"
#include "nlp/preproc/pipeline/preproc_component_factory.h"
#include "nlp/preproc/segments/preproc_utilities.h"

namespace nlp {
namespace preproc_c2c_test {

// Holds the factory and the helpers that build input and read results; tests of Initialize itself
// construct PreprocC2C directly instead.
class PreprocC2CTest : public ::testing::Test {
 protected:
  // Takes a full spec, "PreprocC2C/" plus a short name, a colon and the options, so the
  // registration and the option passing are tested too.
  absl::StatusOr<PreprocComponent*> Create(absl::string_view spec) {
    return factory_.CreateComponentWithStatus(spec);
  }
  static Segment Words(absl::string_view text) {
    return PreprocUtilities::ConvertTextToSegment(text, false, true, " ");
  }
  // The tokens' raw and surface texts after Tokenize, "raw|surface" each.
  static std::vector<std::string> TokenTexts(const Segment& segment) {
    std::vector<std::string> texts;
    // Joining both texts lets one comparison catch a token where only raw or only surface was
    // changed.
    for (const Token& token : segment.token()) texts.push_back(token.raw() + "|" + token.surface());
    return texts;
  }

  PreprocComponentFactory factory_;
};

// Every token, the last one included, is converted into raw and surface;
// the user's text stays as entered.
TEST_F(PreprocC2CTest, ConvertsEveryToken) {
  absl::StatusOr<PreprocComponent*> c2c = Create("PreprocC2C/c2c:direction=SC2TC");
  ASSERT_TRUE(c2c.ok()) << c2c.status();
  EXPECT_EQ((*c2c)->GetMode(), PREPROC_TOKENIZE);
  // "hello" has no Chinese characters and must come through both conversions unchanged.
  Segment segment = Words("头发 hello 干净 计划");
  TokenizableSegment view(&segment);
  // No activate_languages was given, so the language passed here does not restrict the conversion.
  ASSERT_TRUE((*c2c)->Tokenize(ExtendedPreprocOptions(i18n::languages::CHINESE), {&view}).ok());
  EXPECT_THAT(TokenTexts(segment),
              testing::ElementsAre("頭髮|頭髮", "hello|hello", "乾淨|乾淨", "計劃|計劃"));
  EXPECT_EQ(PreprocUtilities::GetRawText(segment), "头发 hello 干净 计划");

  // The second component works on the segment the first one converted, so the round trip must
  // restore the simplified words.
  absl::StatusOr<PreprocComponent*> back = Create("PreprocC2C/back:direction=TC2SC");
  ASSERT_TRUE(back.ok()) << back.status();
  ASSERT_TRUE((*back)->Tokenize(ExtendedPreprocOptions(i18n::languages::CHINESE_T), {&view}).ok());
  EXPECT_THAT(TokenTexts(segment),
              testing::ElementsAre("头发|头发", "hello|hello", "干净|干净", "计划|计划"));
}

TEST_F(PreprocC2CTest, OptionErrors) {
  // Two rows reach the "Must specify" message: an empty option string, and a valid language list
  // without a direction.
  const struct {
    const char* options;
    const char* message;
  } cases[] = {
      {"direction=sc2tc", "\"direction\" must be either \"SC2TC\" or \"TC2SC\""},
      {"direction=", "\"direction\" must be either \"SC2TC\" or \"TC2SC\""},
      {"", "Must specify \"direction\" in argument"},
      {"activate_languages=zh", "Must specify \"direction\" in argument"},
      {"direction=SC2TC:mode=annotate", "Unknown option \"mode\""},
      {"direction=SC2TC:activate_languages=zh,klingon", "Unknown language 'klingon'"},
  };
  for (const auto& c : cases) {
    // A new component for each row, so no state carries over from the row before.
    PreprocC2C c2c;
    const absl::Status status = c2c.Initialize(c.options);
    EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument) << c.options;
    // Compares the whole message, not a part of it, so rewording an error in Initialize means
    // changing the table.
    EXPECT_EQ(status.message(), c.message) << c.options;
    // Not usable after a failed Initialize.
    Segment segment = Words("头发");
    TokenizableSegment view(&segment);
    EXPECT_EQ(c2c.Tokenize(ExtendedPreprocOptions(i18n::languages::CHINESE), {&view}).code(),
              absl::StatusCode::kFailedPrecondition);
    // The refused call must leave the token as it was.
    EXPECT_EQ(segment.token(0).surface(), "头发");
    // The same options must also fail when the component is built through the factory.
    EXPECT_FALSE(Create(std::string("PreprocC2C/c2c:") + c.options).ok()) << c.options;
  }
}

TEST_F(PreprocC2CTest, ActivateLanguages) {
  PreprocC2C c2c;
  ASSERT_TRUE(c2c.Initialize("activate_languages=zh-TW,ja:direction=TC2SC").ok());
  // The input is the traditional word each time, so a simplified result means the language was
  // activated and a traditional one means it was skipped. CHINESE is skipped because zh-TW
  // activates only CHINESE_T.
  const struct {
    i18n::languages::Language language;
    const char* expected;
  } cases[] = {
      {i18n::languages::CHINESE_T, "头发"},
      {i18n::languages::JAPANESE, "头发"},
      {i18n::languages::CHINESE, "頭髮"},
      {i18n::languages::ENGLISH, "頭髮"},
  };
  for (const auto& c : cases) {
    Segment segment = Words("頭髮");
    TokenizableSegment view(&segment);
    ASSERT_TRUE(c2c.Tokenize(ExtendedPreprocOptions(c.language), {&view}).ok());
    EXPECT_EQ(segment.token(0).surface(), c.expected) << c.language;
  }
  // Initialize again: the earlier languages and direction are gone.
  ASSERT_TRUE(c2c.Initialize("direction=SC2TC").ok());
  // English with simplified input exposes both kinds of leftover state: an old language set would
  // skip English, and an old TC2SC direction would leave the word simplified.
  Segment segment = Words("头发");
  TokenizableSegment view(&segment);
  ASSERT_TRUE(c2c.Tokenize(ExtendedPreprocOptions(i18n::languages::ENGLISH), {&view}).ok());
  EXPECT_EQ(segment.token(0).surface(), "頭髮");
  // The null stands at index 1, behind a valid segment, so the check has to work inside the loop
  // and not just on the first entry.
  EXPECT_EQ(c2c.Tokenize(ExtendedPreprocOptions(i18n::languages::ENGLISH), {&view, nullptr}).code(),
            absl::StatusCode::kInvalidArgument);
}

TEST_F(PreprocC2CTest, RunsInAChain) {
  const ExtendedPreprocessor epp("PreprocC2C/c2c:direction=SC2TC", "", "", "", false, false);
  ASSERT_TRUE(epp.status().ok()) << epp.status();
  std::vector<Segment> segments;
  // "c2c" is the short name from the spec above and selects the component to run.
  ASSERT_TRUE(epp.PreprocessUsingText(ExtendedPreprocOptions(i18n::languages::CHINESE), "c2c",
                                      "头发 计划", &segments)
                  .ok());
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(PreprocUtilities::GetTokenizedText(segments[0]), "頭髮 計劃");
}

}  // namespace preproc_c2c_test
}  // namespace nlp
