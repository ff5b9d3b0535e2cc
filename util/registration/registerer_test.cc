/*
 * Checks the registries at two levels: through ShapeRegisterer, which is filled by macros at
 * namespace scope here and in a linked library, and directly on Registry and AliasRegistry
 * objects. Registries outlive a single test, so the direct tests each pick an unused tag number
 * and start from an empty one. The death tests cover conflicts and missing names that end the
 * process. They match the message text, so a change of wording there must be repeated here.
 */
#include "util/registration/registerer.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "util/registration/registerer_test_shape.h"

namespace util_registration {
namespace registration_test {
namespace {

using internal::AliasRegistry;
using internal::Registry;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class Square : public Shape {
 public:
  explicit Square(int size) : size_(size) {}
  std::string Describe() const override {
    return absl::StrCat("square of ", size_);
  }

 private:
  int size_;
};

TOLVA_REGISTER_CLASS(ShapeRegisterer, Square, "Square");
// A second registration from this file is dropped; the first creator stays.
TOLVA_REGISTER_FACTORY(ShapeRegisterer, "Square",
                       [](int) -> Shape* { return nullptr; });
// A null factory is still listed under its name; the failure comes when a creation calls it.
TOLVA_REGISTER_FACTORY(ShapeRegisterer, "Empty", nullptr);

// Each test gets registries of its own by using a signature of its own.
template <int N>
struct Tag {};
// Two tests with the same N would share one registry and see each other's names.
template <int N>
Registry& FreshRegistry() {
  return internal::GetRegistry<std::function<void(Tag<N>)>>();
}
template <int N>
AliasRegistry& FreshAliases() {
  return internal::GetAliasRegistry<Tag<N>>();
}

// Just the addresses matter: they tell which insertion a registry has kept.
int a_object, b_object, c_object;

TEST(RegistererTest, RegistrationsOfAWholeLinkedLibrarySurvive) {
  EXPECT_TRUE(ShapeRegisterer::Contains("PluginCircle"));
  std::unique_ptr<Shape> circle(
      ShapeRegisterer::CreateByNameOrDie("PluginCircle", 4));
  EXPECT_EQ(circle->Describe(), "circle of 4");
  EXPECT_THAT(ShapeRegisterer::GetNames(),
              ElementsAre("Empty", "PluginCircle", "Square"));
  // An alias is listed even when its target is not registered: dangling points at NeverRegistered.
  EXPECT_THAT(ShapeRegisterer::GetAliases(), ElementsAre("dangling", "round"));
}

TEST(RegistererTest, SameFileRegistrationKeepsTheFirstCreator) {
  std::unique_ptr<Shape> square(ShapeRegisterer::CreateByNameOrDie("Square", 2));
  // The dropped second factory returns null, so a non-null result already shows that the first
  // creator ran.
  ASSERT_NE(square, nullptr);
  EXPECT_EQ(square->Describe(), "square of 2");
}

TEST(RegistererTest, EmptyCreatorFailsWhenCalled) {
  // The null factory becomes an empty std::function, and calling that throws.
  EXPECT_THROW(ShapeRegisterer::CreateByNameOrDie("Empty", 1),
               std::bad_function_call);
}

TEST(RegistererTest, NonFatalCreationReportsMissingNames) {
  auto square = ShapeRegisterer::CreateByName("Square", 5);
  ASSERT_TRUE(square.ok());
  EXPECT_EQ((*square)->Describe(), "square of 5");

  // The alias leads to PluginCircle, and the size 6 is passed on to that class.
  auto round = ShapeRegisterer::CreateByNameOrAlias("round", 6);
  ASSERT_TRUE(round.ok()) << round.status();
  EXPECT_EQ((*round)->Describe(), "circle of 6");
  EXPECT_EQ(*ShapeRegisterer::ResolveName("round"), "PluginCircle");
  EXPECT_EQ(*ShapeRegisterer::ResolveName("Square"), "Square");

  // A name read from a package that nothing registers.
  auto missing = ShapeRegisterer::CreateByNameOrAlias("Hexagon", 1);
  EXPECT_EQ(missing.status().code(), absl::StatusCode::kNotFound);
  EXPECT_THAT(missing.status().message(), HasSubstr("\"Hexagon\""));
  // An alias of a name that is not registered.
  auto dangling = ShapeRegisterer::CreateByNameOrAlias("dangling", 1);
  EXPECT_EQ(dangling.status().code(), absl::StatusCode::kNotFound);
  // The message gives the alias's target, since that is the name that could not be found.
  EXPECT_THAT(dangling.status().message(), HasSubstr("NeverRegistered"));
  // Aliases are not names.
  EXPECT_EQ(ShapeRegisterer::CreateByName("round", 1).status().code(),
            absl::StatusCode::kNotFound);
  EXPECT_EQ(ShapeRegisterer::GetByName("Hexagon").status().code(),
            absl::StatusCode::kNotFound);
  EXPECT_FALSE(ShapeRegisterer::Contains("Hexagon"));
  EXPECT_TRUE(ShapeRegisterer::ContainsAlias("round"));
}

TEST(RegistryTest, GetNamesIsSortedByBytes) {
  Registry& registry = FreshRegistry<1>();
  // In byte order the empty name comes first, B (0x42) precedes a (0x61), and a precedes the
  // longer ab. The empty string is accepted as a name.
  for (const char* name : {"b", "a", "c", "B", "ab", ""}) {
    EXPECT_TRUE(registry.Insert(name, &a_object, "x.cc"));
  }
  EXPECT_THAT(registry.GetNames(), ElementsAre("", "B", "a", "ab", "b", "c"));
}

TEST(RegistryTest, SpellingsOfOneFileCountAsOneFile) {
  Registry& registry = FreshRegistry<2>();
  // All three spellings reduce to a.cc, so the later calls count as repeats: they return false and
  // leave a_object in place instead of ending the process.
  EXPECT_TRUE(registry.Insert("x", &a_object, "./a.cc"));
  EXPECT_FALSE(registry.Insert("x", &b_object, "a.cc"));
  EXPECT_FALSE(registry.Insert("x", &c_object, "dir/../a.cc"));
  EXPECT_EQ(registry.Lookup("x").object, &a_object);
  EXPECT_EQ(registry.Lookup("x").filename, "a.cc");
  EXPECT_TRUE(registry.Contains("x"));
}

TEST(RegistryTest, EraseReturnsTheObject) {
  Registry& registry = FreshRegistry<3>();
  registry.Insert("x", &a_object, "a.cc");
  // Erasing an unknown name returns null, whereas Lookup of one is fatal.
  EXPECT_EQ(registry.Erase("missing"), nullptr);
  EXPECT_EQ(registry.Erase("x"), &a_object);
  EXPECT_FALSE(registry.Contains("x"));
  EXPECT_TRUE(registry.GetNames().empty());
}

TEST(RegistryTest, GetAllRegistriesListsNewestFirst) {
  // The order of these two calls matters: a registry comes into being when its signature is first
  // requested, so tag 4 must be requested before tag 5.
  Registry* older = &FreshRegistry<4>();
  Registry* newer = &FreshRegistry<5>();
  std::vector<Registry*> all = Registry::GetAllRegistries();
  auto newer_at = std::find(all.begin(), all.end(), newer);
  auto older_at = std::find(all.begin(), all.end(), older);
  ASSERT_NE(newer_at, all.end());
  ASSERT_NE(older_at, all.end());
  EXPECT_LT(newer_at, older_at);
}

TEST(RegistryTest, ManyNamesStayFindable) {
  Registry& registry = FreshRegistry<6>();
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(registry.Insert(absl::StrCat("name", i), &a_object, "a.cc"));
  }
  // Looking up after the last insertion also checks that early names are still found once the
  // table has grown.
  for (int i = 0; i < 200; ++i) {
    EXPECT_TRUE(registry.Contains(absl::StrCat("name", i))) << i;
  }
  EXPECT_EQ(registry.GetNames().size(), 200u);
}

TEST(AliasRegistryTest, InsertLookupAndList) {
  AliasRegistry& aliases = FreshAliases<1>();
  // Both spellings below reduce to shapes/circle.cc, so the second call agrees with the first in
  // target and file and is accepted.
  aliases.Insert("round", "Circle", "./shapes/circle.cc");
  aliases.Insert("round", "Circle", "shapes//circle.cc");  // a repeat
  aliases.Insert("ball", "Sphere", "sphere.cc");
  EXPECT_EQ(aliases.Lookup("round"), "Circle");
  EXPECT_TRUE(aliases.Contains("ball"));
  EXPECT_FALSE(aliases.Contains("Circle"));
  EXPECT_EQ(aliases.Find("cube"), nullptr);
  // The old entry must be gone afterwards: GetAliases replaces the contents of the list and does
  // not append.
  std::vector<std::string> list = {"stale"};
  aliases.GetAliases(&list);
  EXPECT_THAT(list, ElementsAre("ball", "round"));
}

TEST(RegistryDeathTest, NameFromTwoFilesIsFatal) {
  Registry& registry = FreshRegistry<7>();
  registry.Insert("Dup", &a_object, "./one/a.cc");
  // The base names match but the whole path counts. The message shows one/a.cc without its leading
  // ./ because paths are reduced before they are compared.
  EXPECT_DEATH(
      registry.Insert("Dup", &b_object, "two/a.cc"),
      "iter->second.filename == canonical_filename \\(one/a.cc vs. two/a.cc\\)"
      ".*: Object Dup is defined in different files. Please fix the name "
      "conflict.");
}

TEST(RegistryDeathTest, MissingNameIsFatal) {
  Registry& registry = FreshRegistry<8>();
  EXPECT_FALSE(registry.Contains("Nowhere"));
  EXPECT_DEATH(registry.Lookup("Nowhere"),
               "item != objects_.end\\(\\).*: Object \"Nowhere\" hasn't been "
               "defined; maybe you forgot to link the library containing this "
               "class, or BUILD rule of the library is missing \"alwayslink = "
               "1\"\\? This could also occur");
  EXPECT_DEATH(ShapeRegisterer::CreateByNameOrDie("Nowhere", 1),
               "Object \"Nowhere\" hasn't been defined");
}

TEST(AliasRegistryDeathTest, ConflictsAndMissingAliasesAreFatal) {
  AliasRegistry& aliases = FreshAliases<2>();
  aliases.Insert("round", "Circle", "circle.cc");
  // EXPECT_DEATH runs its statement in a child process, so the entry for round stays as inserted
  // above for the checks that follow. Here the file agrees and the target differs.
  EXPECT_DEATH(aliases.Insert("round", "Disk", "./circle.cc"),
               "iter->second.first == name \\(Circle vs. Disk\\).*round was "
               "defined for two different names. Please fix the alias "
               "conflict.");
  // The target agrees this time, but a second file is a conflict too.
  EXPECT_DEATH(aliases.Insert("round", "Circle", "other.cc"),
               "iter->second.second == canonical_filename \\(circle.cc vs. "
               "other.cc\\).*round is defined in two different files. Please "
               "fix the alias conflict.");
  EXPECT_DEATH(aliases.Lookup("square"),
               "item != aliases_.end\\(\\).*: Alias square hasn't been "
               "defined; maybe you forgot to link the library containing this "
               "class, or BUILD rule of the library is missing \"alwayslink = "
               "1\"\\?");
  EXPECT_DEATH(aliases.GetAliases(nullptr), "Check failed: aliases");
}

}  // namespace
}  // namespace registration_test
}  // namespace util_registration
