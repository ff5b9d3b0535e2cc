/*
 * Checks how the base post-processor spaces, maps and finishes tokens. Inputs have spaces between
 * tokens and tabs between units, and GetRawString rebuilds the text, so an expected string shows
 * which separators survived. Some tests take a string through PostProcessString, while others fill
 * a PreProcText and call one stage directly. Two small subclasses add a Unicode map and a
 * per-token finishing hook.
 */
#include "nlp/postproc/legacy/base_postprocessor.h"

#include <string>

#include "gtest/gtest.h"
#include "nlp/common/ascii_utf8_utils.h"

namespace {

using nlp::legacy_postproc::BasePostProcessor;
namespace languages = i18n::languages;

// Uses the processor's own language, an empty source sentence and both flags off. A failed status
// is recorded without stopping, so the caller still compares the text.
std::string BasePostProcessed(const BasePostProcessor& pp, const std::string& input) {
  PreProcText text;
  EXPECT_TRUE(pp.PostProcessString(pp.GetLanguage(), input, "", false, false, &text).ok());
  return text.GetRawString(" ", "\n");
}

// The apostrophe cases turn on pairing and language. In "the dogs ' toys" the lone mark joins the
// English word before it, but in "x ' word ' y" the two marks enclose a word; French input
// attaches the lone mark to the word after it instead.
TEST(BasePostProcessorTest, Spacing) {
  const struct {
    languages::Language language;
    const char* in;
    const char* out;
  } cases[] = {
      {languages::ENGLISH, "( word )", "(word)"},
      {languages::ENGLISH, "word , word", "word, word"},
      {languages::ENGLISH, "50 %", "50%"},
      {languages::SPANISH, "¿ Qué ?", "¿Qué?"},
      {languages::ENGLISH, "he said \" hello \" .", "he said \"hello\"."},
      {languages::ENGLISH, "\u201C a \u201D b", "\u201Ca\u201D b"},
      {languages::ENGLISH, "the dogs ' toys", "the dogs' toys"},
      {languages::ENGLISH, "x ' word ' y", "x 'word' y"},
      {languages::FRENCH, "the dogs ' toys", "the dogs 'toys"},  // not English: a quote
      {languages::AFRIKAANS, "' n boek", "'n boek"},
      {languages::ENGLISH, "1 / 2", "1/2"},
      {languages::ENGLISH, "\u0661 / \u06F2", "\u0661/\u06F2"},
      {languages::ENGLISH, "a / b", "a / b"},
      {languages::ENGLISH, "1 / b", "1 / b"},
      {languages::ENGLISH, "John 's", "John's"},
      {languages::ENGLISH, "the '90s", "the '90s"},
      {languages::ENGLISH, "the 'house' is", "the 'house' is"},
      {languages::ENGLISH, "the 'house'.", "the 'house'."},
      {languages::FRENCH, "l' homme", "l'homme"},
      {languages::ENGLISH, "well - known", "well-known"},
      {languages::ENGLISH, "a -- b", "a - b"},
      {languages::ENGLISH, ", a", ", a"},  // no separator starts a unit
      {languages::ENGLISH, "", ""},
  };
  for (const auto& c : cases) {
    BasePostProcessor pp(c.language);
    EXPECT_EQ(BasePostProcessed(pp, c.in), c.out) << c.in;
  }
}

// The tab starts a second unit but does not restart the count. In the first text quotes 1 and 2
// enclose "a", so quote 3 opens and joins "c". In the second, quote 1 opens at the end of its unit
// and quote 2 closes after "b".
TEST(BasePostProcessorTest, QuoteCountCarriesAcrossUnits) {
  BasePostProcessor pp(languages::ENGLISH);
  PreProcText text("\" a \" b\t\" c");
  ASSERT_TRUE(pp.PostProcess(languages::ENGLISH, "", false, false, &text).ok());
  // The third quote opens again: nothing after it.
  EXPECT_EQ(text.GetRawString(" ", "|"), "\"a\" b|\"c");
  PreProcText closing("a \"\tb \" c");
  ASSERT_TRUE(pp.PostProcess(languages::ENGLISH, "", false, false, &closing).ok());
  EXPECT_EQ(closing.GetRawString(" ", "|"), "a \"|b\" c");
}

// A map-holding subclass, as the script post-processors are.
class ChineseMappedPostProcessor : public BasePostProcessor {
 public:
  ChineseMappedPostProcessor() : BasePostProcessor(languages::CHINESE) {
    unicode_map_ = nlp::ASCIIUTF8Utils::ChineseAsciiToUTF8Map();
  }
};

// A mark is replaced only when it is the whole token: "," and the lone U+3001 both become U+FF0C,
// while "x,y" and "b" with U+3001 attached stay as they are.
TEST(BasePostProcessorTest, UnicodeMappingReplacesWholeTokensByNormalisedKey) {
  ChineseMappedPostProcessor pp;
  PreProcText text("a , b\u3001 \u3001 x,y");
  pp.ApplyUnicodeMapping(&text);
  // The token text and the raw text are checked separately because the mapping has to update both.
  EXPECT_EQ(text.GetString(" ", "|"), "a \uFF0C b\u3001 \uFF0C x,y");
  EXPECT_EQ(text.GetRawString(" ", "|"), "a \uFF0C b\u3001 \uFF0C x,y");
  // Without a map the text is left alone.
  BasePostProcessor plain(languages::CHINESE);
  PreProcText same("a ,");
  plain.ApplyUnicodeMapping(&same);
  EXPECT_EQ(same.GetString(" ", "|"), "a ,");
}

class StoppingPostProcessor : public BasePostProcessor {
 public:
  StoppingPostProcessor() : BasePostProcessor(languages::ENGLISH) {}
  // Returning false leaves the token untouched and ends the walk; other tokens get angle brackets
  // in their raw text, which shows how far the walk came.
  bool FinishPostProcessing(Token* token) const override {
    if (token->text == "stop") return false;
    token->SetRawString("<" + token->raw_text + ">");
    return true;
  }
};

// "a" is wrapped, "stop" ends the walk, and "b" is therefore never reached, yet the status stays
// OK.
TEST(BasePostProcessorTest, FinishStopsAtFirstFailureButPostProcessIsOk) {
  StoppingPostProcessor pp;
  PreProcText text;
  EXPECT_TRUE(pp.PostProcessString(languages::ENGLISH, "a stop b", "", false, false, &text).ok());
  EXPECT_EQ(text.GetRawString(" ", "|"), "<a> stop b");
}

TEST(BasePostProcessorTest, IsDigitsAndApostrophes) {
  EXPECT_TRUE(nlp::legacy_postproc::IsDigits("0123"));
  // Arabic-Indic and extended Arabic-Indic digits count, but the Devanagari digit below does not,
  // and neither does an empty string.
  EXPECT_TRUE(nlp::legacy_postproc::IsDigits("\u0663\u06F5"));
  EXPECT_FALSE(nlp::legacy_postproc::IsDigits(""));
  EXPECT_FALSE(nlp::legacy_postproc::IsDigits("\u0969"));
  EXPECT_FALSE(nlp::legacy_postproc::IsDigits("1a"));
  PreProcText text("' a ' '");
  EXPECT_TRUE(BasePostProcessor::OddNumberApostrophes(text.GetUnit(0)));
  // The apostrophe in "'b" is part of a longer token and is not counted, which leaves two, an even
  // number.
  PreProcText even("' a 'b '");
  EXPECT_FALSE(BasePostProcessor::OddNumberApostrophes(even.GetUnit(0)));
}

}  // namespace
