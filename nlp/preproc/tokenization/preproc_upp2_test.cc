#include "nlp/preproc/tokenization/preproc_upp2.h"

#include <list>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/preproc/pipeline/preproc_component_factory.h"
#include "nlp/preproc/segments/preproc_utilities.h"

namespace nlp {
namespace upp2_test {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A segment of the space-separated `raw` with its byte ranges and user
// input; the tokens at `meta` and `context` get those annotations.
Segment Upp2Segment(const std::string& raw, const std::vector<int>& meta,
                    const std::vector<int>& context) {
  Segment segment = PreprocUtilities::ConvertTextToSegment(raw, false, false, " ");
  TokenizableSegment view(&segment);
  for (int i : meta) view.AddTokenAnnotation(i, TokenAnnotation::META_TOKEN);
  for (int i : context) view.AddTokenAnnotation(i, TokenAnnotation::CONTEXT_TOKEN);
  return segment;
}

// "M:" + surface for meta tokens, "C:" + surface for context tokens, the raw
// text of the others.
std::vector<std::string> Upp2TokenView(const Segment& segment) {
  std::vector<std::string> out;
  for (const Token& token : segment.token()) {
    switch (GetTokenType(token)) {
      case TOKEN_TYPE_META:
        out.push_back(absl::StrCat("M:", token.surface()));
        break;
      case TOKEN_TYPE_CONTEXT:
        out.push_back(absl::StrCat("C:", token.surface()));
        break;
      case TOKEN_TYPE_WORD:
        out.push_back(token.raw());
        break;
    }
  }
  return out;
}

std::string Upp2SpanText(const Span& span) {
  return absl::StrCat(span.type, " [", span.begin, ",", span.end, ") tokens [", span.token_begin,
                      ",", span.token_end, ")");
}

std::vector<std::string> Upp2SpanTexts(const Segment& segment) {
  std::vector<std::string> out;
  for (const Span& span : GetSpans(segment)) out.push_back(Upp2SpanText(span));
  return out;
}

constexpr char kUpp2TestSpec[] = "PreprocUpp2/upp2_test:upp_todo=\"left:finalpunct:right:punctseq\"";

class PreprocUpp2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    auto created = factory_.CreateComponentWithStatus(kUpp2TestSpec);
    ASSERT_TRUE(created.ok()) << created.status();
    upp2_ = *created;
  }

  absl::Status Run(Segment* segment, const ExtendedPreprocOptions& options) {
    TokenizableSegment view(segment);
    return upp2_->Tokenize(options, {&view});
  }

  PreprocComponentFactory factory_;
  PreprocComponent* upp2_ = nullptr;
  ExtendedPreprocOptions options_{i18n::languages::ENGLISH, "en"};
};

TEST(PreprocUpp2InitializeTest, OptionsAndTheirErrors) {
  PreprocUpp2 upp2;
  ASSERT_TRUE(upp2.Initialize("").ok());
  EXPECT_EQ(upp2.todo(), PreprocUpp2::kDefaultTodo);
  EXPECT_TRUE(upp2.split_hyphenated_words());
  EXPECT_EQ(upp2.GetMode(), PREPROC_TOKENIZE);

  ASSERT_TRUE(upp2.Initialize("upp_todo=\"left:right\":split_hyphenated_words=false").ok());
  EXPECT_EQ(upp2.todo(), "left:right");
  EXPECT_FALSE(upp2.split_hyphenated_words());
  // A second Initialize starts from the defaults.
  ASSERT_TRUE(upp2.Initialize("").ok());
  EXPECT_EQ(upp2.todo(), PreprocUpp2::kDefaultTodo);
  EXPECT_TRUE(upp2.split_hyphenated_words());

  struct Case {
    const char* options;
    const char* message;
  };
  const Case cases[] = {
      {"split_hyphenated_words=maybe", "Invalid bool value \"maybe\""},
      {"foo=1", "Unknown option \"foo\""},
      {"upp_todo=left:bar", "Unknown option \"bar\""},
  };
  for (const Case& c : cases) {
    const absl::Status status = upp2.Initialize(c.options);
    EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument) << c.options;
    EXPECT_EQ(status.message(), c.message) << c.options;
  }
}

TEST(PreprocUpp2SpansTest, TokenTypes) {
  const Segment segment = Upp2Segment("a b c", {1}, {2});
  EXPECT_EQ(GetTokenType(segment.token(0)), TOKEN_TYPE_WORD);
  EXPECT_EQ(GetTokenType(segment.token(1)), TOKEN_TYPE_META);
  EXPECT_EQ(GetTokenType(segment.token(2)), TOKEN_TYPE_CONTEXT);
  // Meta wins over context.
  const Segment both = Upp2Segment("a", {0}, {0});
  EXPECT_EQ(GetTokenType(both.token(0)), TOKEN_TYPE_META);
}

