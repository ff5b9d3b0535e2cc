/*
 * Checks the script post-processors in two ways: whole strings go through PostProcessString, while
 * Finish, GetWhitelist and NormalizeApostrophesToOkinas are also called directly. The direct calls
 * isolate one rule from the rest of the pipeline, which changes spacing too.
 */
#include "nlp/postproc/legacy/script_postprocessors.h"

#include <string>

#include "gtest/gtest.h"

namespace {

namespace languages = i18n::languages;
using nlp::legacy_postproc::PolynesianPostProcessor;

template <typename PP>
std::string ScriptPostProcessed(languages::Language language, const std::string& input) {
  PP pp(language);
  PreProcText text;
  // A failed status is recorded but does not stop the test, so the caller's comparison still runs.
  EXPECT_TRUE(pp.PostProcessString(language, input, "", true, false, &text).ok());
  return text.GetRawString(" ", "\n");
}

TEST(ArabicPostProcessorTest, JoinMarkersAndPunctuation) {
  using nlp::legacy_postproc::ArabicPostProcessor;
  // The lone "@" in the third row is text, so the spaces on both sides stay. Where a space
  // precedes a punctuation mark, it disappears as the mark is replaced.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"و@ كتاب", "وكتاب"},
      {"كتاب @ها", "كتابها"},
      {"كتاب @ قلم", "كتاب @ قلم"},
      {"نعم ,", "نعم\u060C"},
      {"50%", "50\u066A"},
      {"لماذا ?", "لماذا\u061F"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ScriptPostProcessed<ArabicPostProcessor>(languages::ARABIC, c.in), c.out) << c.in;
  }
}

TEST(DandaPostProcessorTest, FullStop) {
  using nlp::legacy_postproc::DandaPostProcessor;
  EXPECT_EQ(ScriptPostProcessed<DandaPostProcessor>(languages::HINDI, "नमस्ते ."),
            "नमस्ते\u0964");
  // A double danda, U+0965, also comes out as the single one, U+0964.
  EXPECT_EQ(ScriptPostProcessed<DandaPostProcessor>(languages::HINDI, "नमस्ते \u0965"),
            "नमस्ते\u0964");
  EXPECT_EQ(ScriptPostProcessed<DandaPostProcessor>(languages::MARATHI, "नमस्ते ."), "नमस्ते.");
}

TEST(KazakhPostProcessorTest, GuillemetsCountPerUnit) {
  nlp::legacy_postproc::KazakhPostProcessor pp(languages::KAZAKH);
  // The tab starts a second unit. The first holds quotes at tokens 0, 2 and 3, which open, close
  // and open; the second begins again with an opening one.
  PreProcText text("\" a \" \"\t\" b");
  pp.Finish(&text);
  EXPECT_EQ(text.GetUnit(0)->GetToken(0)->text, "\u00AB");
  EXPECT_EQ(text.GetUnit(0)->GetToken(2)->raw_text, "\u00BB");
  EXPECT_EQ(text.GetUnit(0)->GetToken(3)->text, "\u00AB");
  EXPECT_EQ(text.GetUnit(1)->GetToken(0)->text, "\u00AB");
}

TEST(PolynesianPostProcessorTest, WhitelistCounts) {
  // The sizes count distinct words, so a change to a word list needs a new number here.
  EXPECT_EQ(PolynesianPostProcessor(languages::HAWAIIAN).GetWhitelist().size(), 758u);
  EXPECT_EQ(PolynesianPostProcessor(languages::SAMOAN).GetWhitelist().size(), 12u);
  EXPECT_TRUE(PolynesianPostProcessor(languages::ENGLISH).GetWhitelist().empty());
}

TEST(PolynesianPostProcessorTest, Okinas) {
  // "'xyz" is never converted, as no vowel follows the apostrophe; "'aloha" is converted and then
  // reverted. "'ohana" shows that the answer depends on the language's own list.
  const struct {
    languages::Language language;
    const char* in;
    const char* out;
  } cases[] = {
      {languages::HAWAIIAN, "Hawai'i", "Hawaiʻi"},
      {languages::HAWAIIAN, "'ohana", "ʻohana"},
      {languages::HAWAIIAN, "'xyz", "'xyz"},
      {languages::HAWAIIAN, "'aloha", "'aloha"},
      {languages::HAWAIIAN, "'aloha'i", "'alohaʻi"},
      {languages::SAMOAN, "'ohana", "'ohana"},
      {languages::SAMOAN, "'ua", "ʻua"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PolynesianPostProcessor(c.language).NormalizeApostrophesToOkinas(c.in), c.out)
        << c.in;
  }
  // Runs the conversion through PostProcessString instead of calling it directly.
  EXPECT_EQ(ScriptPostProcessed<PolynesianPostProcessor>(languages::HAWAIIAN, "ka 'ohana"),
            "kaʻohana");
}

}  // namespace
