#include "nlp/preproc/tokenization/preproc_universal_preprocessing.h"

#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/preproc/pipeline/preproc_component_factory.h"
#include "nlp/preproc/segments/preproc_utilities.h"
#include "nlp/preproc/upp2/universal_preprocessor2.h"

namespace nlp {
namespace universal_preprocessing_test {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using UppToken = universal_preprocessor::Token;

constexpr char kUppTestTodo[] = "left:finalpunct:right:punctseq";

// "text@begin-end" for each token.
std::vector<std::string> UppTokenTexts(const std::vector<UppToken>& tokens) {
  std::vector<std::string> out;
  for (const UppToken& token : tokens) {
    out.push_back(absl::StrCat(token.text, "@", token.begin, "-", token.end));
  }
  return out;
}

// The raw texts of the segment's tokens, meta and context tokens as
// "M:" or "C:" + surface.
std::vector<std::string> UppSegmentTokens(const Segment& segment) {
  std::vector<std::string> out;
  for (const Token& token : segment.token()) {
    if (PreprocUtilities::IsMetaToken(token)) {
      out.push_back(absl::StrCat("M:", token.surface()));
    } else if (PreprocUtilities::IsContextToken(token)) {
      out.push_back(absl::StrCat("C:", token.surface()));
    } else {
      out.push_back(token.raw());
    }
  }
  return out;
}

Segment UppTextSegment(absl::string_view text) {
  return PreprocUtilities::ConvertTextToSegment(text, false, false, " ");
}

class PreprocUniversalPreprocessingTest : public ::testing::Test {
 protected:
  PreprocUniversalPreprocessingTest() {
    EXPECT_TRUE(upp_.Initialize(absl::StrCat("upp_todo=\"", kUppTestTodo, "\"")).ok());
  }

  absl::Status Run(const PreprocUniversalPreprocessing& upp, Segment* segment) {
    TokenizableSegment view(segment);
    return upp.Tokenize(options_, {&view});
  }
  absl::Status Run(Segment* segment) { return Run(upp_, segment); }

