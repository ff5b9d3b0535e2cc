/*
 * Exercises the word reorderer through the component factory, with FixedOrderReordering models
 * whose order is written in the spec. Create makes a reorderer from a spec, and Positions runs it
 * on a text and reads the annotations back from the tokens. The tests cover the positions written,
 * the sharing of models between components, refused options, and orders that do not fit the
 * segment.
 */
#include "nlp/preproc/word_reordering/preproc_word_reorderer.h"

#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/preproc/pipeline/preproc_component_factory.h"
#include "nlp/preproc/segments/preproc_utilities.h"
#include "nlp/preproc/word_reordering/word_reordering_testing.h"
#include "testing/fixtures/log_capture.h"

namespace nlp {
namespace word_reorderer_test {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class WordReordererTest : public ::testing::Test {
 protected:
  // Passes on the factory's error unchanged. The cast gives null for a component of another type,
  // so specs used here must name PreprocWordReorderer.
  absl::StatusOr<PreprocWordReorderer*> Create(const std::string& spec) {
    absl::StatusOr<PreprocComponent*> created = factory_.CreateComponentWithStatus(spec);
    if (!created.ok()) return created.status();
    return dynamic_cast<PreprocWordReorderer*>(*created);
  }
  // The REORDERING values of the tokens after one Annotate call; -1 for a
  // token without one.
  static std::vector<int> Positions(const PreprocWordReorderer& reorderer,
                                    const std::string& text, absl::Status* status) {
    // The view is made over this segment, so what Annotate writes through it is read from the
    // segment's own tokens below.
    Segment segment = PreprocUtilities::ConvertTextToSegment(text, false, true, " ");
    AnnotatableSegment view(&segment);
    *status = reorderer.Annotate(ExtendedPreprocOptions(i18n::languages::GERMAN), {&view});
    std::vector<int> out;
    for (const Token& token : segment.token()) {
      const TokenAnnotation* a =
          PreprocUtilities::GetTokenAnnotation(token, TokenAnnotation::REORDERING);
      // Label 0 is the one that Annotate adds, and its value is the output position.
      out.push_back(a == nullptr ? -1 : a->label(0).value());
    }
    return out;
  }

