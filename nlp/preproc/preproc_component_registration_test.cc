// Every pre-processing component under nlp/preproc registers itself at start-up
// in the group "nlp::PreprocComponent" and is created from its spec.
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/preproc/pipeline/extended_preprocessor.h"
#include "nlp/preproc/pipeline/preproc_component.h"
#include "nlp/preproc/pipeline/preproc_component_factory.h"
#include "nlp/preproc/segments/preproc_utilities.h"
#include "nlp/word_piece/word_piece_model_testing.h"
#include "strings/encoding/encodings.h"

namespace nlp {
namespace registration_test {

using ::testing::HasSubstr;
using ::testing::IsSupersetOf;

// A superset is expected, not an exact list, because other components linked into the test program
// may register in the same group. A type missing here usually means that its object file, and with
// it the registration, wasn't linked in.
TEST(PreprocComponentRegistrationTest, ComponentsOfThisFolder) {
  EXPECT_THAT(NLPComponentRegistrar<PreprocComponent>::ListComponents(),
              IsSupersetOf({"nlp::PreprocComponent::PreprocAddPeriod",
                            "nlp::PreprocComponent::PreprocAddTrgLangToken",
                            "nlp::PreprocComponent::PreprocB2A",
                            "nlp::PreprocComponent::PreprocC2C",
                            "nlp::PreprocComponent::PreprocDecompounder",
                            "nlp::PreprocComponent::PreprocLowercaser",
                            "nlp::PreprocComponent::PreprocSentencePieceModel",
                            "nlp::PreprocComponent::PreprocSubSentenceSplitter",
                            "nlp::PreprocComponent::PreprocUniversalPreprocessing",
                            "nlp::PreprocComponent::PreprocUpp2",
                            "nlp::PreprocComponent::PreprocWordPieceModelMobile"}));
  // The specs the translation front end hands over.
  PreprocComponentFactory factory;
  for (const char* spec :
       {"PreprocB2A/b2a", "PreprocLowercaser/lc:activate_languages=",
        "PreprocAddPeriod/add_period30:max_sent_len=30:use_wpm_tokens=true:mode=annotate",
        "PreprocAddPeriod/add_period150:max_sent_len=150:use_wpm_tokens=true:mode=annotate",
        "PreprocAddTrgLangToken/trg",
        "PreprocUpp2/upp2:upp_todo=\"left:finalpunct:right\"",
        "PreprocWordPieceModelMobile/wpm_without_model:mode=tokenize",
        // The offline translator's splitter spec (a tokenizer without model
        // passes text through).
        "PreprocSubSentenceSplitter/subsplit_en_de:epp_components=\"PreprocSentencePieceModel/"
        "subsentence_splitter_tokenizer:mode=annotate\":max_length=128:split_hierarchically=true:"
        "todo=\"subsentence_splitter_tokenizer\""}) {
    // EXPECT lets the loop go on after a failure, and the streamed spec shows which entry it was.
    EXPECT_TRUE(factory.CreateComponentWithStatus(spec).ok()) << spec;
  }
  // Named by spec lists of language pairs.
  EXPECT_TRUE(factory.CreateComponentWithStatus("PreprocC2C/c2c:direction=SC2TC").ok());
}

// The front end's chain: each instance is picked by its short name in a
// todo, tokenizers before annotators.
TEST(PreprocComponentRegistrationTest, FrontEndChainRuns) {
  // The adjacent literals join into one comma-separated list of specs. PreprocAddPeriod appears
  // twice with different limits, told apart by the short names add_period30 and add_period150.
  const ExtendedPreprocessor epp(
      "PreprocB2A/b2a,PreprocLowercaser/lc:activate_languages=,"
      "PreprocAddPeriod/add_period30:max_sent_len=30:use_wpm_tokens=true:mode=annotate,"
      "PreprocAddPeriod/add_period150:max_sent_len=150:use_wpm_tokens=true:mode=annotate",
      "", "", "", false, false);
  // A constructor can't return a status, so failures while setting up the components are read from
  // status() before anything is run.
  ASSERT_TRUE(epp.status().ok()) << epp.status();
  ExtendedPreprocOptions options(i18n::languages::ENGLISH, "en");
  options.inference_mode = true;
  std::vector<Segment> segments;
  ASSERT_TRUE(epp.PreprocessUsingText(options, "b2a:lc:add_period30", "The COLOUR", &segments).ok());
  ASSERT_EQ(segments.size(), 1u);
  // "COLOUR" has changed in both spelling and letter case, the work of b2a and lc. The added
  // period shows up in the surface text on the next line but not in the tokenized text, so code
  // that reads only one of the two sees a different sentence.
  EXPECT_EQ(PreprocUtilities::GetTokenizedText(segments[0]), "the color");
  EXPECT_EQ(PreprocUtilities::GetSurfaceText(segments[0]), "the color \u2581.");
  EXPECT_TRUE(PreprocUtilities::HasAnnotation(segments[0], SegmentAnnotation::HAS_PERIOD_TRICK));
}

// The universal-preprocessing and WordPiece specs that the translation front
// end puts before the others, each picked by its short name.
TEST(PreprocComponentRegistrationTest, FrontEndTokenizerSpecsRun) {
  std::string model_base32;
  // A serialized model can hold any byte, including the commas, colons and quotes that structure a
  // spec list. Base32 turns it into letters and digits that can stand inside the text.
  TOLVAx_strings::Base32Escape(HelloWordPieceModel().Serialized(), &model_base32);
  // The model option has the form "#BINDATA#", a length, a colon and the data. The length is that
  // of the Base32 text that follows, not of the serialized model, so it must be taken after the
  // escaping.
  const std::string specs = absl::StrCat(
      "PreprocUniversalPreprocessing/upp:use_offline_settings=true,"
      "PreprocUniversalPreprocessing/upp_noseg:upp_todo=\"left:finalpunct:emoticons:right:"
      "punctseq:symboldquot:symbolbrack:units:num:symbolsep:symbolmisc:symbolcons:"
      "contractions_light:dates\","
      "PreprocUniversalPreprocessing/upp_charseg:upp_todo=\"char_segment:left:finalpunct:"
      "emoticons:right:punctseq:symboldquot:symbolbrack:units:num:symbolsep:symbolmisc:"
      "symbolcons:contractions_light:dates\",",
      "PreprocWordPieceModelMobile/wpm:model_pb_base32_str=#BINDATA#", model_base32.size(), ":",
      model_base32, ",");
  const ExtendedPreprocessor epp(specs, "", "", "", false, false);
  ASSERT_TRUE(epp.status().ok()) << epp.status();
  // All four must exist, upp_charseg included: its unsupported operation doesn't stop the creation
  // and shows only when it runs, at the end of this test.
  for (const char* name : {"upp", "upp_noseg", "upp_charseg", "wpm"}) {
    EXPECT_NE(epp.factory()->GetComponent(name), nullptr) << name;
  }

  ExtendedPreprocOptions options(i18n::languages::ENGLISH, "en");
  options.inference_mode = true;
  std::vector<Segment> segments;
  for (const char* todo : {"upp", "upp_noseg"}) {
    ASSERT_TRUE(epp.PreprocessUsingText(options, todo, "hello, world.", &segments).ok()) << todo;
    // `segments` is passed to every run without being cleared. A size of 1 on the second round
    // shows that a run replaces the earlier output and doesn't append to it.
    ASSERT_EQ(segments.size(), 1u);
    // Tokenizing sets the comma and the period apart as tokens, while the raw text keeps the input
    // as it was written.
    EXPECT_EQ(PreprocUtilities::GetTokenizedText(segments[0]), "hello , world .") << todo;
    EXPECT_EQ(PreprocUtilities::GetRawText(segments[0]), "hello, world.") << todo;
  }
  ASSERT_TRUE(epp.PreprocessUsingText(options, "upp:wpm", "hello world", &segments).ok());
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(PreprocUtilities::GetTokenizedText(segments[0]), "hello world");
  EXPECT_EQ(PreprocUtilities::GetSurfaceText(segments[0]),
            "\u2581he llo \u2581world");

  // The engine has no char_segment operation.
  const absl::Status charseg = epp.PreprocessUsingText(options, "upp_charseg", "hello", &segments);
  // The status must name the operation, so that someone reading it can find the entry in upp_todo
  // that caused the failure.
  EXPECT_FALSE(charseg.ok());
  EXPECT_THAT(charseg.message(), HasSubstr("char_segment"));
}

}  // namespace registration_test
}  // namespace nlp