  PreprocUniversalPreprocessing upp_;
  ExtendedPreprocOptions options_{i18n::languages::ENGLISH, "en"};
};

TEST(PreprocUniversalPreprocessingInitTest, Options) {
  PreprocUniversalPreprocessing upp;
  ASSERT_TRUE(upp.Initialize("").ok());
  EXPECT_EQ(upp.todo(), universal_preprocessor::UniversalPreprocessor2::GetDefaultTodo());
  EXPECT_EQ(upp.GetMode(), PREPROC_TOKENIZE);

  // The offline todo wins over upp_todo whatever their order.
  for (const char* options : {"use_offline_settings=true:upp_todo=left",
                              "upp_todo=left:use_offline_settings=true"}) {
    ASSERT_TRUE(upp.Initialize(options).ok()) << options;
    EXPECT_EQ(upp.todo(), PreprocUniversalPreprocessing::kOfflineTodo) << options;
  }
  ASSERT_TRUE(upp.Initialize("use_offline_settings=false:upp_todo=left").ok());
  EXPECT_EQ(upp.todo(), "left");
  ASSERT_TRUE(upp.Initialize("skip_pre_normalization=true:skip_post_normalization=1").ok());

  struct Case {
    const char* options;
    const char* message;
  };
  const Case cases[] = {
      {"foo=1", "Unknown option \"foo\""},
      {"use_offline_settings=maybe", "Could not parse bool 'maybe'"},
      {"skip_pre_normalization=", "Could not parse bool ''"},
      {"skip_post_normalization=2", "Could not parse bool '2'"},
      {"upp_todo=left:mode=annotate", "Unknown option \"mode\""},
  };
  for (const Case& c : cases) {
    const absl::Status status = upp.Initialize(c.options);
    EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument) << c.options;
    EXPECT_EQ(status.message(), c.message) << c.options;
  }
}

TEST_F(PreprocUniversalPreprocessingTest, TokenizesAndRecordsTheUserInput) {
  Segment segment = UppTextSegment("Hello,  world.");
  ASSERT_TRUE(Run(&segment).ok());
  EXPECT_THAT(UppSegmentTokens(segment), ElementsAre("Hello", ",", "world", "."));
  EXPECT_EQ(PreprocUtilities::GetRawText(segment), "Hello,  world.");
  EXPECT_THAT(PreprocUtilities::GetByteOffsets(segment.token(2)), ::testing::Pair(8, 13));
  EXPECT_TRUE(PreprocUtilities::IsUserInputConsistent(segment));
}

TEST_F(PreprocUniversalPreprocessingTest, DashesAndFullStops) {
  Segment segment = UppTextSegment("a - b \u301C c \u3002 d \u2010 e\u3002");
  ASSERT_TRUE(Run(&segment).ok());
  EXPECT_THAT(UppSegmentTokens(segment),
              ElementsAre("a", "--", "b", "--", "c", ".", "d", "--", "e", "."));
}

TEST_F(PreprocUniversalPreprocessingTest, HyphenatedWordsAndUrls) {
  Segment segment = UppTextSegment("well-known http://my-site.com/a-b");
  ASSERT_TRUE(Run(&segment).ok());
  EXPECT_THAT(UppSegmentTokens(segment),
              ElementsAre("well", "-", "known", "http://my-site.com/a-b"));
  EXPECT_THAT(PreprocUtilities::GetByteOffsets(segment.token(1)), ::testing::Pair(4, 5));
  EXPECT_THAT(PreprocUtilities::GetByteOffsets(segment.token(3)), ::testing::Pair(11, 33));
  EXPECT_TRUE(PreprocUtilities::IsUserInputConsistent(segment));
}

TEST_F(PreprocUniversalPreprocessingTest, TagsAreCutAtSpacesUnlessPostNormalizationIsSkipped) {
  Segment segment = UppTextSegment("x <a href=u> y");
  ASSERT_TRUE(Run(&segment).ok());
  EXPECT_THAT(UppSegmentTokens(segment), ElementsAre("x", "<a", "href=u>", "y"));
  EXPECT_THAT(PreprocUtilities::GetByteOffsets(segment.token(1)), ::testing::Pair(2, 4));
  EXPECT_THAT(PreprocUtilities::GetByteOffsets(segment.token(2)), ::testing::Pair(5, 12));

  PreprocUniversalPreprocessing skipping;
  ASSERT_TRUE(skipping
                  .Initialize(absl::StrCat("upp_todo=\"", kUppTestTodo,
                                           "\":skip_post_normalization=true"))
                  .ok());
  segment = UppTextSegment("x <a href=u> y");
  ASSERT_TRUE(Run(skipping, &segment).ok());
  EXPECT_THAT(UppSegmentTokens(segment), ElementsAre("x", "<a href=u>", "y"));
}

TEST_F(PreprocUniversalPreprocessingTest, MalformedUserInputAnnotation) {
  struct Case {
    int labels;
    int spans;
    bool data;
    const char* message;
  };
  const Case cases[] = {
      {2, 1, true, "USER_INPUT annotation must have exactly 1 label"},
      {0, 0, true, "USER_INPUT annotation must have exactly 1 label"},
      {1, 2, true, "USER_INPUT annotation label must have exactly 1 span"},
      {1, 1, false, "USER_INPUT annotation label span must have data"},
  };
  for (const Case& c : cases) {
    Segment segment = UppTextSegment("a b");
    SegmentAnnotation* annotation = segment.mutable_annotation(0);
    ASSERT_EQ(annotation->type(), SegmentAnnotation::USER_INPUT);
    annotation->clear_label();
    for (int l = 0; l < c.labels; ++l) {
      SegmentAnnotation::Label* label = annotation->add_label();
      for (int s = 0; s < c.spans; ++s) {
        SegmentAnnotation::Label::Span* span = label->add_span();
        span->set_begin(0);
        span->set_end(2);
        if (c.data) span->set_data("a b");
      }
    }
    const Segment before = segment;
    const absl::Status status = Run(&segment);
    EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument) << c.message;
    EXPECT_EQ(status.message(), c.message);
    EXPECT_EQ(segment.SerializeAsString(), before.SerializeAsString());
  }
}

