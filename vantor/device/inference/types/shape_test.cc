/*
 * Checks Shape through its public calls: element count and text form, the mapping of axis numbers
 * to dimensions, in-place edits and the rank limit. The first two tests walk tables of cases and
 * label a failure with the shape's text. The last needs a death test, because too many dimensions
 * end the process instead of returning a status.
 */
#include "vantor/device/inference/types/shape.h"

#include "absl/status/status.h"
#include "gtest/gtest.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

TEST(ShapeTest, ElementCountAndText) {
  const struct {
    Shape shape;
    // A dimension of -1 or 0 makes the count 0; a shape without dimensions is a scalar and counts
    // 1.
    int32_t count;
    const char* text;
  } cases[] = {
      {Shape(), 1, "[]"},
      {Shape({1, 128, -1}), 0, "[1,128,-1]"},
      {Shape({3, 4, 5}), 60, "[3,4,5]"},
      {Shape({0, 7}), 0, "[0,7]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.shape.element_count(), c.count) << c.text;
    EXPECT_EQ(c.shape.DebugString(), c.text);
  }
}

TEST(ShapeTest, ResolveAxis) {
  const struct {
    Shape shape;
    // Negative axes count from the end, so -1 on rank 3 resolves to 2. A scalar takes 0 and -1 as
    // if its rank were 1.
    int axis;
    int resolved;  // -100: refused
  } cases[] = {
      {Shape(), 0, 0},          {Shape(), -1, 0},       {Shape(), 1, -100},
      {Shape({2, 3, 4}), -1, 2}, {Shape({2, 3, 4}), 2, 2}, {Shape({2, 3, 4}), 3, -100},
      {Shape({2, 3, 4}), -3, 0}, {Shape({2, 3, 4}), -4, -100},
  };
  for (const auto& c : cases) {
    absl::StatusOr<int> axis = c.shape.ResolveAxis(c.axis);
    if (c.resolved == -100) {
      EXPECT_EQ(axis.status().code(), absl::StatusCode::kInvalidArgument)
          << c.shape.DebugString() << " " << c.axis;
    } else {
      EXPECT_EQ(axis.value_or(-100), c.resolved) << c.shape.DebugString() << " " << c.axis;
    }
  }
  // The message carries both values: -4 + 3 = -1 is the adjusted axis, -4 the one passed in.
  EXPECT_EQ(Shape({2, 3, 4}).ResolveAxis(-4).status(),
            absl::InvalidArgumentError("Axis -1 (orig -4) out of bounds of rank 3"));
}

TEST(ShapeTest, EditsMoveLaterDimensions) {
  Shape shape({2, 3});
  shape.push_back(4);
  shape.insert(shape.begin(), 1);
  EXPECT_EQ(shape.DebugString(), "[1,2,3,4]");
  shape.erase(shape.begin() + 1);
  EXPECT_EQ(shape.DebugString(), "[1,3,4]");
  EXPECT_EQ(Shape(shape.subspan(1)).DebugString(), "[3,4]");
  EXPECT_EQ(Shape(shape.subspan(0, 2)).DebugString(), "[1,3]");
}

TEST(ShapeDeathTest, MoreThanSixDimensionsIsFatal) {
  const int dims[7] = {1, 1, 1, 1, 1, 1, 1};
  EXPECT_DEATH(Shape(dims, 7), "Max rank of 6, shape has 7");
}

}  // namespace
}  // namespace inference
}  // namespace device
}  // namespace vantor