TEST(PreprocUpp2SpansTest, SpansInTokenOrder) {
  // Raw "<m> hello, world. ctx!" : <m> [0,3), hello, [4,10), world. [11,17),
  // ctx! [18,22).
  EXPECT_THAT(Upp2SpanTexts(Upp2Segment("<m> hello, world. ctx!", {0}, {3})),
              ElementsAre("2 [0,3) tokens [0,1)", "0 [3,18) tokens [1,3)",
                          "1 [18,22) tokens [3,4)"));
  // Text after a context token starts at its end, so its text is not read
  // twice; the trailing text span runs to the raw text's end.
  EXPECT_THAT(Upp2SpanTexts(Upp2Segment("ctx a b", {}, {0})),
              ElementsAre("1 [0,3) tokens [0,1)", "0 [3,7) tokens [1,3)"));
  // Words only: one text span over the whole raw text.
  EXPECT_THAT(Upp2SpanTexts(Upp2Segment("a b", {}, {})), ElementsAre("0 [0,3) tokens [0,2)"));
  // Two special tokens in a row: no text span between them.
  EXPECT_THAT(Upp2SpanTexts(Upp2Segment("<m> <n> a", {0, 1}, {})),
              ElementsAre("2 [0,3) tokens [0,1)", "2 [4,7) tokens [1,2)",
                          "0 [7,9) tokens [2,3)"));
  // Text after the last special token without a word token is not a span.
  EXPECT_THAT(Upp2SpanTexts(Upp2Segment("a <m>", {1}, {})),
              ElementsAre("0 [0,2) tokens [0,1)", "2 [2,5) tokens [1,2)"));
  EXPECT_THAT(GetSpans(Segment()), IsEmpty());
}

TEST(PreprocUpp2SpansTest, EthiopicSeparatorsBecomeThreeSpaces) {
  EXPECT_EQ(ReplaceEthiopicChars("\u1230\u1361\u1208\u1361\u1361\u1218\u1360\u1368x"),
            "\u1230   \u1208      \u1218      x");
  EXPECT_EQ(ReplaceEthiopicChars("\u1362 plain"), "\u1362 plain");
}

TEST_F(PreprocUpp2Test, RebuildsMetaWordsAndContextInOrder) {
  // The meta token's surface would be split by the todo if it were text.
  Segment segment = Upp2Segment("(meta). hello, world. (ctx)!", {0}, {3});
  ASSERT_TRUE(Run(&segment, options_).ok());
  EXPECT_THAT(Upp2TokenView(segment),
              ElementsAre("M:(meta).", "hello", ",", "world", ".", "C:(", "C:ctx", "C:)", "C:!"));
  EXPECT_EQ(PreprocUtilities::GetRawText(segment), "(meta). hello, world. (ctx)!");
  EXPECT_TRUE(PreprocUtilities::IsUserInputConsistent(segment));
}

TEST_F(PreprocUpp2Test, SegmentWithoutTokensKeepsItsUserInput) {
  Segment segment;
  TokenizableSegment view(&segment);
  ASSERT_TRUE(view.SetUserInputAnnotation("  ").ok());
  ASSERT_TRUE(Run(&segment, options_).ok());
  EXPECT_EQ(segment.token_size(), 0);
  EXPECT_EQ(PreprocUtilities::GetRawText(segment), "  ");
}

TEST_F(PreprocUpp2Test, EthiopicWordspacesSplitEveryTime) {
  Segment segment = Upp2Segment("\u1230\u1361\u1208\u1361\u1361\u1218", {}, {});
  ASSERT_TRUE(Run(&segment, options_).ok());
  EXPECT_THAT(Upp2TokenView(segment), ElementsAre("\u1230", "\u1208", "\u1218"));
}

TEST_F(PreprocUpp2Test, TokenizedTextIsRetokenizedInPlace) {
  Segment segment = Upp2Segment("(meta). hello, (ctx)!", {0}, {2});
  options_.options[ExtendedPreprocOptions::kApplyUpp2OnTokenizedText] = "true";
  ASSERT_TRUE(Run(&segment, options_).ok());
  EXPECT_THAT(Upp2TokenView(segment), ElementsAre("M:(meta).", "hello ,", "C:( ctx ) !"));
}

TEST_F(PreprocUpp2Test, BadPerCallOptionFailsTheCallOnly) {
  Segment segment = Upp2Segment("hello, world", {}, {});
  const Segment before = segment;
  options_.options[ExtendedPreprocOptions::kApplyUpp2OnTokenizedText] = "maybe";
  const absl::Status status = Run(&segment, options_);
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(status.message(), "Could not parse 'maybe'");
  EXPECT_EQ(segment.SerializeAsString(), before.SerializeAsString());
  // An empty value reads as false.
  options_.options[ExtendedPreprocOptions::kApplyUpp2OnTokenizedText] = "";
  ASSERT_TRUE(Run(&segment, options_).ok());
  EXPECT_THAT(Upp2TokenView(segment), ElementsAre("hello", ",", "world"));
}

TEST_F(PreprocUpp2Test, EngineFailureIsReturned) {
  // The default todo ends in an operation the engine does not have.
  auto created = factory_.CreateComponentWithStatus("PreprocUpp2/upp2_default");
  ASSERT_TRUE(created.ok()) << created.status();
  Segment segment = Upp2Segment("hello", {}, {});
  TokenizableSegment view(&segment);
  const absl::Status status = (*created)->Tokenize(options_, {&view});
  EXPECT_FALSE(status.ok());
  EXPECT_THAT(status.message(), HasSubstr("segment"));
  EXPECT_THAT(Upp2TokenView(segment), ElementsAre("hello"));
}

TEST_F(PreprocUpp2Test, SpanOutsideTheRawTextIsAnError) {
  // A meta token whose byte range runs past the raw text.
  Segment segment = Upp2Segment("a <m>", {1}, {});
  TokenAnnotation* bytes =
      TokenizableSegment(&segment).AddTokenAnnotation(1, TokenAnnotation::BEGIN_AND_END_BYTES);
  bytes->mutable_label(0)->set_value(50);
  bytes->mutable_label(1)->set_value(60);
  const absl::Status status = Run(&segment, options_);
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_THAT(status.message(), HasSubstr("outside the segment's raw text"));
}

}  // namespace upp2_test
}  // namespace nlp
