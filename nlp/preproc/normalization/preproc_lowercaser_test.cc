/*
 * Checks the lowercaser mostly by way of the component factory, from a spec text to the changed
 * tokens. Create turns a spec into a component, Words makes a segment, Inference makes the
 * options, and LowercasedTokens runs Tokenize on the segment and reads the result back from it.
 * Tokenize works in place, so each expectation starts from a fresh segment. The last test drives a
 * single case converter directly.
 */
#include "nlp/preproc/normalization/preproc_lowercaser.h"

#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/preproc/pipeline/preproc_component_factory.h"
#include "nlp/preproc/segments/preproc_utilities.h"

namespace nlp {
namespace lowercaser_test {

using ::testing::HasSubstr;

// The test framework builds a new fixture for each test, so several tests can use the component
// name "lc" without meeting each other's components.
class LowercaserTest : public ::testing::Test {
 protected:
  absl::StatusOr<PreprocLowercaser*> Create(absl::string_view spec) {
    absl::StatusOr<PreprocComponent*> created = factory_.CreateComponentWithStatus(spec);
    if (!created.ok()) return created.status();
    // The factory returns the base type; a spec that yields another component becomes an Internal
    // error here and not a null pointer in the test.
    auto* lowercaser = dynamic_cast<PreprocLowercaser*>(*created);
    if (lowercaser == nullptr) return absl::InternalError("not a PreprocLowercaser");
    return lowercaser;
  }
  // The tokens' raw texts after one Tokenize call; the surfaces must agree.
  static std::vector<std::string> LowercasedTokens(const PreprocLowercaser& lowercaser,
                                                   const ExtendedPreprocOptions& options,
                                                   Segment* segment) {
    // The view writes through to the segment, which is why the results are read from the segment
    // after the call.
    TokenizableSegment view(segment);
    EXPECT_TRUE(lowercaser.Tokenize(options, {&view}).ok());
    std::vector<std::string> out;
    for (const Token& token : segment->token()) {
      // Meta tokens are exempt because their raw text and surface may differ.
      if (!PreprocUtilities::IsMetaToken(token)) EXPECT_EQ(token.raw(), token.surface());
      out.push_back(token.raw());
    }
    return out;
  }
  static Segment Words(absl::string_view text) {
    return PreprocUtilities::ConvertTextToSegment(text, false, true, " ");
  }
  // Inference mode takes the random draw out of the result, so the expected tokens can be exact.
  static ExtendedPreprocOptions Inference(i18n::languages::Language language) {
    ExtendedPreprocOptions options(language);
    options.inference_mode = true;
    return options;
  }

