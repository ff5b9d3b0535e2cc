/*
 * Runs the compound splitter from vocabulary data to the finished parts. The fixture tests share
 * one small German vocabulary and cover capitalisation, linking elements, whole texts and
 * languages without data. The later tests each build a vocabulary of their own, because they need
 * a special entry such as an exception, a frequent whole word or an affix. Together they pin down
 * what callers rely on: output vectors are replaced rather than appended to, and a true result
 * from Split can come with no parts. The last test feeds data that Create must refuse.
 */
#include "nlp/morphology/compound_splitting/compound_splitter.h"

#include <memory>
#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/translator_data/compound_vocabulary_writer.h"
#include "testing/fixtures/log_capture.h"

namespace nlp {
namespace {

using ::i18n::languages::ENGLISH;
using ::i18n::languages::GERMAN;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::tolva_testing::MakeCompoundVocabulary;

// Reports a failure and returns null, since a fatal assertion cannot be used in a function that
// returns a value.
std::unique_ptr<CompoundSplitter> SplitterOf(const CompoundVocabularies& vocabularies) {
  absl::StatusOr<std::unique_ptr<CompoundSplitter>> splitter =
      CompoundSplitter::Create(vocabularies);
  EXPECT_TRUE(splitter.ok()) << splitter.status();
  return splitter.ok() ? *std::move(splitter) : nullptr;
}

// haus 100, tür 50, arbeit 80, platz 60, lengths 3 and 20, linking "s".
class CompoundSplitterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This message is gone when SetUp returns while the splitter is used afterwards, so the
    // splitter must not refer back to it.
    CompoundVocabularies vocabularies;
    ASSERT_TRUE(vocabularies.ParseFromString(tolva_testing::GermanCompoundVocabulariesBytes()));
    splitter_ = SplitterOf(vocabularies);
  }

  // Drops the result of Split, so a word that is not split shows up only as an empty list.
  std::vector<std::string> PartsOf(const std::string& word) {
    std::vector<std::string> parts;
    splitter_->Split(word, GERMAN, &parts);
    return parts;
  }

  std::unique_ptr<CompoundSplitter> splitter_;
};

// The vocabulary is looked up regardless of case, and each part is then written in the style of
// the whole word. That is why "Haustür" gives "Tür" with a capital that the input does not have at
// that place.
TEST_F(CompoundSplitterTest, PartsTakeTheCapitalisationOfTheWord) {
  std::vector<std::string> parts;
  EXPECT_TRUE(splitter_->Split("Haustür", GERMAN, &parts));
  EXPECT_THAT(parts, ElementsAre("Haus", "Tür"));
  const struct {
    const char* word;
    std::vector<std::string> parts;
  } kCases[] = {
      {"haustür", {"haus", "tür"}},
      {"HAUSTÜR", {"HAUS", "TÜR"}},
      // Mixed case: the first letter decides.
      {"hausTür", {"haus", "tür"}},
      {"HausTür", {"Haus", "Tür"}},
  };
  for (const auto& c : kCases) EXPECT_EQ(PartsOf(c.word), c.parts) << c.word;
}

// "Arbeitsplatz" is read as arbeit + s + platz. The parts follow the word's capitalisation, while
// the normalized forms stay as the lowercase vocabulary words.
TEST_F(CompoundSplitterTest, LinkingElementsAreDroppedOrAttached) {
  std::vector<std::string> parts, normalized, joints;
  ASSERT_TRUE(splitter_->Split("Arbeitsplatz", GERMAN, CompoundSplitterOptions(), &parts,
                               &normalized, &joints));
  EXPECT_THAT(parts, ElementsAre("Arbeit", "Platz"));
  EXPECT_THAT(normalized, ElementsAre("arbeit", "platz"));
  EXPECT_THAT(joints, ElementsAre("s"));

  CompoundSplitterOptions attach;
  attach.attach_joint_morphemes = true;
  // With attaching on, the linking element goes to the part before it, giving "Arbeits" and not
  // "splatz". A caller that does not want the linking elements may pass null for them.
  ASSERT_TRUE(splitter_->Split("Arbeitsplatz", GERMAN, attach, &parts, &normalized, nullptr));
  EXPECT_THAT(parts, ElementsAre("Arbeits", "Platz"));

  // A middle part that is a word records an empty linking element.
  ASSERT_TRUE(splitter_->Split("haustürplatz", GERMAN, CompoundSplitterOptions(), &parts,
                               &normalized, &joints));
  EXPECT_THAT(parts, ElementsAre("haus", "tür", "platz"));
  // There is one entry for the one middle piece, not one for each of the two boundaries. The "s"
  // from the first call is gone, so the vector was replaced.
  EXPECT_THAT(joints, ElementsAre(""));
}

