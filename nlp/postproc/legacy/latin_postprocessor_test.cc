/*
 * Feeds space-separated tokens through LatinPostProcessor and compares the printed raw text, then
 * checks TitleCase on a PreProcText directly. The end-to-end cases go through a helper that builds
 * a processor for the case's language, so language-bound rules can be compared side by side.
 * RemoveSuffixes is tested alone on hand-built units, because its effect on token flags does not
 * show in a printed string.
 */
#include "nlp/postproc/legacy/latin_postprocessor.h"

#include <string>

#include "gtest/gtest.h"

namespace {

using nlp::legacy_postproc::LatinPostProcessor;
using nlp::legacy_postproc::TitleCase;
namespace languages = i18n::languages;

// Uses EXPECT_TRUE, since the ASSERT macros need a function that returns void. After a failed
// status the text is still printed and compared, so one fault can report twice.
std::string LatinPostProcessed(languages::Language language, const std::string& input,
                               const std::string& source = "", bool partial = false) {
  LatinPostProcessor pp(language);
  PreProcText text;
  EXPECT_TRUE(pp.PostProcessString(language, input, source, partial, false, &text).ok());
  return text.GetRawString(" ", "\n");
}

TEST(LatinPostProcessorTest, EndToEnd) {
  const struct {
    languages::Language language;
    const char* in;
    const char* source;
    bool partial;
    const char* out;
  } cases[] = {
      {languages::ENGLISH, "I do n't know", "", false, "I don't know"},
      {languages::ENGLISH, "I n't", "", false, "I n't"},
      {languages::ENGLISH, "they ca n't and Wo N'T", "", false, "They can't and WoN'T"},
      {languages::FRENCH, "do n't", "", false, "Do n't"},  // English only
      {languages::ENGLISH, "this is it . and so ? yes", "", false, "This is it. And so? Yes"},
      {languages::ENGLISH, "this is it", "", true, "this is it"},
      {languages::ENGLISH, "this is it", "  (quoted source", false, "this is it"},
      {languages::ENGLISH, "this is it", "3 items", false, "This is it"},
      {languages::ENGLISH, "\" hello \" she said", "", false, "\"Hello\" she said"},
      {languages::ENGLISH, "by john #--# the story", "", false, "By john - The story"},
      {languages::ENGLISH, "by john #--# the story", "", true, "by john - the story"},
      {languages::TURKISH, "istanbul", "", false, "\u0130stanbul"},
      {languages::ROMANIAN, "\u015Fi \u0163ar\u0103 \u015E", "", true,
       "\u0219i \u021Bar\u0103 \u0218"},
      {languages::TURKISH, "\u015Fu", "", true, "\u015Fu"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LatinPostProcessed(c.language, c.in, c.source, c.partial), c.out) << c.in;
  }
}

// The token is rebuilt from its text "a b", not from its raw text "raw", and keeps just the part
// before the space. The token with empty text stays in the unit, so the count is still 2.
TEST(LatinPostProcessorTest, RemoveSuffixesRebuildsPlainTokens) {
  LatinPostProcessor pp(languages::ENGLISH);
  PreProcText text;
  TextUnit* unit = text.AppendNewUnit();
  unit->AppendToken("a b", "raw", false, true, true);
  unit->AppendToken("", "gone", false);
  text.AppendNewUnit("c");
  pp.RemoveSuffixes(&text);
  ASSERT_EQ(text.NUnits(), 2);
  ASSERT_EQ(text.GetUnit(0)->NTokens(), 2);
  const Token* t = text.GetUnit(0)->GetConstToken(0);
  EXPECT_EQ(t->raw_text, "a");
  EXPECT_TRUE(t->space_before);
  EXPECT_FALSE(t->no_space_after);
  EXPECT_FALSE(t->zero_width_space_before);
}

// A minor word is capitalised in first or last place: "a tale of" gives "A Tale Of", yet "of"
// inside "the lord of the rings" stays lower.
TEST(TitleCaseTest, CapitalisesAllButInnerMinorWords) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"the lord of the rings", "The Lord of the Rings"},
      {"a tale of", "A Tale Of"},
      {"war and peace , of", "War and Peace , Of"},
      {"\u00E9t\u00E9 in paris", "\u00C9t\u00E9 in Paris"},
      {"1984 and", "1984 And"},
  };
  TitleCase title_case;
  for (const auto& c : cases) {
    PreProcText text(c.in);
    EXPECT_TRUE(title_case.Process(&text));
    EXPECT_EQ(text.GetRawString(" ", "|"), c.out) << c.in;
    EXPECT_EQ(text.GetString(" ", "|"), c.in);  // only raw texts change
  }
  EXPECT_EQ(title_case.DetermineTokenClass("--"), 0);
  EXPECT_EQ(title_case.DetermineTokenClass("of"), 1);
  // The minor word lookup is case-sensitive, so "Of" counts as an ordinary word.
  EXPECT_EQ(title_case.DetermineTokenClass("Of"), 2);
  EXPECT_TRUE(TitleCase::IsUpperChar("A", 1));
  EXPECT_FALSE(TitleCase::IsUpperChar("a", 1));
  // The length must cover exactly one character; two capitals together are not an upper-case
  // character.
  EXPECT_FALSE(TitleCase::IsUpperChar("AB", 2));
}

}  // namespace
