#include "translating/offline/prepostprocessor/prepostprocessor.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/word_piece/word_piece_model_testing.h"
#include "strings/encoding/encodings.h"
#include "testing/fixtures/log_capture.h"
#include "translating/offline/prepostprocessor/prepostprocessor_spec.pb.h"

namespace translating {
namespace offline {
namespace prepostprocessor {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::SizeIs;

constexpr char kAddPeriodSpec[] = "PreprocAddPeriod/add_period:max_sent_len=30:mode=tokenize";
constexpr char kLowercaserSpec[] = "PreprocLowercaser/lc:activate_languages=";

PrePostProcessorSpec::Config* AddPppConfig(PrePostProcessorSpec* spec, const std::string& source,
                                           const std::string& target,
                                           const std::vector<std::string>& todos) {
  PrePostProcessorSpec::Config* config = spec->add_configs();
  config->set_source_language(source);
  config->set_target_language(target);
  for (const std::string& todo : todos) config->add_preproc_source_todos(todo);
  return config;
}

// Despite its name it does not abort: a failed Create is recorded as a test failure and gives
// null, so callers check the pointer with ASSERT_NE before using it.
std::unique_ptr<PrePostProcessor> CreatePppOrDie(const PrePostProcessorSpec& spec,
                                                 bool skip_postprocessor = false) {
  absl::StatusOr<std::unique_ptr<PrePostProcessor>> processor =
      PrePostProcessor::Create(spec, skip_postprocessor);
  EXPECT_TRUE(processor.ok()) << processor.status();
  return processor.ok() ? std::move(*processor) : nullptr;
}

TEST(PrePostProcessorTest, RefusesTwoConfigsOfOnePair) {
  PrePostProcessorSpec spec;
  AddPppConfig(&spec, "pt", "en", {});
  // "pt-BR" normalises to "pt", so this config gets the label "pt.en" that the one above already
  // holds, although the codes as written differ.
  AddPppConfig(&spec, "pt-BR", "en", {});
  absl::StatusOr<std::unique_ptr<PrePostProcessor>> processor =
      PrePostProcessor::Create(spec, false);
  EXPECT_EQ(processor.status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(processor.status().message(),
            "Dupilcate config for label: pt.en; in package file \"processor_spec.pb\"");

  PrePostProcessorSpec defaults;
  AddPppConfig(&defaults, "", "", {});
  // The label alone decides: the second default is refused even though its steps differ from the
  // first one's.
  AddPppConfig(&defaults, "", "", {"lc"});
  EXPECT_EQ(PrePostProcessor::Create(defaults, false).status().message(),
            "Dupilcate config for label: default; in package file \"processor_spec.pb\"");
}

TEST(PrePostProcessorTest, RefusesComponentsThatCannotBeBuilt) {
  PrePostProcessorSpec spec;
  spec.add_preproc_components("PreprocNoSuchThing/x:a=b");
  EXPECT_FALSE(PrePostProcessor::Create(spec, false).ok());
}

// Every component type a package spec may name is linked in and builds.
TEST(PrePostProcessorTest, BuildsEveryComponentTypePackagesUse) {
  const char* const specs[] = {
      kLowercaserSpec,
      kAddPeriodSpec,
      "PreprocB2A/b2a",
      "PreprocC2C/c2c:direction=TC2SC",
      "PreprocSentencePieceModel/spm:mode=annotate",
      "PreprocWordPieceModelMobile/wpm:mode=annotate",
      "PreprocSubSentenceSplitter/split:max_length=8",
      "PreprocUniversalPreprocessing/upp:use_offline_settings=true",
      "PreprocUpp2/upp2:upp_todo=\"left:finalpunct:right\"",
  };
  // One spec per component, so that a failure is reported with the component that caused it and
  // does not hide the ones after it.
  for (const char* component : specs) {
    PrePostProcessorSpec spec;
    spec.add_preproc_components(component);
    const absl::Status status = PrePostProcessor::Create(spec, false).status();
    EXPECT_TRUE(status.ok()) << component << ": " << status;
  }
}

TEST(PrePostProcessorTest, FindsConfigsByNormalisedCodesThenTheDefault) {
  PrePostProcessorSpec spec;
  spec.add_preproc_components(kLowercaserSpec);
  AddPppConfig(&spec, "pt-BR", "en", {"lc"});
  AddPppConfig(&spec, "", "fr", {});
  std::unique_ptr<PrePostProcessor> processor = CreatePppOrDie(spec);
  ASSERT_NE(processor, nullptr);

  const PrePostProcessorSpec::Config* pt = processor->GetConfigForLangPair("pt", "en");
  ASSERT_NE(pt, nullptr);
  EXPECT_EQ(pt->source_language(), "pt-BR");
  // Normalising does not simply drop the region: "en-GB" is kept apart from "en", so this pair
  // misses the "pt.en" config, and there is no default yet to fall back on.
  EXPECT_EQ(processor->GetConfigForLangPair("pt-BR", "en-GB"), nullptr);
  // Only the target set: the label's first half is the empty code normalised.
  const PrePostProcessorSpec::Config* to_fr = processor->GetConfigForLangPair("", "fr");
  ASSERT_NE(to_fr, nullptr);
  EXPECT_EQ(to_fr->target_language(), "fr");
  EXPECT_EQ(processor->GetConfigForLangPair("de", "en"), nullptr);

  // Without a config the sentence passes whole, even with a pipeline built.
  EXPECT_THAT(processor->Preprocess("de", "en", "Guten Tag"), SizeIs(1));
  // The double space shows that the text was not even split into tokens, which would have joined
  // them again with a single one.
  const PreProcessorOutput passed = processor->Preprocess("de", "en", "Guten  Tag")[0];
  EXPECT_FALSE(passed.has_period_trick);
  EXPECT_EQ(passed.raw_text, "Guten  Tag");
  EXPECT_EQ(passed.surface_text, "Guten  Tag");

  // The spec now gains a default config. A new processor is needed to see it, and assigning that
  // one destroys the old processor, so `pt` and `to_fr` must not be used from there on.
  AddPppConfig(&spec, "", "", {"lc"});
  processor = CreatePppOrDie(spec);
  ASSERT_NE(processor, nullptr);
  const PrePostProcessorSpec::Config* fallback = processor->GetConfigForLangPair("de", "en");
  ASSERT_NE(fallback, nullptr);
  EXPECT_TRUE(fallback->source_language().empty());
  const std::vector<PreProcessorOutput> lowered =
      processor->Preprocess("de", "en", "Guten  Tag");
  ASSERT_THAT(lowered, SizeIs(1));
  EXPECT_EQ(lowered[0].raw_text, "Guten  Tag");
  // Only the surface text is lowercased and has its white space reduced to one space; the raw text
  // above keeps the user's spelling and both spaces.
  EXPECT_EQ(lowered[0].surface_text, "guten tag");
}

TEST(PrePostProcessorTest, AppendedPeriodIsFlaggedAndTakenOffAgain) {
  PrePostProcessorSpec spec;
  spec.add_preproc_components(kAddPeriodSpec);
  AddPppConfig(&spec, "de", "en", {"add_period"});
  std::unique_ptr<PrePostProcessor> processor = CreatePppOrDie(spec);
  ASSERT_NE(processor, nullptr);

  const std::vector<PreProcessorOutput> outputs = processor->Preprocess("de", "en", "Guten Tag");
  ASSERT_THAT(outputs, SizeIs(1));
  EXPECT_TRUE(outputs[0].has_period_trick);
  EXPECT_EQ(outputs[0].raw_text, "Guten Tag");
  // The period is a token of its own, hence the space before it. The raw text must not show it, as
  // the user never typed it.
  EXPECT_EQ(outputs[0].surface_text, "Guten Tag .");
  // A sentence that already ends with a sentence-final sign gets no period, so there is nothing to
  // take off later.
  const std::vector<PreProcessorOutput> ended = processor->Preprocess("de", "en", "Guten Tag!");
  ASSERT_THAT(ended, SizeIs(1));
  EXPECT_FALSE(ended[0].has_period_trick);

  // The same translation with and without the flag: with it the period and the space before it go;
  // without it the period is the translation's own and the post-processor only closes the gap.
  EXPECT_EQ(processor->Postprocess("de", "en", "Guten Tag", "Good day .", true), "Good day");
  EXPECT_EQ(processor->Postprocess("de", "en", "Guten Tag", "Good day .", false), "Good day.");
}

TEST(PrePostProcessorTest, FailingStepPassesTheSentenceWholeAndLogs) {
  PrePostProcessorSpec spec;
  spec.add_preproc_components(kLowercaserSpec);
  AddPppConfig(&spec, "de", "en", {"lc", "not_a_component"});
  std::unique_ptr<PrePostProcessor> processor = CreatePppOrDie(spec);
  ASSERT_NE(processor, nullptr);
  // Has to be in place before Preprocess runs, since the failure shows up only in the log and in
  // the unprocessed text.
  LogCapture log;
  const std::vector<PreProcessorOutput> outputs = processor->Preprocess("de", "en", "Guten  Tag");
  ASSERT_THAT(outputs, SizeIs(1));
  EXPECT_FALSE(outputs[0].has_period_trick);
  EXPECT_EQ(outputs[0].raw_text, "Guten  Tag");
  EXPECT_EQ(outputs[0].surface_text, "Guten  Tag");
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              Contains(HasSubstr("not_a_component")));
}

struct PeriodCase {
  std::string target;
  std::string text;
  bool has_period_trick;
  std::string want;
};

TEST(PrePostProcessorTest, PeriodTrickRemovesOnlyAFinalSentenceEnd) {
  // An empty spec is enough, as removing the period needs no config. Skipping the post-processor
  // leaves the removal as the only change, so spaces and signs can be compared exactly.
  const PrePostProcessorSpec spec;
  std::unique_ptr<PrePostProcessor> processor = CreatePppOrDie(spec, /*skip_postprocessor=*/true);
  ASSERT_NE(processor, nullptr);
  // The last code point decides, and the set of sentence ends depends on the target. "Hallo. "
  // ends with a space and stays whole, while "Hallo ." also loses the space before the period. A
  // colon ends a sentence for "hy" but not for "de", and U+0589 likewise.
  const PeriodCase cases[] = {
      {"de", "Hallo .", true, "Hallo"},
      {"de", "Hallo:", true, "Hallo:"},
      {"de", "Hallo. ", true, "Hallo. "},
      {"de", "Hallo .", false, "Hallo ."},
      {"de", ".", true, ""},
      {"zh", "\xE4\xBD\xA0\xE5\xA5\xBD\xE3\x80\x82", true, "\xE4\xBD\xA0\xE5\xA5\xBD"},
      {"hi", "\xE0\xA4\xA8\xE0\xA4\xAE \xE0\xA5\xA4", true, "\xE0\xA4\xA8\xE0\xA4\xAE"},
      {"am", "x \xE1\x8D\xA2", true, "x"},
      // The Ethiopic double wordspace is two code points: never the last one.
      {"am", "x \xE1\x8D\xA1", true, "x \xE1\x8D\xA1"},
      {"de", "Hallo \xD6\x89", true, "Hallo \xD6\x89"},
      {"hy", "Barev \xD6\x89", true, "Barev"},
      {"hy", "Barev:", true, "Barev"},
      {"hy", "Barev \xDB\x94", true, "Barev \xDB\x94"},
      // Only the exact code "hy" takes the Armenian set.
      {"hy-AM", "Barev:", true, "Barev:"},
  };
  for (const PeriodCase& c : cases) {
    EXPECT_EQ(processor->Postprocess("xx", c.target, "", c.text, c.has_period_trick), c.want)
        << c.target << " \"" << c.text << "\"";
  }
}

TEST(PrePostProcessorTest, PostProcessesForTheTargetUnlessSkipped) {
  const PrePostProcessorSpec spec;
  std::unique_ptr<PrePostProcessor> processor = CreatePppOrDie(spec);
  std::unique_ptr<PrePostProcessor> skipping = CreatePppOrDie(spec, /*skip_postprocessor=*/true);
  ASSERT_NE(processor, nullptr);
  ASSERT_NE(skipping, nullptr);

  // The period goes first, giving "Hello , world", and then the post-processor attaches the comma.
  // The skipping processor below stops after the first of these steps.
  EXPECT_EQ(processor->Postprocess("de", "en", "", "Hello , world .", true), "Hello, world");
  EXPECT_EQ(skipping->Postprocess("de", "en", "", "Hello , world .", true), "Hello , world");
  // An unknown target keeps every byte, the period too; empty stays empty.
  EXPECT_EQ(processor->Postprocess("de", "qqx", "", "Hello , world .", true), "Hello , world .");
  EXPECT_EQ(processor->Postprocess("de", "qqx", "", "", true), "");
  EXPECT_EQ(processor->Postprocess("de", "en", "", "", true), "");
  // A sentence's first word is written as its start; a text that continues
  // a sentence has none.
  EXPECT_EQ(processor->Postprocess("de", "en", "Haus ist klein", "house is small", false),
            "House is small");
  EXPECT_EQ(processor->Postprocess("de", "en", "Haus ist klein", "house is small", false,
                                   /*continues_sentence=*/true),
            "house is small");
}


// A word-piece model with one piece per character of "abcdefghij" and of
// six Han characters, and none merged.
std::string PerCharacterWordPieceModel() {
  // With no merged pieces, a text has one piece per known character plus one for a word's start.
  // The two marks take ids 1 and 2, and the sixteen characters take 3 to 18 in the order of the
  // list.
  WordPieceTestModel model;
  model.Unit("\u2581", 1).Unit("\u2585", 2);
  int32_t id = 3;
  for (const char* c : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "\u6771", "\u4EAC",
                        "\u65E5", "\u672C", "\u5927", "\u962A"}) {
    model.Unit(c, id++);
  }
  return model.Serialized();
}

// A processor whose splitter cuts units of four pieces of
// PerCharacterWordPieceModel.
std::unique_ptr<PrePostProcessor> PerCharacterSplitter() {
  std::string base32;
  // The model is binary, and the component string uses colons and quotes as separators, so the
  // bytes are written in base32. The number after #BINDATA# is the length of that encoded text,
  // not of the model.
  TOLVAx_strings::Base32Escape(PerCharacterWordPieceModel(), &base32);
  PrePostProcessorSpec spec;
  spec.add_preproc_components(absl::StrCat(
      "PreprocSubSentenceSplitter/split:max_length=4:todo=tok:epp_components=\"",
      "PreprocWordPieceModelMobile/tok:mode=annotate:model_pb_base32_str=#BINDATA#", base32.size(),
      ":", base32, "\""));
  AddPppConfig(&spec, "de", "en", {"split"});
  return CreatePppOrDie(spec);
}

// The parts of a word longer than a unit go on with it, except where a
// character of a script written without spaces stands at the cut: any of
// them may end a word.
TEST(PrePostProcessorTest, PartsOfAWordLongerThanAUnitContinueIt) {
  std::unique_ptr<PrePostProcessor> processor = PerCharacterSplitter();
  ASSERT_NE(processor, nullptr);
  // "abcdefghij" is first cut into "abcde" and "fghij"; five letters still exceed four pieces, so
  // these become "ab", "cde" and "fg", "hij". In the second text the " ab" after the first unit
  // starts at white space and therefore continues nothing, and raw texts keep that leading space.
  // A cut between a Latin letter and a Han character, as after "abc", is not a continuation
  // either.
  const struct {
    std::string text;
    std::vector<std::pair<std::string, bool>> units;  // raw text, continues_word
  } cases[] = {
      // Eleven pieces with the word's start: halved, and halved again.
      {"abcdefghij", {{"ab", false}, {"cde", true}, {"fg", true}, {"hij", true}}},
      {"ab abcdefghij ab",
       {{"ab", false}, {" ab", false}, {"cde", true}, {"fg", true}, {"hij", true}, {" ab", false}}},
      {"\u6771\u4EAC\u65E5\u672C\u5927\u962A",
       {{"\u6771\u4EAC\u65E5", false}, {"\u672C\u5927\u962A", false}}},
      {"abc\u6771\u4EAC\u65E5\u672C",
       {{"abc", false}, {"\u6771\u4EAC", false}, {"\u65E5\u672C", false}}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, bool>> units;
    for (const PreProcessorOutput& unit : processor->Preprocess("de", "en", c.text)) {
      units.emplace_back(unit.raw_text, unit.continues_word);
      // None of these texts holds a sign, so the other flag has to stay false at each cut.
      EXPECT_FALSE(unit.follows_sign) << unit.raw_text;
    }
    EXPECT_EQ(units, c.units) << c.text;
  }
}

// A unit cut from the one before inside a run, between a sign and a letter,
// follows it without a space; one cut between two letters, at white space
// or inside a word does not.
TEST(PrePostProcessorTest, AUnitCutAfterASignInARunFollowsIt) {
  std::unique_ptr<PrePostProcessor> processor = PerCharacterSplitter();
  ASSERT_NE(processor, nullptr);
  // In the first text the cut after the comma lies between a sign and a letter, so the second unit
  // follows the first; the next cut, between two Han characters, sets nothing. The last text is
  // cut as in the test above, where "cde", "fg" and "hij" continue a word: that must not set this
  // flag as well.
  const struct {
    std::string text;
    std::vector<std::pair<std::string, bool>> units;  // raw text, follows_sign
  } cases[] = {
      // 東京、日本大阪: halved after the comma, then between two letters.
      {"\u6771\u4EAC\u3001\u65E5\u672C\u5927\u962A",
       {{"\u6771\u4EAC\u3001", false}, {"\u65E5\u672C", true}, {"\u5927\u962A", false}}},
      {"\u6771\u4EAC\u65E5\u672C\u5927\u962A",
       {{"\u6771\u4EAC\u65E5", false}, {"\u672C\u5927\u962A", false}}},
      {"ab abcdefghij ab",
       {{"ab", false}, {" ab", false}, {"cde", false}, {"fg", false}, {"hij", false},
        {" ab", false}}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, bool>> units;
    for (const PreProcessorOutput& unit : processor->Preprocess("de", "en", c.text)) {
      units.emplace_back(unit.raw_text, unit.follows_sign);
    }
    // Comparing the whole list checks the number of units, their order and their text along with
    // the flag, so a cut that moves fails here too.
    EXPECT_EQ(units, c.units) << c.text;
  }
}

}  // namespace
}  // namespace prepostprocessor
}  // namespace offline
}  // namespace translating