  // A fixture member, so it lives as long as the test body that uses the raw pointers returned by
  // Create.
  PreprocComponentFactory factory_;
};

TEST_F(WordReordererTest, AnnotatesEachTokensOutputPosition) {
  EXPECT_THAT(NLPComponentRegistrar<PreprocComponent>::ListComponents(),
              Contains("nlp::PreprocComponent::PreprocWordReorderer"));
  // The order 2,0,1 is not its own inverse, so mixing up order and positions would show: the
  // annotations must read 1, 2, 0. The nbest option is there to show that it is accepted.
  absl::StatusOr<PreprocWordReorderer*> reorderer = Create(
      "PreprocWordReorderer/r:spec=\"FixedOrderReordering/m:order=2,0,1\":"
      "use_singleton_factory=false:nbest=7");
  ASSERT_TRUE(reorderer.ok()) << reorderer.status();
  EXPECT_EQ((*reorderer)->GetMode(), PREPROC_ANNOTATE);
  absl::Status status;
  EXPECT_THAT(Positions(**reorderer, "a b c", &status), ElementsAre(1, 2, 0));
  EXPECT_TRUE(status.ok()) << status;
  // The surfaces follow the positions.
  Segment segment = PreprocUtilities::ConvertTextToSegment("a b c", false, true, " ");
  AnnotatableSegment view(&segment);
  ASSERT_TRUE((*reorderer)->Annotate(ExtendedPreprocOptions(), {&view}).ok());
  // Position 0 belongs to "c", 1 to "a" and 2 to "b".
  EXPECT_EQ(PreprocUtilities::GetSurfaceText(segment), "c a b");

  // A blank segment is left alone.
  Segment blank = PreprocUtilities::ConvertTextToSegment("   ", false, true, " ");
  AnnotatableSegment blank_view(&blank);
  EXPECT_TRUE((*reorderer)->Annotate(ExtendedPreprocOptions(), {&blank_view}).ok());
  for (const Token& token : blank.token()) EXPECT_THAT(token.annotation(), IsEmpty());
}

TEST_F(WordReordererTest, TheSingletonFactorySharesModels) {
  // The model spec is the same text in all four components, so whether they share a model depends
  // on the factory option alone.
  const std::string model = "spec=\"FixedOrderReordering/shared_model:order=0\"";
  absl::StatusOr<PreprocWordReorderer*> a = Create("PreprocWordReorderer/a:" + model);
  absl::StatusOr<PreprocWordReorderer*> b =
      Create("PreprocWordReorderer/b:" + model + ":use_singleton_factory=true");
  absl::StatusOr<PreprocWordReorderer*> c =
      Create("PreprocWordReorderer/c:" + model + ":use_singleton_factory=false");
  absl::StatusOr<PreprocWordReorderer*> d =
      Create("PreprocWordReorderer/d:" + model + ":use_singleton_factory=0");
  // The pointers are dereferenced below, so a failed creation has to end the test here.
  ASSERT_TRUE(a.ok() && b.ok() && c.ok() && d.ok());
  EXPECT_EQ((*a)->reorderer(), (*b)->reorderer());
  // The component c has its own factory and therefore its own model. So does d, whose "0" is
  // parsed as false, which is why c and d differ from each other too.
  EXPECT_NE((*a)->reorderer(), (*c)->reorderer());
  EXPECT_NE((*c)->reorderer(), (*d)->reorderer());
}

TEST_F(WordReordererTest, BadOptionsAndModelsAreErrors) {
  LogCapture log;
  // The first two cases fail while the options are read, before any factory is asked. The others
  // reach CreateComponent: an unknown model type, a model told to fail, and no spec at all, which
  // goes to the singleton factory as an empty string.
  const struct {
    const char* spec;
    const char* message;
  } kCases[] = {
      {"PreprocWordReorderer/r:spec=\"FixedOrderReordering/m\":foo=1", "Unknown option \"foo\""},
      {"PreprocWordReorderer/r:spec=\"FixedOrderReordering/m\":use_singleton_factory=maybe",
       "Could not parse use_singleton_factory value 'maybe'"},
      {"PreprocWordReorderer/r:spec=\"NoSuchReordering/m\":use_singleton_factory=false",
       "No reordering model"},
      {"PreprocWordReorderer/r:spec=\"FixedOrderReordering/m:fail\":use_singleton_factory=false",
       "No reordering model"},
      {"PreprocWordReorderer/r", "No reordering model"},
  };
  for (const auto& c : kCases) {
    absl::StatusOr<PreprocWordReorderer*> reorderer = Create(c.spec);
    ASSERT_FALSE(reorderer.ok()) << c.spec;
    // Shows that the component's InvalidArgument code also survives the way through the component
    // factory.
    EXPECT_EQ(reorderer.status().code(), absl::StatusCode::kInvalidArgument) << c.spec;
    EXPECT_THAT(reorderer.status().message(), HasSubstr(c.message)) << c.spec;
  }
}

TEST_F(WordReordererTest, AModelWithoutAPermutationIsAnError) {
  // For three tokens, 0,0,1 repeats an entry and 0,1,3 goes past the last index, 2. The four
  // entries of 0,1,2,3 are refused earlier, by the comparison with the token count.
  const struct {
    const char* model;
    const char* message;
  } kCases[] = {
      {"orders=0", "gave no order"},
      {"order=0,0,1", "no permutation"},
      {"order=0,1,3", "no permutation"},
      {"order=0,1,2,3", "ordered 4 tokens of 3"},
  };
  // Gives each case a component name of its own, r0 to r3, since they all go through the same
  // factory_.
  int n = 0;
  for (const auto& c : kCases) {
    absl::StatusOr<PreprocWordReorderer*> reorderer =
        Create("PreprocWordReorderer/r" + std::to_string(n++) + ":spec=\"FixedOrderReordering/m:" +
               c.model + "\":use_singleton_factory=false");
    ASSERT_TRUE(reorderer.ok()) << reorderer.status();
    absl::Status status;
    // Three times -1 means that no token was annotated: the order is checked in full before the
    // first annotation is added, even when the fault is in its last entry, as in 0,1,3.
    EXPECT_THAT(Positions(**reorderer, "a b c", &status), ElementsAre(-1, -1, -1)) << c.model;
    EXPECT_EQ(status.code(), absl::StatusCode::kInternal) << c.model;
    EXPECT_THAT(status.message(), HasSubstr(c.message)) << c.model;
  }
}

}  // namespace word_reorderer_test
}  // namespace nlp
