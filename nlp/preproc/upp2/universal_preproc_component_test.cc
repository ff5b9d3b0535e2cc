/*
 * Checks how rule components are made, found and dropped through their factory, and which misuses
 * end the process. Two component types are registered here for that purpose: one splits its token
 * and can be told to fail, the other inherits the base's Tokenize. Most checks go through a
 * factory local to the test, so components made in one test do not show up in another. The count
 * of Initialize calls is shared by the whole process and is therefore compared as a difference.
 */
#include "nlp/preproc/upp2/universal_preproc_component.h"

#include <atomic>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/strip.h"
#include "absl/strings/str_join.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/preproc/upp2/universal_preproc_component_factory.h"

namespace nlp {
namespace universal_preprocessor {
namespace upp_component_test {

std::atomic<int> upp_test_initializations{0};

// Splits its token in two halves; fails to initialise on "fail=<message>".
class UniversalPreprocFactoryTestHalves : public UniversalPreprocComponent {
 public:
  // The count goes up before the options are looked at, so failed calls count too. With "fail=no
  // good" the prefix is consumed and "no good" becomes the status message; other options are
  // ignored.
  absl::Status Initialize(absl::string_view options) override {
    ++upp_test_initializations;
    if (absl::ConsumePrefix(&options, "fail=")) return absl::InvalidArgumentError(options);
    return absl::OkStatus();
  }
  void Tokenize(i18n::languages::Language language, const std::list<Token>& tokens,
                const std::list<Token>::const_iterator& current,
                std::vector<Token>* new_tokens) const override {
    const std::string& text = current->text;
    // Fewer than two bytes cannot give two non-empty halves, so the token is left as it is. Halves
    // are counted in bytes: "abc" gives "a" and "bc".
    if (text.size() < 2) return;
    new_tokens->emplace_back(text.substr(0, text.size() / 2));
    new_tokens->emplace_back(text.substr(text.size() / 2));
  }
};
REGISTER_NLP_COMPONENT(UniversalPreprocComponent, UniversalPreprocFactoryTestHalves);

// Keeps the base's Tokenize.
class UniversalPreprocFactoryTestLazy : public UniversalPreprocComponent {};
REGISTER_NLP_COMPONENT(UniversalPreprocComponent, UniversalPreprocFactoryTestLazy);

constexpr char kUppGroup[] = "nlp::universal_preprocessor::UniversalPreprocComponent";

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(UniversalPreprocComponentFactoryTest, ComponentsBySpecAndShortName) {
  UniversalPreprocComponentFactory factory;
  const int initialized = upp_test_initializations;
  const absl::StatusOr<UniversalPreprocComponent*> left =
      factory.CreateComponentWithStatus("UniversalPreprocFactoryTestHalves/left");
  ASSERT_TRUE(left.ok()) << left.status();
  // Asking again for the same spec returns the existing object and does not initialise it a second
  // time, which the difference of 1 below confirms.
  EXPECT_EQ(factory.CreateComponent("UniversalPreprocFactoryTestHalves/left"), *left);
  EXPECT_EQ(upp_test_initializations - initialized, 1);
  EXPECT_EQ((*left)->GetName(), "UniversalPreprocFactoryTestHalves");
  EXPECT_EQ((*left)->GetShortName(), "left");

  EXPECT_EQ(factory.GetComponent("left"), *left);
  EXPECT_EQ(factory.GetComponent("UniversalPreprocFactoryTestHalves/left"), *left);
  EXPECT_EQ(factory.GetComponent("right"), nullptr);
  // Despite its name this call reports a missing component as a status, as the "right" case below
  // shows.
  EXPECT_EQ(factory.GetComponentOrDie("left").value_or(nullptr), *left);

  const absl::StatusOr<UniversalPreprocComponent*> right = factory.GetComponentOrDie("right");
  EXPECT_EQ(right.status().code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(right.status().message(),
            absl::StrCat("Unable to get ", kUppGroup,
                         " for spec: 'right' Existing short names: "
                         "'GetShortNames() = [\"left\"]'."));

  // The component works on the engine's token list.
  const std::list<Token> tokens = {Token("abcd")};
  std::vector<Token> pieces;
  (*left)->Tokenize(i18n::languages::ENGLISH, tokens, tokens.begin(), &pieces);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].text, "ab");
  EXPECT_EQ(pieces[1].text, "cd");