// Lines are separated by tabs and words by spaces. The result tells whether a word was split, not
// whether the text changed.
TEST_F(CompoundSplitterTest, SplitAndReplaceRewritesEveryLine) {
  std::string text = "Die Haustür";
  EXPECT_TRUE(splitter_->SplitAndReplace(GERMAN, &text));
  EXPECT_EQ(text, "Die Haus Tür");

  // Empty lines stay, runs of spaces shrink, also when nothing splits.
  text = " ein\t\tzwei  drei ";
  // Three lines come in, the middle one empty, and three come out. The outer spaces are gone and
  // the double space has shrunk, although the call returns false.
  EXPECT_FALSE(splitter_->SplitAndReplace(GERMAN, &text));
  EXPECT_EQ(text, "ein\t\tzwei drei");
  text = "Haustür\tArbeitsplatz x";
  EXPECT_TRUE(splitter_->SplitAndReplace(GERMAN, &text));
  EXPECT_EQ(text, "Haus Tür\tArbeit Platz x");

  // A language without vocabulary leaves the text alone.
  text = "Haustür  x";
  EXPECT_FALSE(splitter_->SplitAndReplace(ENGLISH, &text));
  EXPECT_EQ(text, "Haustür  x");
  EXPECT_TRUE(splitter_->SplitAndReplace("de", &text));
  EXPECT_EQ(text, "Haus Tür x");
}

// Each refusal has a different cause: too short, no way to cover the word, and no vocabulary for
// the language.
TEST_F(CompoundSplitterTest, WordsThatAreNotSplit) {
  std::vector<std::string> parts = {"old"};
  // Shorter than twice the minimal length.
  EXPECT_FALSE(splitter_->Split("Haus", GERMAN, &parts));
  EXPECT_THAT(parts, IsEmpty());
  // No segmentation.
  EXPECT_FALSE(splitter_->Split("Hausboot", GERMAN, &parts));
  EXPECT_FALSE(splitter_->Split("Haustür", ENGLISH, &parts));
  EXPECT_TRUE(splitter_->IsSupportedLanguage(GERMAN));
  EXPECT_FALSE(splitter_->IsSupportedLanguage(ENGLISH));
  EXPECT_TRUE(splitter_->IsSupportedLanguage("de"));
  EXPECT_NE(splitter_->GetScorer(GERMAN), nullptr);
  // A language without vocabulary has a null scorer, so callers must check before using it.
  EXPECT_EQ(splitter_->GetScorer(ENGLISH), nullptr);
}

// A code that names no language is answered with false and an error in the log. Split still clears
// its parts, while SplitAndReplace leaves the text as it was.
TEST_F(CompoundSplitterTest, LanguageCodesThatNameNoLanguageAreRefused) {
  std::vector<std::string> parts = {"old"};
  EXPECT_TRUE(splitter_->Split("Haustür", "de", &parts));
  EXPECT_THAT(parts, ElementsAre("Haus", "Tür"));
  // Capturing starts after the valid call. Three calls use the bad code, and the check asks only
  // that the message appears at least once.
  LogCapture log;
  EXPECT_FALSE(splitter_->Split("Haustür", "qqq-bad", &parts));
  EXPECT_THAT(parts, IsEmpty());
  std::string text = "Haustür";
  EXPECT_FALSE(splitter_->SplitAndReplace("qqq-bad", &text));
  EXPECT_EQ(text, "Haustür");
  EXPECT_FALSE(splitter_->IsSupportedLanguage("qqq-bad"));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              Contains("Could not get Language enum from code: qqq-bad"));
}

