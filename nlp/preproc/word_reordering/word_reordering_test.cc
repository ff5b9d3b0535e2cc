/*
 * Exercises the base class, the two ways of creating components and the factory that keeps them,
 * using FixedOrderReordering as the model throughout. Its options make each outcome predictable: a
 * chosen order, several orders, or a failed Initialize. Instance sharing is checked by comparing
 * pointers and by the model's initialisation counter. That counter is static and runs on across
 * tests, so each test that uses it takes a starting value and compares differences.
 */
#include "nlp/preproc/word_reordering/word_reordering.h"

#include <memory>
#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/components/component_factory.h"
#include "nlp/preproc/word_reordering/word_reordering_factory.h"
#include "nlp/preproc/word_reordering/word_reordering_testing.h"
#include "testing/fixtures/log_capture.h"

namespace nlp {
namespace word_reordering_test {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(WordReorderingTest, ReorderTokensNeedsExactlyOneOrder) {
  FixedOrderReordering model;
  // Output position 0 takes token 2, position 1 token 0 and position 2 token 1, so "a", "b", "c"
  // becomes "c a b".
  ASSERT_TRUE(model.Initialize("order=2,0,1").ok());
  std::vector<int> order;
  absl::StatusOr<std::string> text = model.ReorderTokens({"a", "b", "c"}, &order);
  ASSERT_TRUE(text.ok()) << text.status();
  EXPECT_EQ(*text, "c a b");
  EXPECT_THAT(order, ElementsAre(2, 0, 1));
  EXPECT_TRUE(model.ReorderTokens({"a", "b", "c"}, nullptr).ok());

  // With orders=2 the model gives two copies of the identity order, and ReorderTokens refuses any
  // count but one.
  FixedOrderReordering two;
  ASSERT_TRUE(two.Initialize("orders=2").ok());
  EXPECT_EQ(two.ReorderTokens({"a"}, &order).status().code(), absl::StatusCode::kInternal);
  EXPECT_FALSE(model.SupportsNbest());
  EXPECT_EQ(model.GetShortName(), "");
}

TEST(NLPComponentFactoryTest, CreatesOwnedComponents) {
  NLPComponentFactory<WordReordering> factory;
  absl::StatusOr<std::unique_ptr<WordReordering>> model =
      factory.Create("FixedOrderReordering:order=1,0");
  ASSERT_TRUE(model.ok()) << model.status();
  EXPECT_EQ((*model)->ReorderTokens({"a", "b"}, nullptr).value(), "b a");
  // The two-argument form takes type and options apart; with no options the model falls back to
  // the identity order.
  EXPECT_TRUE(factory.Create("FixedOrderReordering", "").ok());
  EXPECT_TRUE(factory.FindValidType("FixedOrderReordering", nullptr));

  LogCapture log;
  const absl::Status unknown = factory.Create("NoSuchReordering:x=1").status();
  EXPECT_EQ(unknown.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_THAT(unknown.message(), HasSubstr("Failed to create WordReordering"));
  // The error for an unknown type also lists the registered ones, as group and type name.
  EXPECT_THAT(unknown.message(), HasSubstr("WordReordering::FixedOrderReordering"));
  // Letter case must match the registration.
  EXPECT_EQ(factory.CreateNoInitialize("fixedOrderReordering"), nullptr);
  EXPECT_EQ(factory.Create(":x").status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(factory.Create("FixedOrderReordering:fail").status().message(), "fail");
}

TEST(NLPComponentFactoryTest, SharesOneInitialisedInstancePerOptions) {
  NLPComponentFactory<WordReordering> factory;
  NLPComponentFactory<WordReordering> other;
  const int before = FixedOrderReordering::initializations;
  // The type and options may come joined or apart, and from different factory objects: the first
  // two requests still share one instance, so three requests initialise only two models.
  absl::StatusOr<WordReordering*> first = factory.CreateShared("FixedOrderReordering:order=0");
  absl::StatusOr<WordReordering*> second = other.CreateShared("FixedOrderReordering", "order=0");
  absl::StatusOr<WordReordering*> third = factory.CreateShared("FixedOrderReordering:order=1");
  ASSERT_TRUE(first.ok() && second.ok() && third.ok());
  EXPECT_EQ(*first, *second);
  EXPECT_NE(*first, *third);
  EXPECT_EQ(FixedOrderReordering::initializations - before, 2);

  // A failed initialisation leaves nothing behind: the next request tries
  // again.
  for (int i = 0; i < 2; ++i) {
    // Each failing request runs Initialize anew, which takes the count from 2 to 4; a remembered
    // failure would have left it at 3.
    EXPECT_EQ(factory.CreateShared("FixedOrderReordering:fail").status().message(), "fail");
  }
  EXPECT_EQ(FixedOrderReordering::initializations - before, 4);

  // Every successful CreateShared is paired with one release, so the instance behind both first
  // and second is released twice.
  EXPECT_TRUE(NLPComponentFactory<WordReordering>::ReleaseShared(*first));
  EXPECT_TRUE(NLPComponentFactory<WordReordering>::ReleaseShared(*second));
  EXPECT_TRUE(NLPComponentFactory<WordReordering>::ReleaseShared(*third));
  LogCapture log;
  FixedOrderReordering unshared;
  EXPECT_FALSE(NLPComponentFactory<WordReordering>::ReleaseShared(&unshared));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Trying to delete non-shared component"));
  EXPECT_EQ(factory.CreateShared("NoSuch:x").status().code(), absl::StatusCode::kInvalidArgument);
}

TEST(WordReorderingFactoryTest, KeepsOneModelPerSpec) {
  WordReorderingFactory factory;
  const int before = FixedOrderReordering::initializations;
  absl::StatusOr<WordReordering*> model =
      factory.CreateComponent("FixedOrderReordering/fixed:order=1,0");
  ASSERT_TRUE(model.ok()) << model.status();
  // The same spec text gives back the same pointer, and the counter below shows that Initialize
  // ran once.
  EXPECT_EQ(factory.CreateComponent("FixedOrderReordering/fixed:order=1,0").value(), *model);
  EXPECT_EQ(factory.GetComponent("fixed"), *model);
  EXPECT_EQ(FixedOrderReordering::initializations - before, 1);
  EXPECT_EQ((*model)->GetShortName(), "fixed");

  // Another spec under the same short name is refused.
  const absl::Status taken = factory.CreateComponent("FixedOrderReordering/fixed:order=0").status();
  EXPECT_EQ(taken.code(), absl::StatusCode::kAlreadyExists);
  EXPECT_THAT(taken.message(), HasSubstr("short name 'fixed'"));
  LogCapture log;
  EXPECT_EQ(factory.CreateComponent("NoSuchReordering/x").status().code(),
            absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(factory.CreateComponent("FixedOrderReordering/f:fail").status().message(), "fail");
  // A model whose Initialize failed must not stay reachable under its short name.
  EXPECT_EQ(factory.GetComponent("f"), nullptr);

  // Clear destroys the models, so the pointer held in model must not be used after this.
  factory.Clear();
  EXPECT_EQ(factory.GetComponent("fixed"), nullptr);
  EXPECT_EQ(WordReorderingFactory::GetSingletonFactory(),
            WordReorderingFactory::GetSingletonFactory());
}

}  // namespace word_reordering_test
}  // namespace nlp
