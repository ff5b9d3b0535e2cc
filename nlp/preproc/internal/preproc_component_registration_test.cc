// Every pre-processing component of this folder registers itself at start-up
// in the group "nlp::PreprocComponent" and is created from its spec.
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/components/preproc_component_factory.h"
#include "nlp/preproc/internal/extended_preprocessor.h"
#include "nlp/preproc/internal/preproc_utilities.h"
#include "nlp/preproc/internal/preproc_component.h"

namespace nlp {
namespace registration_test {

using ::testing::IsSupersetOf;

TEST(PreprocComponentRegistrationTest, ComponentsOfThisFolder) {
  EXPECT_THAT(NLPComponentRegistrar<PreprocComponent>::ListComponents(),
              IsSupersetOf({"nlp::PreprocComponent::PreprocAddPeriod",
                            "nlp::PreprocComponent::PreprocAddTrgLangToken",
                            "nlp::PreprocComponent::PreprocB2A",
                            "nlp::PreprocComponent::PreprocC2C",
                            "nlp::PreprocComponent::PreprocLowercaser",
                            "nlp::PreprocComponent::PreprocSentencePieceModel",
                            "nlp::PreprocComponent::PreprocSubSentenceSplitter"}));
  // The specs the translation front end hands over.
  PreprocComponentFactory factory;
  for (const char* spec :
       {"PreprocB2A/b2a", "PreprocLowercaser/lc:activate_languages=",
        "PreprocAddPeriod/add_period30:max_sent_len=30:use_wpm_tokens=true:mode=annotate",
        "PreprocAddPeriod/add_period150:max_sent_len=150:use_wpm_tokens=true:mode=annotate",
        "PreprocAddTrgLangToken/trg",
        // The offline translator's splitter spec (a tokenizer without model
        // passes text through).
        "PreprocSubSentenceSplitter/subsplit_en_de:epp_components=\"PreprocSentencePieceModel/"
        "subsentence_splitter_tokenizer:mode=annotate\":max_length=128:split_hierarchically=true:"
        "todo=\"subsentence_splitter_tokenizer\""}) {
    EXPECT_TRUE(factory.CreateComponentWithStatus(spec).ok()) << spec;
  }
  // Named by spec lists of language pairs.
  EXPECT_TRUE(factory.CreateComponentWithStatus("PreprocC2C/c2c:direction=SC2TC").ok());
}

// The front end's chain: each instance is picked by its short name in a
// todo, tokenizers before annotators.
TEST(PreprocComponentRegistrationTest, FrontEndChainRuns) {
  const ExtendedPreprocessor epp(
      "PreprocB2A/b2a,PreprocLowercaser/lc:activate_languages=,"
      "PreprocAddPeriod/add_period30:max_sent_len=30:use_wpm_tokens=true:mode=annotate,"
      "PreprocAddPeriod/add_period150:max_sent_len=150:use_wpm_tokens=true:mode=annotate",
      "", "", "", false, false);
  ASSERT_TRUE(epp.status().ok()) << epp.status();
  ExtendedPreprocOptions options(i18n::languages::ENGLISH, "en");
  options.inference_mode = true;
  std::vector<Segment> segments;
  ASSERT_TRUE(epp.PreprocessUsingText(options, "b2a:lc:add_period30", "The COLOUR", &segments).ok());
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(PreprocUtilities::GetTokenizedText(segments[0]), "the color");
  EXPECT_EQ(PreprocUtilities::GetSurfaceText(segments[0]), "the color \u2581.");
  EXPECT_TRUE(PreprocUtilities::HasAnnotation(segments[0], SegmentAnnotation::HAS_PERIOD_TRICK));
}

}  // namespace registration_test
}  // namespace nlp