// Without the exception the word would split into haus + tür. The hash is made from the lowercase
// word and the query is in capitals, so exceptions have to match whatever the case.
TEST(CompoundSplitterDataTest, ExceptionWordsAreNeverSplit) {
  CompoundVocabularies vocabularies;
  CompoundVocabulary* german = vocabularies.add_vocabularies();
  *german = MakeCompoundVocabulary(GERMAN, {{"haus", 100}, {"tür", 50}}, 3, 20);
  // Only the low 32 bits count.
  german->add_exception_hashes(tolva_testing::CompoundExceptionHash("haustür") |
                               (uint64_t{0xABCD} << 32));
  std::unique_ptr<CompoundSplitter> splitter = SplitterOf(vocabularies);
  std::vector<std::string> parts;
  EXPECT_FALSE(splitter->Split("HAUSTÜR", GERMAN, &parts));
  EXPECT_THAT(parts, IsEmpty());
}

// With a word cost of c the whole word costs c - ln 1000, about c - 6.91, and the pair 2c - ln 100
// - ln 50, about 2c - 8.52. The whole word is therefore cheaper once c is above about 1.61.
TEST(CompoundSplitterDataTest, AWholeWordCheaperThanItsPartsIsKept) {
  CompoundVocabularies vocabularies;
  *vocabularies.add_vocabularies() =
      MakeCompoundVocabulary(GERMAN, {{"haus", 100}, {"tür", 50}, {"haustür", 1000}}, 3, 20);
  std::unique_ptr<CompoundSplitter> splitter = SplitterOf(vocabularies);
  std::vector<std::string> parts = {"old"};
  // True with no parts means the word was recognised as a whole. Callers must look at the parts
  // before treating the word as split.
  EXPECT_TRUE(splitter->Split("Haustür", GERMAN, &parts));
  EXPECT_THAT(parts, IsEmpty());
  std::string text = "Die  Haustür";
  // SplitAndReplace returns false for the same word, because nothing was split; the spaces still
  // shrink.
  EXPECT_FALSE(splitter->SplitAndReplace(GERMAN, &text));
  EXPECT_EQ(text, "Die Haustür");
}

// All counts are 10 and both readings have two parts, so their sums are equal. The last part
// "cdef" starts at letter index 2 and "def" at 3, and the earlier start wins. The minimal length
// is 1 so that the two-letter "ab" can be a part.
TEST(CompoundSplitterDataTest, TiesKeepTheEarliestLastPart) {
  // ab+cdef and abc+def cost the same.
  CompoundVocabularies vocabularies;
  *vocabularies.add_vocabularies() = MakeCompoundVocabulary(
      GERMAN, {{"abc", 10}, {"def", 10}, {"ab", 10}, {"cdef", 10}}, 1, 20);
  std::unique_ptr<CompoundSplitter> splitter = SplitterOf(vocabularies);
  std::vector<std::string> parts;
  ASSERT_TRUE(splitter->Split("abcdef", GERMAN, &parts));
  EXPECT_THAT(parts, ElementsAre("ab", "cdef"));
}

// Both "u" and "un" begin the word, and the longer one is taken off and replaced by "un-". The
// rest, "haustür", is then split as usual.
TEST(CompoundSplitterDataTest, SeparableAffixesMatchTheWordAsWritten) {
  CompoundVocabularies vocabularies;
  CompoundVocabulary* german = vocabularies.add_vocabularies();
  *german = MakeCompoundVocabulary(GERMAN, {{"haus", 100}, {"tür", 50}}, 3, 20);
  german->mutable_morphemes()->add_separable_prefixes("un/un-");
  german->mutable_morphemes()->add_separable_prefixes("u");
  german->mutable_morphemes()->add_separable_suffixes("chen/klein");
  std::unique_ptr<CompoundSplitter> splitter = SplitterOf(vocabularies);
  std::vector<std::string> parts;
  EXPECT_TRUE(splitter->Split("unhaustür", GERMAN, &parts));
  EXPECT_THAT(parts, ElementsAre("un-", "haus", "tür"));
  // A capitalised word does not begin with the lowercase key.
  EXPECT_FALSE(splitter->Split("Unhaustür", GERMAN, &parts));
  // One part and an affix: the affixes explain the word, uncapitalised.
  EXPECT_TRUE(splitter->Split("unHaus", GERMAN, &parts));
  EXPECT_THAT(parts, ElementsAre("un-", "haus"));
  EXPECT_TRUE(splitter->Split("Hauschen", GERMAN, &parts));
  // The suffix appears as its replacement "klein", after the word it was attached to.
  EXPECT_THAT(parts, ElementsAre("haus", "klein"));
}