TEST_F(PreprocUniversalPreprocessingTest, TokenizedInputIsNeitherReadNorWrittenAsUserInput) {
  options_.input_is_tokenized = true;
  Segment segment = PreprocUtilities::ConvertTextToSegment("Hello, world.", true, false, " ");
  ASSERT_EQ(PreprocUtilities::GetSegmentAnnotation(segment, SegmentAnnotation::USER_INPUT),
            nullptr);
  ASSERT_TRUE(Run(&segment).ok());
  EXPECT_THAT(UppSegmentTokens(segment), ElementsAre("Hello", ",", "world", "."));
  EXPECT_EQ(PreprocUtilities::GetSegmentAnnotation(segment, SegmentAnnotation::USER_INPUT),
            nullptr);

  // A user input that the rebuilt segment would drop is refused, not
  // silently kept.
  segment = UppTextSegment("Hello, world.");
  const absl::Status status = Run(&segment);
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_THAT(UppSegmentTokens(segment), ElementsAre("Hello,", "world."));
}

TEST_F(PreprocUniversalPreprocessingTest, TokenizedTextKeepsTheTokenCount) {
  Segment segment = UppTextSegment("(meta) Hello, (ctx) world.");
  TokenizableSegment view(&segment);
  view.AddTokenAnnotation(0, TokenAnnotation::META_TOKEN);
  view.AddTokenAnnotation(2, TokenAnnotation::CONTEXT_TOKEN);
  options_.options[ExtendedPreprocOptions::kApplyUpp2OnTokenizedText] = "true";
  ASSERT_TRUE(Run(&segment).ok());
  EXPECT_THAT(UppSegmentTokens(segment), ElementsAre("M:(meta)", "Hello ,", "C:(ctx)", "world ."));
}

TEST_F(PreprocUniversalPreprocessingTest, BadPerCallOptionFailsTheCallOnly) {
  Segment segment = UppTextSegment("Hello, world.");
  const Segment before = segment;
  options_.options[ExtendedPreprocOptions::kApplyUpp2OnTokenizedText] = "maybe";
  const absl::Status status = Run(&segment);
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(status.message(), "Could not parse 'maybe'");
  EXPECT_EQ(segment.SerializeAsString(), before.SerializeAsString());
  options_.options[ExtendedPreprocOptions::kApplyUpp2OnTokenizedText] = "false";
  EXPECT_TRUE(Run(&segment).ok());
}

TEST_F(PreprocUniversalPreprocessingTest, UnknownOperationFailsWhenRun) {
  PreprocUniversalPreprocessing charseg;
  ASSERT_TRUE(charseg.Initialize("upp_todo=\"char_segment:left\"").ok());
  Segment segment = UppTextSegment("Hello");
  const absl::Status status = Run(charseg, &segment);
  EXPECT_FALSE(status.ok());
  EXPECT_THAT(status.message(), HasSubstr("char_segment"));
}

