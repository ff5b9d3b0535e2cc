/*
 * Checks the target-language token component, built from spec strings by the factory. Each test
 * puts a code in the options map of the call, runs Tokenize over views of local segments and reads
 * the segments back. Between them the tests cover where the token goes, how the code is mapped,
 * what a missing code does with and without strict, the training gate and the option errors.
 */
#include "nlp/preproc/normalization/preproc_add_trg_lang_token.h"

#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/preproc/language_names/language_names.h"
#include "nlp/preproc/pipeline/preproc_component_factory.h"
#include "nlp/preproc/segments/preproc_utilities.h"

namespace nlp {
namespace trg_lang_token_test {

using ::testing::HasSubstr;

class AddTrgLangTokenTest : public ::testing::Test {
 protected:
  // Returns nullptr after a recorded failure, so each test asserts on its pointers before using
  // them.
  PreprocComponent* Create(absl::string_view spec) {
    absl::StatusOr<PreprocComponent*> created = factory_.CreateComponentWithStatus(spec);
    EXPECT_TRUE(created.ok()) << spec << ": " << created.status();
    return created.ok() ? *created : nullptr;
  }

  PreprocComponentFactory factory_;
};

TEST_F(AddTrgLangTokenTest, TokenGoesToTheFirstNonEmptySegment) {
  PreprocComponent* mapped = Create("PreprocAddTrgLangToken/t");
  PreprocComponent* verbatim =
      Create("PreprocAddTrgLangToken/v:enforce_backward_compatible_language_code=false");
  ASSERT_TRUE(mapped != nullptr && verbatim != nullptr);
  EXPECT_EQ(mapped->GetMode(), PREPROC_TOKENIZE);

  struct Case {
    const PreprocComponent* component;
    std::string code;
    std::string token;
  };
  // The expected token for the mapped "fil" is built with the same mapping function the component
  // calls, which checks that the mapping is applied. The last line of the test pins the mapping's
  // value to "tl". The verbatim component must leave "fil" as it is.
  const std::vector<Case> cases = {
      {mapped, "fr", "<2fr>"},
      {mapped, "fil", "<2" + GetBackwardsCompatibleLanguageCode("fil") + ">"},
      {verbatim, "fil", "<2fil>"},
  };
  for (const Case& c : cases) {
    // A segment without tokens comes first to show that it is passed over and stays empty.
    Segment empty;
    Segment first = PreprocUtilities::ConvertTextToSegment("hello world", false, true, " ");
    Segment second = PreprocUtilities::ConvertTextToSegment("again", false, true, " ");
    TokenizableSegment empty_view(&empty);
    TokenizableSegment first_view(&first);
    TokenizableSegment second_view(&second);
    ExtendedPreprocOptions options(i18n::languages::ENGLISH, "en");
    options.options[ExtendedPreprocOptions::k2xx] = c.code;
    ASSERT_TRUE(c.component->Tokenize(options, {&empty_view, &first_view, &second_view}).ok());
    EXPECT_EQ(empty.token_size(), 0);
    // Two words plus the inserted token make 3. The second segment keeps its single token, because
    // the insertion happens once per call.
    ASSERT_EQ(first.token_size(), 3);
    EXPECT_EQ(first.token(0).surface(), c.token);
    EXPECT_TRUE(PreprocUtilities::IsMetaToken(first.token(0)));
    EXPECT_EQ(second.token_size(), 1);
  }
  EXPECT_EQ(GetBackwardsCompatibleLanguageCode("fil"), "tl");
}

TEST_F(AddTrgLangTokenTest, MissingCodeAndGates) {
  // Both retired options are accepted at creation. trg_lang=fr supplies no code, so the lenient
  // call below returns OK and adds nothing.
  PreprocComponent* lenient = Create("PreprocAddTrgLangToken/l:trg_lang=fr:use_yy2xx=1");
  PreprocComponent* strict = Create("PreprocAddTrgLangToken/s:strict=true");
  PreprocComponent* training = Create("PreprocAddTrgLangToken/t:skip_in_training=true");
  ASSERT_TRUE(lenient != nullptr && strict != nullptr && training != nullptr);

  Segment segment = PreprocUtilities::ConvertTextToSegment("hello", false, true, " ");
  TokenizableSegment view(&segment);
  ExtendedPreprocOptions options(i18n::languages::ENGLISH, "en");
  EXPECT_TRUE(lenient->Tokenize(options, {&view}).ok());
  const absl::Status missing = strict->Tokenize(options, {&view});
  EXPECT_EQ(missing.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_THAT(std::string(missing.message()),
              HasSubstr("This component expects the 2xx key in ExtendedPreprocOptions."));
  // An empty code counts as a missing one, so strict fails here too.
  options.options[ExtendedPreprocOptions::k2xx] = "";
  EXPECT_FALSE(strict->Tokenize(options, {&view}).ok());
  // The lenient call and both strict calls have used this segment by now, and it still has its one
  // token, so a failed call leaves no partial change.
  EXPECT_EQ(segment.token_size(), 1);

  // With a valid code in place, the training gate is the only reason left for the token not to
  // appear. Setting inference_mode then lets the same component insert it.
  options.options[ExtendedPreprocOptions::k2xx] = "de";
  ASSERT_TRUE(training->Tokenize(options, {&view}).ok());
  EXPECT_EQ(segment.token_size(), 1);
  options.inference_mode = true;
  ASSERT_TRUE(training->Tokenize(options, {&view}).ok());
  ASSERT_EQ(segment.token_size(), 2);
  EXPECT_EQ(segment.token(0).surface(), "<2de>");
}

TEST_F(AddTrgLangTokenTest, OptionErrors) {
  // "2" is in the list because only 0 and 1 are accepted as numeric booleans. An unknown key is
  // reported by name, not by its value.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"strict=perhaps", "Could not parse boolean 'perhaps'"},
      {"skip_in_training=2", "Could not parse boolean '2'"},
      {"language=fr", "Unknown option \"language\""},
  };
  for (const auto& [options, message] : cases) {
    absl::StatusOr<PreprocComponent*> token =
        factory_.CreateComponentWithStatus("PreprocAddTrgLangToken/t:" + options);
    ASSERT_FALSE(token.ok()) << options;
    EXPECT_EQ(token.status().code(), absl::StatusCode::kInvalidArgument) << options;
    EXPECT_THAT(std::string(token.status().message()), HasSubstr(message)) << options;
  }
}

}  // namespace trg_lang_token_test
}  // namespace nlp