// The parts keep the ending as written, "Türen", while the normalized list holds the vocabulary
// word "tür" found once "en" is taken off.
TEST(CompoundSplitterDataTest, AnInflectedLastPartIsNormalised) {
  CompoundVocabularies vocabularies;
  CompoundVocabulary* german = vocabularies.add_vocabularies();
  *german = MakeCompoundVocabulary(GERMAN, {{"haus", 100}, {"tür", 50}}, 3, 20);
  german->mutable_morphemes()->add_end_morphemes("en");
  std::unique_ptr<CompoundSplitter> splitter = SplitterOf(vocabularies);
  std::vector<std::string> parts, normalized;
  ASSERT_TRUE(splitter->Split("Haustüren", GERMAN, CompoundSplitterOptions(), &parts,
                              &normalized, nullptr));
  EXPECT_THAT(parts, ElementsAre("Haus", "Türen"));
  EXPECT_THAT(normalized, ElementsAre("haus", "tür"));
}

// Each case breaks one rule of the data and names a piece of the message that must come back
// through CompoundSplitter::Create. The first rule concerns the set of vocabularies, the others
// the morpheme lists of a single one.
TEST(CompoundSplitterDataTest, DataThatBreaksTheRulesIsRefused) {
  // Returns a fresh valid vocabulary each time, so an entry added for one case cannot leak into
  // another.
  const auto german = [] { return MakeCompoundVocabulary(GERMAN, {{"haus", 100}}, 3, 20); };
  const struct {
    const char* name;
    CompoundVocabularies vocabularies;
    const char* message;
  } kCases[] = {
      {"two vocabularies of one language",
       [&] {
         CompoundVocabularies v;
         *v.add_vocabularies() = german();
         *v.add_vocabularies() = german();
         return v;
       }(),
       "duplicate compound vocabulary for language"},
      {"repeated linking element",
       [&] {
         CompoundVocabularies v;
         CompoundVocabulary* g = v.add_vocabularies();
         *g = german();
         g->mutable_morphemes()->add_joint_morphemes("s");
         g->mutable_morphemes()->add_joint_morphemes("s");
         return v;
       }(),
       "duplicate value: s"},
      {"repeated substitution",
       [&] {
         CompoundVocabularies v;
         CompoundVocabulary* g = v.add_vocabularies();
         *g = german();
         // Only the first two pieces of an entry count, so "e/a/x" and "e/a" are the same pair
         // although the strings differ.
         g->mutable_morphemes()->add_substitutions("e/a/x");
         g->mutable_morphemes()->add_substitutions("e/a");
         return v;
       }(),
       "duplicate value: e/a"},
      {"repeated prefix key",
       [&] {
         CompoundVocabularies v;
         CompoundVocabulary* g = v.add_vocabularies();
         *g = german();
         // The replacements differ, "x" and the prefix itself, but a prefix may be listed only
         // once.
         g->mutable_morphemes()->add_separable_prefixes("un/x");
         g->mutable_morphemes()->add_separable_prefixes("un");
         return v;
       }(),
       "duplicate key: un"},
  };
  for (const auto& c : kCases) {
    absl::StatusOr<std::unique_ptr<CompoundSplitter>> splitter =
        CompoundSplitter::Create(c.vocabularies);
    // Fatal, because there is no error to inspect when the data is accepted; the cases after it
    // are then not run.
    ASSERT_FALSE(splitter.ok()) << c.name;
    EXPECT_EQ(splitter.status().code(), absl::StatusCode::kInvalidArgument) << c.name;
    EXPECT_THAT(splitter.status().message(), HasSubstr(c.message)) << c.name;
  }
}

}  // namespace
}  // namespace nlp