TEST_F(PreprocUniversalPreprocessingTest, SplitMultiWords) {
  struct Case {
    std::string text;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"plain", {"plain@10-15"}},
      {"a b", {"a@10-11", "b@12-13"}},
      // Invisible separators and no-break spaces, each its own byte count.
      {"a\u200Bb\u00A0c", {"a@10-11", "b@14-15", "c@17-18"}},
      {"a\u2028\u3000b", {"a@10-11", "b@17-18"}},
      // Ethiopic: a single wordspace cuts, a pair stays (a full stop).
      {"\u1230\u1361\u1208", {"\u1230@10-13", "\u1208@16-19"}},
      {"\u1230\u1361\u1361", {"\u1230\u1361\u1361@10-19"}},
      {"\u1230\u1360\u1208\u1368", {"\u1230@10-13", "\u1208@16-19"}},
      // Characters not fit for interchange and ill-formed bytes cut too.
      {"a\x01" "b\xEF\xB7\x90" "c", {"a@10-11", "b@12-13", "c@16-17"}},
      {"a\xFF" "b\xE2\x82", {"a@10-11", "b@12-13"}},
      {" \u200B ", {}},
  };
  for (const Case& c : cases) {
    std::vector<UppToken> tokens = {UppToken(c.text, true, 10)};
    upp_.SplitMultiWords(options_, &tokens);
    EXPECT_EQ(UppTokenTexts(tokens), c.expected) << c.text;
  }
}

TEST_F(PreprocUniversalPreprocessingTest, NormalizeAfterUpp2DropsEmptiedWords) {
  std::vector<UppToken> tokens = {UppToken("\u3002", false, 0), UppToken("\u02C4", false, 3),
                                  UppToken("\u2026", false, 5), UppToken("\u3001", false, 8)};
  upp_.NormalizeAfterUPP2(options_, &tokens);
  EXPECT_THAT(UppTokenTexts(tokens), ElementsAre(".@0-3", "...@5-8", ",@8-11"));
}

// Sequences that come out of the engines untranslated -- words of joining
// scripts with their joiners, emoji joined into one, keycaps, emoji-style
// selectors -- reach them whole as one token each, surface and raw alike,
// wherever they stand in a sentence; the fold keeps the marks around a
// joiner as well.
TEST_F(PreprocUniversalPreprocessingTest, CopiedSequencesStayWholeTokens) {
  PreprocUniversalPreprocessing offline;
  ASSERT_TRUE(offline.Initialize("use_offline_settings=true").ok());
  const char* const sequences[] = {
      "\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645",
      "\u0DC1\u0DCA\u200D\u0DBB\u0DD3",
      "\u0915\u094D\u200D\u0937",
      "\U0001F9D1\U0001F3FD\u200D\U0001F4BB",
      "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466",
      "#\uFE0F\u20E3",
      "1\uFE0F\u20E3",
      "\u00A9\uFE0F",
  };
  for (const PreprocUniversalPreprocessing* upp : {&upp_, &offline}) {
    for (const char* sequence : sequences) {
      for (const std::string& text :
           {absl::StrCat("The house ", sequence, " is small."), absl::StrCat(sequence, ","),
            absl::StrCat("(", sequence, ")")}) {
        SCOPED_TRACE(text);
        Segment segment = UppTextSegment(text);
        ASSERT_TRUE(Run(*upp, &segment).ok());
        int whole = 0;
        for (const Token& token : segment.token()) {
          if (token.raw() == sequence && token.surface() == sequence) ++whole;
        }
        EXPECT_EQ(whole, 1) << testing::PrintToString(UppSegmentTokens(segment));
      }
    }
  }
  std::vector<UppToken> tokens = {UppToken("\u0645\u064E\u200C\u0647\u0650", false, 0)};
  upp_.NormalizeAfterUPP2(options_, &tokens);
  EXPECT_THAT(UppTokenTexts(tokens), ElementsAre("\u0645\u064E\u200C\u0647\u0650@0-11"));
}

