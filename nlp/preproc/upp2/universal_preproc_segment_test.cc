/*
 * Runs the segmentation component through the factory in both modes and checks the pieces, their
 * fixed flags and what is left alone. The fixture builds one component with the character option
 * and one without; SegmentPieces feeds either of them a one-token list and renders the answer as a
 * string, where an empty string stands for no tokens. The last test makes its own components to
 * check options and warnings, and compares the registry's creators with the shared segmenter.
 */
#include "nlp/preproc/upp2/universal_preproc_segment.h"

#include <list>
#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/status/status.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "base/sync/singleton.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/preproc/upp2/universal_preproc_component_factory.h"
#include "testing/fixtures/log_capture.h"

namespace nlp {
namespace universal_preprocessor {
namespace upp_segment_test {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Pieces as "text" or "text*" when fixed, joined by '|'; "" when left alone.
std::string SegmentPieces(const UniversalPreprocComponent& component, const std::string& text) {
  const std::list<Token> tokens = {Token(text)};
  std::vector<Token> new_tokens;
  component.Tokenize(i18n::languages::UNKNOWN_LANGUAGE, tokens, tokens.begin(), &new_tokens);
  std::string out;
  for (const Token& token : new_tokens) {
    absl::StrAppend(&out, out.empty() ? "" : "|", token.text, token.is_fixed ? "*" : "");
    // Offsets are relative to the piece at this stage; SplitToken works out the real ones from the
    // replaced token.
    EXPECT_EQ(token.begin, 0);
    EXPECT_EQ(token.end, static_cast<int32_t>(token.text.size()));
  }
  return out;
}

class UniversalPreprocSegmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto chars = factory_.CreateComponentWithStatus(
        "UniversalPreprocSegment/chars:use_char_segmenter=true");
    ASSERT_TRUE(chars.ok()) << chars.status();
    // The factory gives out bare pointers, which the fixture uses but never deletes.
    chars_ = *chars;
    auto model = factory_.CreateComponentWithStatus("UniversalPreprocSegment/model");
    ASSERT_TRUE(model.ok()) << model.status();
    model_ = *model;
  }

  UniversalPreprocComponentFactory factory_;
  UniversalPreprocComponent* chars_ = nullptr;
  UniversalPreprocComponent* model_ = nullptr;
};

TEST_F(UniversalPreprocSegmentTest, CharacterMode) {
  EXPECT_EQ(SegmentPieces(*chars_, "2019漢"), "2019*|漢*");
  // Full-width digits are not ASCII digits, so no run forms and each stands alone.
  EXPECT_EQ(SegmentPieces(*chars_, "漢１２３"), "漢*|１*|２*|３*");
  EXPECT_EQ(SegmentPieces(*chars_, "ລາວ"), "ລ*|າ*|ວ*");
  // The cut is by code point, so a Thai vowel parts from its consonant.
  EXPECT_EQ(SegmentPieces(*chars_, "ภาษา"), "ภ*|า*|ษ*|า*");
  // Character mode keeps the private-use character as a piece: 3 + 3 + 3 bytes cover the token,
  // unlike in model mode below.
  EXPECT_EQ(SegmentPieces(*chars_, "漢\uE5E5字"), "漢*|\uE5E5*|字*");
  // Latin first, or no script at all: left alone.
  EXPECT_EQ(SegmentPieces(*chars_, "abc漢字"), "");
  EXPECT_EQ(SegmentPieces(*chars_, "123!"), "");
  EXPECT_EQ(SegmentPieces(*chars_, "Привет"), "");
}

TEST_F(UniversalPreprocSegmentTest, ModelMode) {
  // Where the model puts its cuts is left open: the pieces need only be fixed and join up to the
  // input again.
  for (const std::string text : {"漢字です", "2019漢", "ひらがなカタカナ", "한국어문장", "ภาษาไทย"}) {
    const std::string pieces = SegmentPieces(*model_, text);
    ASSERT_FALSE(pieces.empty()) << text;
    std::string joined;
    for (const absl::string_view piece : absl::StrSplit(pieces, '|')) {
      ASSERT_TRUE(absl::EndsWith(piece, "*")) << text;
      absl::StrAppend(&joined, piece.substr(0, piece.size() - 1));
    }
    EXPECT_EQ(joined, text);
  }
  // Lao is cut in character mode but has no place in model mode.
  EXPECT_EQ(SegmentPieces(*model_, "ລາວ"), "");
  EXPECT_EQ(SegmentPieces(*model_, "abc漢字"), "");
  EXPECT_EQ(SegmentPieces(*model_, "123!"), "");
  // The segmenter drops the break character: the cover is not exact.
  EXPECT_EQ(SegmentPieces(*model_, "漢\uE5E5字"), "");
  // Text the segmenter rejects gives no words and no tokens.
  for (const std::string text : {std::string("漢\0字", 7)}) {
    // The text has seven bytes, 3 + 1 + 3. Its length is spelled out because a plain literal would
    // end at the NUL.
    std::vector<Token> words;
    UniversalPreprocSegment::ProcessWithPomarSegmenter(text, &words);
    EXPECT_TRUE(words.empty());
    EXPECT_EQ(SegmentPieces(*model_, text), "");
  }
}

TEST_F(UniversalPreprocSegmentTest, OptionsAndRegistry) {
  // Set up before the component is made, since the warnings come from Initialize.
  LogCapture log;
  // A repeated key is not merged, so it is warned about twice.
  auto unknown = factory_.CreateComponentWithStatus("UniversalPreprocSegment/u:x=1:x=2");
  EXPECT_TRUE(unknown.ok());
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
              ElementsAre("unknown argument: \"x\" (1 bytes)",
                          "unknown argument: \"x\" (1 bytes)"));
  auto bad = factory_.CreateComponentWithStatus("UniversalPreprocSegment/b:use_char_segmenter=2");
  EXPECT_EQ(bad.status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_THAT(bad.status().message(), HasSubstr("use_char_segmenter"));

  for (const char* name :
       {"CHINESE_POMAR_SLIM", "JAPANESE_POMAR_SLIM", "KOREAN_POMAR_SLIM", "THAI_POMAR_SLIM"}) {
    auto creator = SegmenterInterfaceRegisterer::GetByName(name);
    ASSERT_TRUE(creator.ok()) << name;
    EXPECT_EQ((**creator)(), Singleton<POMARSlimSegmenter>::get()) << name;
  }
  // Old contents must go, as Segment replaces rather than appends.
  std::vector<std::string> segments = {"stale"};
  Singleton<POMARSlimSegmenter>::get()->Segment("漢字", &segments);
  EXPECT_FALSE(segments.empty());
  EXPECT_NE(segments.front(), "stale");
}

}  // namespace upp_segment_test
}  // namespace universal_preprocessor
}  // namespace nlp