  PreprocComponentFactory factory_;
};

TEST_F(LowercaserTest, LanguageRulesAndExclusions) {
  absl::StatusOr<PreprocLowercaser*> lc = Create("PreprocLowercaser/lc:activate_languages=");
  ASSERT_TRUE(lc.ok()) << lc.status();
  EXPECT_EQ((*lc)->GetMode(), PREPROC_TOKENIZE);
  // Excluded languages get no converter and are not in this count. The number has to follow any
  // change to the language enumeration or to the exclusions.
  EXPECT_EQ((*lc)->NumConverters(), 171);

  struct Case {
    i18n::languages::Language language;
    std::string text;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {i18n::languages::ENGLISH, "HELLO WoRlD I", {"hello", "world", "i"}},
      {i18n::languages::TURKISH, "ISTANBUL İzmir I", {"\u0131stanbul", "izmir", "\u0131"}},
      {i18n::languages::GERMAN, "STRASSE Äpfel", {"strasse", "äpfel"}},
      // MANX is excluded even though every language is active.
      {i18n::languages::MANX, "Ellan VANNIN", {"Ellan", "VANNIN"}},
  };
  for (const Case& c : cases) {
    Segment segment = Words(c.text);
    EXPECT_EQ(LowercasedTokens(**lc, Inference(c.language), &segment), c.expected) << c.text;
  }
}

TEST_F(LowercaserTest, MetaTokensKeepTheirCase) {
  absl::StatusOr<PreprocLowercaser*> lc = Create("PreprocLowercaser/lc");
  ASSERT_TRUE(lc.ok());
  Segment segment = Words("Hello World");
  // Inserted at index 0, the meta token moves the two words to 1 and 2. Its capitals would reveal
  // a wrong conversion.
  TokenizableSegment(&segment).InsertMetaToken(0, "<2EN>");
  const std::vector<std::string> tokens =
      LowercasedTokens(**lc, Inference(i18n::languages::ENGLISH), &segment);
  // Stops the test before the indexing below could run past the end.
  ASSERT_EQ(segment.token_size(), 3);
  EXPECT_EQ(segment.token(0).surface(), "<2EN>");
  EXPECT_EQ(tokens[1], "hello");
  EXPECT_EQ(tokens[2], "world");
}

TEST_F(LowercaserTest, TrainingProportionAndSkipInInference) {
  // A proportion of 0 changes no token and the default of 1.0 changes every one, so the training
  // cases have a fixed outcome despite the random draw.
  absl::StatusOr<PreprocLowercaser*> never = Create("PreprocLowercaser/never:proportion_train=0");
  absl::StatusOr<PreprocLowercaser*> skip =
      Create("PreprocLowercaser/skip:skip_in_inference=true");
  absl::StatusOr<PreprocLowercaser*> english =
      Create("PreprocLowercaser/en:activate_languages=en");
  ASSERT_TRUE(never.ok() && skip.ok() && english.ok());
  const std::vector<std::string> unchanged = {"ABC", "Def"};
  const std::vector<std::string> lowered = {"abc", "def"};

  ExtendedPreprocOptions training(i18n::languages::ENGLISH);
  Segment a = Words("ABC Def");
  EXPECT_EQ(LowercasedTokens(**never, training, &a), unchanged);
  Segment b = Words("ABC Def");
  EXPECT_EQ(LowercasedTokens(**never, Inference(i18n::languages::ENGLISH), &b), lowered);
  // The former name of inference_mode counts too.
  ExtendedPreprocOptions applied(i18n::languages::ENGLISH);
  // inference_mode stays false and the proportion is 0, so the tokens come out lower-cased only if
  // this flag is honoured by itself.
  applied.apply_operation = true;
  Segment c = Words("ABC Def");
  EXPECT_EQ(LowercasedTokens(**never, applied, &c), lowered);

  Segment d = Words("ABC Def");
  EXPECT_EQ(LowercasedTokens(**skip, Inference(i18n::languages::ENGLISH), &d), unchanged);
  Segment e = Words("ABC Def");
  // The skip flag concerns inference alone; in training the default proportion still applies.
  EXPECT_EQ(LowercasedTokens(**skip, training, &e), lowered);

  // One listed language makes one converter. German then has none, and its text passes unchanged
  // with an OK status.
  EXPECT_EQ((*english)->NumConverters(), 1);
  Segment f = Words("ABC Def");
  EXPECT_EQ(LowercasedTokens(**english, Inference(i18n::languages::GERMAN), &f), unchanged);
  // A language value outside the table passes through.
  Segment g = Words("ABC Def");
  EXPECT_EQ(LowercasedTokens(**english, Inference(static_cast<i18n::languages::Language>(500)), &g),
            unchanged);
}

TEST_F(LowercaserTest, OptionErrors) {
  // Each pair is an option text and a part of the message it must produce. In the last one a valid
  // code before the unknown name does not save the list.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"foo=1", "Unknown option \"foo\""},
      {"proportion_train=half", "Could not parse float value 'half'"},
      {"skip_in_inference=maybe", "Could not parse boolean value 'maybe'"},
      {"activate_languages=en,klingonese", "Unknown language 'klingonese'"},
  };
  for (const auto& [options, message] : cases) {
    absl::StatusOr<PreprocLowercaser*> lc = Create("PreprocLowercaser/lc:" + options);
    ASSERT_FALSE(lc.ok()) << options;
    EXPECT_EQ(lc.status().code(), absl::StatusCode::kInvalidArgument) << options;
    EXPECT_THAT(std::string(lc.status().message()), HasSubstr(message)) << options;
  }
}

// The input takes 2 + 2 + 1 = 5 bytes and the result 3 + 3 + 1 = 7, so a conversion that stopped
// at the input's length would lose the end of the text.
TEST(LowerCaseConverterTest, GrowingTextIsConvertedWhole) {
  // U+0130 (2 bytes) lower-cases to i + U+0307 (3 bytes) outside Turkish.
  const PreprocLowercaser::LowerCaseConverter english(i18n::languages::ENGLISH);
  const std::string capital_dotted_i = "\u0130";
  const std::string text = capital_dotted_i + capital_dotted_i + "X";
  absl::StatusOr<std::string> lower = english.ToLower(text);
  ASSERT_TRUE(lower.ok());
  EXPECT_EQ(*lower, "i\u0307i\u0307x");
  absl::StatusOr<std::string> empty = english.ToLower("");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, "");
}

}  // namespace lowercaser_test
}  // namespace nlp