  // Clear forgets the component under both of its keys. The factory owns its components, so the
  // pointer in left is not used after this.
  factory.Clear();
  EXPECT_THAT(factory.GetShortNames(), IsEmpty());
  EXPECT_EQ(factory.GetComponent("left"), nullptr);
  EXPECT_EQ(factory.GetComponent("UniversalPreprocFactoryTestHalves/left"), nullptr);
}

TEST(UniversalPreprocComponentFactoryTest, FailuresAreStatuses) {
  UniversalPreprocComponentFactory factory;
  ASSERT_NE(factory.CreateComponent("UniversalPreprocFactoryTestHalves/left:x=1"), nullptr);

  // The short name is the same but the spec text differs, so this is a clash and not a repeated
  // request that would return the first component.
  const absl::StatusOr<UniversalPreprocComponent*> clash =
      factory.CreateComponentWithStatus("UniversalPreprocFactoryTestHalves/left:x=2");
  EXPECT_EQ(clash.status().code(), absl::StatusCode::kAlreadyExists);
  EXPECT_THAT(std::string(clash.status().message()),
              ::testing::StartsWith(absl::StrCat(
                  "Double insertion of ", kUppGroup,
                  " 'UniversalPreprocFactoryTestHalves/left:x=2' and short name 'left'. Short "
                  "names must be unique.")));

  const absl::StatusOr<UniversalPreprocComponent*> unknown =
      factory.CreateComponentWithStatus("UniversalPreprocNoSuchType/t");
  EXPECT_EQ(unknown.status().code(), absl::StatusCode::kInvalidArgument);
  // The expected list comes from the registrar itself, so the test still holds when other
  // components are linked into the binary.
  EXPECT_EQ(unknown.status().message(),
            absl::StrCat("Failed to create ", kUppGroup,
                         " with spec 'UniversalPreprocNoSuchType/t' Available components are '",
                         absl::StrJoin(NLPComponentRegistrar<UniversalPreprocComponent>::
                                           ListComponents(),
                                       ", "),
                         "'"));
  EXPECT_THAT(std::string(unknown.status().message()),
              ::testing::HasSubstr(
                  absl::StrCat(kUppGroup, "::UniversalPreprocFactoryTestHalves")));

  // An Initialize failure is passed up unchanged and nothing is kept.
  const absl::StatusOr<UniversalPreprocComponent*> failed =
      factory.CreateComponentWithStatus("UniversalPreprocFactoryTestHalves/f:fail=no good");
  EXPECT_EQ(failed.status(), absl::InvalidArgumentError("no good"));
  EXPECT_EQ(factory.GetComponent("f"), nullptr);
  // The variant without a status turns the same failure into a null pointer.
  EXPECT_EQ(factory.CreateComponent("UniversalPreprocFactoryTestHalves/f:fail=no good"), nullptr);
  // The clash, the unknown type and the failed Initialize have left nothing behind; "left" is the
  // component made at the top.
  EXPECT_THAT(factory.GetShortNames(), ElementsAre("left"));
}

TEST(UniversalPreprocComponentFactoryTest, ProcessWideFactoriesAreOneObject) {
  // The pointers are cast to the base so that the same type is compared on both sides.
  EXPECT_EQ(static_cast<ComponentFactory<UniversalPreprocComponent>*>(
                UniversalPreprocComponentFactory::GetSingletonFactory()),
            ComponentFactory<UniversalPreprocComponent>::GetSingletonFactory());
  const std::shared_ptr<UniversalPreprocComponentFactory> shared =
      UniversalPreprocComponentFactory::GetSharedFactory();
  EXPECT_EQ(static_cast<ComponentFactory<UniversalPreprocComponent>*>(shared.get()),
            ComponentFactory<UniversalPreprocComponent>::GetSharedFactory().get());
  // The shared factory and the singleton are two separate objects, so a component made in one is
  // not thereby found in the other.
  EXPECT_NE(static_cast<ComponentFactory<UniversalPreprocComponent>*>(shared.get()),
            ComponentFactory<UniversalPreprocComponent>::GetSingletonFactory());
}

// EXPECT_DEATH runs its statement in a child process, so the fatal error does not end the test
// itself.
TEST(UniversalPreprocComponentDeathTest, BaseTokenizeAndMissingSpecAreFatal) {
  UniversalPreprocComponentFactory factory;
  UniversalPreprocComponent* lazy = factory.CreateComponent("UniversalPreprocFactoryTestLazy/z");
  ASSERT_NE(lazy, nullptr);
  const std::list<Token> tokens = {Token("x")};
  std::vector<Token> pieces;
  EXPECT_DEATH(lazy->Tokenize(i18n::languages::ENGLISH, tokens, tokens.begin(), &pieces),
               "You must provide an implementation for component "
               "UniversalPreprocFactoryTestLazy");
  // Built directly and not by a factory, so SetSpec was not called and the name has nothing to
  // read from.
  UniversalPreprocFactoryTestLazy bare;
  EXPECT_DEATH(bare.GetShortName(), "spec_ != nullptr");
}

}  // namespace upp_component_test
}  // namespace universal_preprocessor
}  // namespace nlp
