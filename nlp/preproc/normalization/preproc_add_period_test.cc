/*
 * Checks the add-period component through the factory, from spec string to changed segment. The
 * fixture builds a component from a spec, turns text into a Segment, wraps it in a view and calls
 * Tokenize or Annotate. The view writes through to the Segment it was built on, so assertions read
 * the Segment afterwards: its tokens, its HAS_PERIOD_TRICK annotation or its rearranged surface.
 * The cases cover the choice of period, the length limit, the place of insertion, the calls that
 * are skipped and the rejected options.
 */
#include "nlp/preproc/normalization/preproc_add_period.h"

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
namespace add_period_test {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// gtest builds a new fixture for each test, so components and counters start afresh and instance
// names such as "p" can be reused between tests.
class AddPeriodTest : public ::testing::Test {
 protected:
  // Uses EXPECT because gtest's fatal ASSERT macros need a function returning void. A failed
  // creation therefore comes back as nullptr, and callers must check it before use. The tests
  // don't delete the pointer and use it only while factory_ is alive.
  PreprocComponent* Create(absl::string_view spec) {
    absl::StatusOr<PreprocComponent*> created = factory_.CreateComponentWithStatus(spec);
    EXPECT_TRUE(created.ok()) << spec << ": " << created.status();
    return created.ok() ? *created : nullptr;
  }
  static Segment Words(absl::string_view text) {
    return PreprocUtilities::ConvertTextToSegment(text, false, true, " ");
  }
  static std::vector<std::string> Raws(const Segment& segment) {
    std::vector<std::string> out;
    for (const Token& token : segment.token()) out.push_back(token.raw());
    return out;
  }
  static bool HasPeriodTrick(const Segment& segment) {
    return PreprocUtilities::HasAnnotation(segment, SegmentAnnotation::HAS_PERIOD_TRICK);
  }
  // Runs the component's tokenize phase over one segment of `text`.
  Segment Tokenized(const PreprocComponent& component, absl::string_view text,
                    absl::string_view code) {
    // The view holds a pointer to the local segment, so the token added by Tokenize is in the
    // value returned. The language enum stays UNKNOWN_LANGUAGE, which means the period has to be
    // found from `code`. inference_mode is left at its default, and GatesOfTheCall relies on that
    // for its training case.
    Segment segment = Words(text);
    TokenizableSegment view(&segment);
    ExtendedPreprocOptions options(i18n::languages::UNKNOWN_LANGUAGE, code);
    EXPECT_TRUE(component.Tokenize(options, {&view}).ok());
    return segment;
  }

