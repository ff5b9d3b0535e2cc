/*
 * Tests down_cast on valid and null pointers, and calls the crash function directly so that its
 * message is checked in builds without the dynamic_cast check too.
 */
#include "base/memory/casts.h"

#include <typeinfo>

#include "gtest/gtest.h"

namespace casts_test {

struct Shape {
  // A virtual member makes the type polymorphic, which dynamic_cast and a run-time typeid need.
  virtual ~Shape() = default;
};
struct Circle : Shape {
  int radius = 3;
};
struct Square : Shape {};

TEST(CastsTest, DownCastReachesTheDerivedObject) {
  Circle circle;
  Shape* shape = &circle;
  EXPECT_EQ(down_cast<Circle*>(shape)->radius, 3);
  EXPECT_EQ(down_cast<const Circle*>(static_cast<const Shape*>(shape)), &circle);
  EXPECT_EQ(down_cast<Circle*>(static_cast<Shape*>(nullptr)), nullptr);
}

TEST(CastsDeathTest, BadDownCastCrashNamesTheDemangledType) {
  Square square;
  const Shape& shape = square;
  // typeid on a reference to a polymorphic type names the real object, hence Square and not Shape.
  EXPECT_DEATH(casts_internal::BadDownCastCrash("down_cast", typeid(shape).name()),
               "down_cast: down_cast failed \\(actual type = casts_test::Square\\)");
  // A name the demangler cannot read is printed as it is.
  EXPECT_DEATH(casts_internal::BadDownCastCrash("cast", "?!"),
               "cast: down_cast failed \\(actual type = \\?!\\)");
}

}  // namespace casts_test
