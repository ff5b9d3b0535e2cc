// Every pre-processing component of this folder registers itself at start-up
// in the group "nlp::PreprocComponent" and is created from its spec.
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/components/preproc_component_factory.h"
#include "nlp/preproc/internal/preproc_component.h"

namespace nlp {
namespace registration_test {

using ::testing::IsSupersetOf;

TEST(PreprocComponentRegistrationTest, ComponentsOfThisFolder) {
  EXPECT_THAT(NLPComponentRegistrar<PreprocComponent>::ListComponents(),
              IsSupersetOf({"nlp::PreprocComponent::PreprocAddPeriod",
                            "nlp::PreprocComponent::PreprocAddTrgLangToken",
                            "nlp::PreprocComponent::PreprocB2A",
                            "nlp::PreprocComponent::PreprocLowercaser",
                            "nlp::PreprocComponent::PreprocSentencePieceModel"}));
  // The specs the translation front end hands over.
  PreprocComponentFactory factory;
  for (const char* spec :
       {"PreprocB2A/b2a", "PreprocLowercaser/lc:activate_languages=",
        "PreprocAddPeriod/add_period30:max_sent_len=30:use_wpm_tokens=true:mode=annotate",
        "PreprocAddPeriod/add_period150:max_sent_len=150:use_wpm_tokens=true:mode=annotate",
        "PreprocAddTrgLangToken/trg"}) {
    EXPECT_TRUE(factory.CreateComponentWithStatus(spec).ok()) << spec;
  }
}

}  // namespace registration_test
}  // namespace nlp