// The word fold keeps every combining mark, on a letter no precomposed form
// holds, stacked, or with no base at all: nothing a token was written with
// is lost, a word with marks stays one token, and marks alone are a token
// of their own rather than an emptied one that goes.
TEST_F(PreprocUniversalPreprocessingTest, WordsKeepTheirCombiningMarks) {
  PreprocUniversalPreprocessing offline;
  ASSERT_TRUE(offline.Initialize("use_offline_settings=true").ok());
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += "\u0301";
  const struct {
    std::string text;
    std::string word;  // a token the text must hold whole
  } cases[] = {
      {"Ad\u00E9b\u00E1y\u1ECD\u0300 is small.", "Ad\u00E9b\u00E1y\u1ECD\u0300"},
      {"\u1ECC\u0300y\u1ECD\u0301 is big.", "\u1ECC\u0300y\u1ECD\u0301"},
      {"The g\u0303 house", "g\u0303"},
      {"The ho\u0301use", "ho\u0301use"},  // decomposed, a precomposed form exists
      {"The \u00E1 house", "\u00E1"},
      {"a\u0323\u0300\u0301\u0302 b", "a\u0323\u0300\u0301\u0302"},
      {"\u0645\u064E\u0646 \u0647\u0648", "\u0645\u064E\u0646"},
      {"The house is small. " + twenty, twenty},
      {twenty, twenty},
      {"\u0301", "\u0301"},
      {"a \u0301\u0300 b", "\u0301\u0300"},
      {"\u0301\u0300The house", ""},
      {"The house" + twenty + ".", ""},
  };
  for (const PreprocUniversalPreprocessing* upp : {&upp_, &offline}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.text);
      Segment segment = UppTextSegment(c.text);
      ASSERT_TRUE(Run(*upp, &segment).ok());
      std::string written;
      std::string tokens;
      for (char ch : c.text) {
        if (ch != ' ') written += ch;
      }
      bool whole = c.word.empty();
      for (const Token& token : segment.token()) {
        tokens += token.surface();
        whole = whole || (token.surface() == c.word && token.raw() == c.word);
      }
      EXPECT_EQ(tokens, written) << testing::PrintToString(UppSegmentTokens(segment));
      EXPECT_TRUE(whole) << testing::PrintToString(UppSegmentTokens(segment));
    }
  }
}

TEST_F(PreprocUniversalPreprocessingTest, NormalizeMultigraphs) {
  struct Case {
    const char* word;
    const char* expected;
  };
  const Case cases[] = {
      {"\u0EB3", "\u0ECD\u0EB2"},       {"\u0EDD", "\u0EAB\u0EA1"},
      {"\u1361\u1361", "\u1362"},       {"\u1361\u1361\u1361", "\u1362\u1361"},
      {"\u09F7", "."},                  {"\u0B94", "\u0B92\u0BD7"},
      {"\u0BCA", "\u0BC6\u0BBE"},       {"\u0BCB", "\u0BC7\u0BBE"},
      {"\u0BCC", "\u0BC6\u0BD7"},       {"\u0F08", "\u0F0B."},
      {"\u0F0D\u0F0E\u0F0F", "\u0F0B.\u0F0B.\u0F0B."},
      {"\u0F11", "\u0F0B."},            {"\u0F14", "\u0F0B,"},
      {"plain", "plain"},
  };
  for (const Case& c : cases) {
    std::string word = c.word;
    upp_.NormalizeMultigraphs(&word);
    EXPECT_EQ(word, c.expected) << c.word;
  }
}

TEST_F(PreprocUniversalPreprocessingTest, UrlAndTrailingSymbolTests) {
  EXPECT_TRUE(upp_.IsUrlOrEmail("http://my-site.com"));
  EXPECT_TRUE(upp_.IsUrlOrEmail("some-one@example.com"));
  EXPECT_FALSE(upp_.IsUrlOrEmail("http://my-site.com,"));
  EXPECT_FALSE(upp_.IsUrlOrEmail("well-known"));
  EXPECT_TRUE(upp_.EndsWithTrailingSymbol("a}"));
  EXPECT_FALSE(upp_.EndsWithTrailingSymbol("a-"));
  EXPECT_FALSE(upp_.EndsWithTrailingSymbol(""));
}

}  // namespace universal_preprocessing_test
}  // namespace nlp
