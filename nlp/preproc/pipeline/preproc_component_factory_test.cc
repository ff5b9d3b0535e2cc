/*
 * Checks how the factory creates, finds and drains pre-processing components, using a small
 * component registered here for the purpose. That component takes its mode from its spec and
 * counts the segments it is handed, so a spec text can be followed through creation and Initialize
 * to a mode, and a Tokenize call to an entry in the extracted counters. The failing cases cover an
 * option that Initialize rejects and a type name that isn't registered. Most tests build a factory
 * of their own, which keeps their short names and counts apart from the process-wide one.
 */
#include "nlp/preproc/pipeline/preproc_component_factory.h"

#include <memory>
#include <string>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/components/component_utilities.h"
#include "nlp/preproc/pipeline/extended_preproc_options.h"
#include "nlp/preproc/pipeline/preproc_component.h"

namespace nlp {
namespace preproc_factory_test {

// Takes its mode from the option "mode" and counts its runs.
class PreprocFactoryTestCounter : public PreprocComponent {
 public:
  absl::Status Initialize(absl::string_view options) override {
    const absl::StatusOr<ComponentOptionList> parsed =
        ComponentUtilities::ParseOptions(options, ':');
    if (!parsed.ok()) return parsed.status();
    // Without a "mode" option the fallback "tokenize" is used. SetMode's status is returned as it
    // is, which is how a bad mode name turns into a failed creation.
    return SetMode(ComponentUtilities::FindOptionValue("mode", *parsed, kTokenize));
  }
  // The mode isn't checked here, so the test below can call this on the annotate component as well
  // and still get a count.
  absl::Status Tokenize(const ExtendedPreprocOptions& options,
                        const std::vector<TokenizableSegment*>& segments) const override {
    IncrementCounterBy("segments", segments.size());
    return absl::OkStatus();
  }

 private:
  const std::string kTokenize = "tokenize";
};

REGISTER_NLP_COMPONENT(PreprocComponent, PreprocFactoryTestCounter);

using ::testing::Contains;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

TEST(PreprocComponentFactoryTest, ProcessWideFactoriesAreOneObject) {
  // The cast to the base pointer gives both sides the same type, so the comparison is about the
  // identity of the object.
  EXPECT_EQ(static_cast<ComponentFactory<PreprocComponent>*>(
                PreprocComponentFactory::GetSingletonFactory()),
            ComponentFactory<PreprocComponent>::GetSingletonFactory());
  const std::shared_ptr<PreprocComponentFactory> shared =
      PreprocComponentFactory::GetSharedFactory();
  EXPECT_EQ(static_cast<ComponentFactory<PreprocComponent>*>(shared.get()),
            ComponentFactory<PreprocComponent>::GetSharedFactory().get());

  // Options carry the factory without keeping it alive.
  ExtendedPreprocOptions options;
  options.component_factory = shared;
  const ExtendedPreprocOptions copy = options;
  // The copy's pointer can be locked only because `shared` still owns the factory at this point.
  EXPECT_EQ(copy.component_factory.lock(), shared);
}

TEST(PreprocComponentFactoryTest, ModesAndCounters) {
  PreprocComponentFactory factory;
  PreprocComponent* lc = factory.CreateComponent("PreprocFactoryTestCounter/lc");
  // Two instances of one type differ by the short name after the slash, and only this one
  // overrides the default mode. "Annotate" also shows that letter case doesn't matter.
  PreprocComponent* up = factory.CreateComponent("PreprocFactoryTestCounter/up:mode=Annotate");
  ASSERT_NE(lc, nullptr);
  ASSERT_NE(up, nullptr);
  EXPECT_EQ(lc->GetMode(), PREPROC_TOKENIZE);
  EXPECT_EQ(up->GetMode(), PREPROC_ANNOTATE);
  EXPECT_EQ(up->GetName(), "PreprocFactoryTestCounter");
  EXPECT_EQ(factory.GetComponent("up"), up);

  const ExtendedPreprocOptions options;
  Segment a;
  Segment b;
  TokenizableSegment a_view(&a);
  TokenizableSegment b_view(&b);
  // Two segments are counted under "lc-segments" and, on the next line, one under "up-segments".
  ASSERT_TRUE(lc->Tokenize(options, {&a_view, &b_view}).ok());
  ASSERT_TRUE(up->Tokenize(options, {&a_view}).ok());
  lc->IncrementCounter("x");
  lc->IncrementCounter("x");

  // Starting with 5 under "lc-x" proves that extraction adds to what the map holds: the two
  // increments above make it 7.
  PreprocComponent::Counters counters = {{"lc-x", 5}};
  factory.ExtractAndClearCounters(&counters);
  EXPECT_THAT(counters, UnorderedElementsAre(Pair("lc-x", 7), Pair("lc-segments", 2),
                                             Pair("up-segments", 1)));
  // The first extraction emptied the components, so a second one finds nothing to add.
  PreprocComponent::Counters none;
  factory.ExtractAndClearCounters(&none);
  EXPECT_TRUE(none.empty());
}

TEST(PreprocComponentFactoryTest, UnknownModeFailsTheCreation) {
  PreprocComponentFactory factory;
  const absl::StatusOr<PreprocComponent*> created =
      factory.CreateComponentWithStatus("PreprocFactoryTestCounter/m:mode=sideways");
  EXPECT_EQ(created.status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(created.status().message(), "Unknown mode 'sideways'");
  // A component whose Initialize failed isn't left behind under its short name.
  EXPECT_EQ(factory.GetComponent("m"), nullptr);
  EXPECT_EQ(factory.CreateComponent("PreprocFactoryTestCounter/m:mode=sideways"), nullptr);
}

TEST(PreprocComponentFactoryTest, UnregisteredTypeNamesTheGroup) {
  PreprocComponentFactory factory;
  bool saw_null = false;
  const absl::StatusOr<PreprocComponent*> created =
      factory.CreateComponentWithStatus<ComponentWorkerSpec>(
          "T/t", [&saw_null](const ComponentWorkerSpec&, PreprocComponent* component) {
            // The callback is still called when the type is unknown, with a null component, so a
            // callback must check the pointer before using it. Returning OK from it doesn't rescue
            // the creation, which fails with InvalidArgument all the same.
            saw_null = component == nullptr;
            return absl::OkStatus();
          });
  EXPECT_TRUE(saw_null);
  EXPECT_EQ(created.status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(
      created.status().message(),
      absl::StrCat("Failed to create nlp::PreprocComponent with spec 'T/t' Available "
                   "components are '",
                   absl::StrJoin(NLPComponentRegistrar<PreprocComponent>::ListComponents(), ", "),
                   "'"));
  // The list the message names holds this file's registered type, among
  // whatever else the test program registers.
  EXPECT_THAT(NLPComponentRegistrar<PreprocComponent>::ListComponents(),
              Contains("nlp::PreprocComponent::PreprocFactoryTestCounter"));
  // A type written in other letter case is not found.
  EXPECT_EQ(factory.CreateComponent("preprocFactoryTestCounter/c"), nullptr);
}

}  // namespace preproc_factory_test
}  // namespace nlp
