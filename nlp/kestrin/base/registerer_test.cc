/*
 * Exercises a process-wide table of factories, through which an object is made from an alias and a
 * constructor argument. The two small shapes echo their argument, so a description tells both
 * which class was built and what it was given. An entry lives as long as its wrapper object, so
 * the tests use scope to add and remove entries, and each test starts and ends with none of its
 * own left behind.
 */
#include "nlp/kestrin/base/registerer.h"

#include <memory>
#include <string>
#include <utility>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace kestrin {
namespace base {
namespace {

using ::testing::ElementsAre;

struct Shape {
  virtual ~Shape() = default;
  virtual std::string Describe() const = 0;
};

struct Circle : Shape {
  explicit Circle(std::string spec) : spec(std::move(spec)) {}
  std::string Describe() const override { return "circle " + spec; }
  std::string spec;
};

struct Square : Shape {
  explicit Square(std::string spec) : spec(std::move(spec)) {}
  std::string Describe() const override { return "square " + spec; }
  std::string spec;
};

using ShapeRegisterer = FactoryRegisterer<Shape, int, std::string>;
using ShapeClasses = ClassRegisterer<Shape, int, std::string>;

TEST(RegistererTest, CreatesByAliasWhileRegistered) {
  {
    RegistererWrapper<ShapeRegisterer> circle("Circle", "CIRCLE", __FILE__, 0,
                                              &ShapeClasses::Create<Circle>);
    RegistererWrapper<ShapeRegisterer> square("Square", "SQUARE", __FILE__, 1,
                                              &ShapeClasses::Create<Square>);
    // ElementsAre compares the order too: CIRCLE comes before SQUARE.
    EXPECT_THAT(ShapeRegisterer::GetAliases(), ElementsAre("CIRCLE", "SQUARE"));
    const std::string spec = "r=2";
    std::unique_ptr<Shape> made = ShapeRegisterer::CreateByAlias("SQUARE", spec);
    EXPECT_EQ(made->Describe(), "square r=2");
    // The temporary object lives to the end of the full expression, long enough for Describe to
    // return its string by value.
    EXPECT_EQ(ShapeRegisterer::CreateByAlias("CIRCLE", spec)->Describe(), "circle r=2");
    // Creation works on a copy of the argument.
    EXPECT_EQ(spec, "r=2");
  }
  // Destroyed registerers take their names and aliases with them, so they
  // may be registered again.
  EXPECT_THAT(ShapeRegisterer::GetAliases(), ElementsAre());
  RegistererWrapper<ShapeRegisterer> again("Circle", "CIRCLE", __FILE__, 0,
                                           &ShapeClasses::Create<Circle>);
  EXPECT_EQ(ShapeRegisterer::CreateByAlias("CIRCLE", "x")->Describe(), "circle x");
}

TEST(RegistererTest, DuplicatesAndUnknownAliasesStopTheProcess) {
  RegistererWrapper<ShapeRegisterer> circle("Circle", "CIRCLE", __FILE__, 0,
                                            &ShapeClasses::Create<Circle>);
  // The clash is by name alone, since the alias is new. The statement runs in a child process, so
  // the parent's table still holds only circle for the checks below.
  EXPECT_DEATH(RegistererWrapper<ShapeRegisterer>("Circle", "ROUND", "other.cc", 0,
                                                  &ShapeClasses::Create<Circle>),
               "Object Circle is defined in multiple files\\.");
  // Now the name is new and the alias is the one taken.
  EXPECT_DEATH(RegistererWrapper<ShapeRegisterer>("Round", "CIRCLE", __FILE__, 0,
                                                  &ShapeClasses::Create<Circle>),
               "Alias CIRCLE registered twice\\.");
  EXPECT_DEATH(ShapeRegisterer::CreateByAlias("X", ""), "Undefined alias \"X\"");
}

}  // namespace
}  // namespace base
}  // namespace kestrin