  PreprocComponentFactory factory_;
};

TEST_F(AddPeriodTest, TokenizeAddsThePeriodOfTheLanguage) {
  PreprocComponent* plain = Create("PreprocAddPeriod/p");
  PreprocComponent* wpm = Create("PreprocAddPeriod/w:use_wpm_tokens=true");
  ASSERT_TRUE(plain != nullptr && wpm != nullptr);
  struct Case {
    std::string code;
    std::string period;
  };
  // Codes with a script subtag ("zh-Hant", "mni-Mtei") stand beside plain ones. "am" expects the
  // same "." as "fr", and "hy" expects an ASCII colon.
  const std::vector<Case> cases = {
      {"hi", "\u0964"}, {"fr", "."},       {"am", "."},          {"hy", ":"},
      {"ja", "\u3002"}, {"zh-Hant", "\u3002"}, {"mni-Mtei", "\uABEB"}, {"ur", "\u06D4"},
  };
  for (const Case& c : cases) {
    const Segment segment = Tokenized(*plain, "two words", c.code);
    EXPECT_THAT(Raws(segment), ElementsAreArray({"two", "words", c.period.c_str()})) << c.code;
    EXPECT_EQ(segment.token(2).surface(), c.period);
    EXPECT_TRUE(HasPeriodTrick(segment)) << c.code;
    const Segment marked = Tokenized(*wpm, "two words", c.code);
    ASSERT_EQ(marked.token_size(), 3);
    EXPECT_EQ(marked.token(2).raw(), "\u2581" + c.period);
  }
  // Counters are keyed by instance name. Instance "p" added one period for each of the 8 codes, so
  // its count is 8; the 8 added by "w" are not in it.
  PreprocComponent::Counters counters;
  factory_.ExtractAndClearCounters(&counters);
  EXPECT_EQ(counters["p-num-added-artificial-period"], cases.size());
}

// Text of five words fails the default limit of 5 and text of four passes. With
// ignore_punct_sequences a run such as "why?!" still gets a period, while a single closing mark
// ("why?") or a lone "?" does not.
TEST_F(AddPeriodTest, LengthAndPunctuationTests) {
  PreprocComponent* period = Create("PreprocAddPeriod/p");
  PreprocComponent* sequences = Create("PreprocAddPeriod/s:ignore_punct_sequences=true");
  ASSERT_TRUE(period != nullptr && sequences != nullptr);
  struct Case {
    const PreprocComponent* component;
    std::string text;
    bool added;
  };
  const std::vector<Case> cases = {
      {period, "one two three four five", false},  // not shorter than 5
      {period, "one two three four", true},
      {period, "is it?", false},
      {period, "wait\u3002", false},  // any General_Category P
      {period, "why?!", false},
      {sequences, "why?!", true},
      {sequences, "why?", false},
      {sequences, "?", false},
  };
  for (const Case& c : cases) {
    const Segment segment = Tokenized(*c.component, c.text, "en");
    EXPECT_EQ(HasPeriodTrick(segment), c.added) << c.text;
    // The expected size comes from converting the same text again, so the check doesn't depend on
    // how the converter splits punctuation. "one two three four" goes from 4 tokens to 5, and "is
    // it?" keeps its count.
    EXPECT_EQ(segment.token_size(),
              PreprocUtilities::NumTokens(Words(c.text)) + (c.added ? 1 : 0))
        << c.text;
  }
}

TEST_F(AddPeriodTest, PeriodGoesAfterTheLastRealToken) {
  // The segment below has five tokens before the call, which would not be under the default limit
  // of 5 if each counted as a word. The limit of 10 keeps length out of this test.
  PreprocComponent* period = Create("PreprocAddPeriod/p:max_sent_len=10");
  ASSERT_NE(period, nullptr);
  Segment segment = Words("hello world </s>");
  TokenizableSegment view(&segment);
  view.AppendMetaToken("<2fr>");
  view.AddTokenText("  ");
  ExtendedPreprocOptions options(i18n::languages::ENGLISH, "en");
  ASSERT_TRUE(period->Tokenize(options, {&view}).ok());
  // "hello", "world", "</s>", "<2fr>" and the blank token make 5, and the period makes 6. It lands
  // at index 2 and pushes "</s>" to index 3.
  ASSERT_EQ(segment.token_size(), 6);
  EXPECT_EQ(segment.token(1).raw(), "world");
  EXPECT_EQ(segment.token(2).raw(), ".");
  EXPECT_EQ(segment.token(3).raw(), "</s>");

  // Nothing but meta tokens and "</s>": left alone.
  Segment only_meta = Words("</s>");
  TokenizableSegment meta_view(&only_meta);
  meta_view.AppendMetaToken("<2de>");
  ASSERT_TRUE(period->Tokenize(options, {&meta_view}).ok());
  // With no real token to follow, the call still returns OK, adds no token and sets no annotation.
  EXPECT_EQ(only_meta.token_size(), 2);
  EXPECT_FALSE(HasPeriodTrick(only_meta));
}

TEST_F(AddPeriodTest, AnnotateCountsWordsAndKeepsTokens) {
  // The mixed-case "AnnOTate" shows that the mode value is matched without regard to case.
  PreprocComponent* period = Create("PreprocAddPeriod/a:max_sent_len=4:mode=AnnOTate");
  ASSERT_NE(period, nullptr);
  EXPECT_EQ(period->GetMode(), PREPROC_ANNOTATE);
  ExtendedPreprocOptions options(i18n::languages::HINDI, "hi");

  // One token whose surface holds three words; doubled spaces add nothing.
  Segment three = Words("x");
  AnnotatableSegment three_view(&three);
  // The raw text stays "x", so a count of three can come only from the replaced surface. Three is
  // below the limit of 4, and the period is recorded after a space with the doubled space kept.
  three_view.ReplaceTokenSurface(0, "a  b c");
  ASSERT_TRUE(period->Annotate(options, {&three_view}).ok());
  EXPECT_EQ(three.token_size(), 1);
  EXPECT_TRUE(HasPeriodTrick(three));
  EXPECT_EQ(PreprocUtilities::GetRearrangedSurface(three.token(0)), "a  b c \u0964");

  Segment four = Words("x y");
  AnnotatableSegment four_view(&four);
  // The first token now counts as three words and "y" as one, which makes 4 and is not below the
  // limit. Counting tokens would give 2 and wrongly allow the period.
  four_view.ReplaceTokenSurface(0, "a b c");
  ASSERT_TRUE(period->Annotate(options, {&four_view}).ok());
  EXPECT_FALSE(HasPeriodTrick(four));
}

// Covers the conditions that turn the whole call into a successful no-op: training when
// skip_in_training is set under either of its names, and more than one segment when
// skip_for_multi_segments is set.
TEST_F(AddPeriodTest, GatesOfTheCall) {
  PreprocComponent* training = Create("PreprocAddPeriod/t:skip_in_training=true");
  PreprocComponent* renamed = Create("PreprocAddPeriod/r:skip_operation=1");
  PreprocComponent* single = Create("PreprocAddPeriod/m:skip_for_multi_segments=true");
  ASSERT_TRUE(training != nullptr && renamed != nullptr && single != nullptr);
  for (const PreprocComponent* component : {training, renamed}) {
    EXPECT_FALSE(HasPeriodTrick(Tokenized(*component, "a b", "en")));
    Segment segment = Words("a b");
    TokenizableSegment view(&segment);
    ExtendedPreprocOptions options(i18n::languages::ENGLISH, "en");
    // The same component and text now get a period, so the inference flag alone makes the
    // difference.
    options.inference_mode = true;
    ASSERT_TRUE(component->Tokenize(options, {&view}).ok());
    EXPECT_TRUE(HasPeriodTrick(segment));
  }

  Segment first = Words("a b");
  Segment second = Words("c");
  TokenizableSegment first_view(&first);
  TokenizableSegment second_view(&second);
  ExtendedPreprocOptions options(i18n::languages::ENGLISH, "en");
  // Each segment is short enough to qualify by itself, so it is the number of segments that holds
  // the period back. The empty list below must also return OK.
  ASSERT_TRUE(single->Tokenize(options, {&first_view, &second_view}).ok());
  EXPECT_FALSE(HasPeriodTrick(first) || HasPeriodTrick(second));
  EXPECT_TRUE(single->Tokenize(options, {}).ok());
}

// A bad option has to surface as the factory's InvalidArgument status, with the offending key or
// value in the message, instead of yielding a component with defaults.
TEST_F(AddPeriodTest, OptionErrors) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"max_sent_len=x", "Could not parse integer value 'x'"},
      {"use_wpm_tokens=sure", "Could not parse boolean value 'sure'"},
      {"mode=foo", "Unsupported mode: foo"},
      {"mode=split", "Unsupported mode: split"},
      {"full_stop=1", "Unknown option 'full_stop'"},
  };
  for (const auto& [options, message] : cases) {
    absl::StatusOr<PreprocComponent*> period =
        factory_.CreateComponentWithStatus("PreprocAddPeriod/p:" + options);
    ASSERT_FALSE(period.ok()) << options;
    EXPECT_EQ(period.status().code(), absl::StatusCode::kInvalidArgument) << options;
    EXPECT_THAT(std::string(period.status().message()), HasSubstr(message)) << options;
  }
}

}  // namespace add_period_test
}  // namespace nlp
