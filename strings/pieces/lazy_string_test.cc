/*
 * Walks one holder through set, copy and clear, checking that unset and set-to-empty stay distinct
 * states even though both read as "".
 */
#include "strings/pieces/lazy_string.h"

#include "gtest/gtest.h"

namespace TOLVAx_strings {
namespace {

TEST(LazyStringTest, SetClearCopy) {
  LazyString a;
  EXPECT_FALSE(a.is_set());
  // Comparing addresses, not contents, shows that an unset holder returns the shared object.
  EXPECT_EQ(&a.get(), &EmptyString());

  a.set("x");
  EXPECT_TRUE(a.is_set());
  EXPECT_EQ(a.get(), "x");
  a.set(a.get());  // self-aliasing
  EXPECT_EQ(a.get(), "x");

  LazyString b(a);
  EXPECT_EQ(b.get(), "x");
  a.set("y");
  EXPECT_EQ(b.get(), "x");  // a deep copy

  LazyString empty_set;
  empty_set.set("");
  EXPECT_TRUE(empty_set.is_set());
  LazyString unset;
  EXPECT_TRUE(unset.Equals(empty_set));
  b = empty_set;
  EXPECT_TRUE(b.is_set());
  // Copying from an unset holder must drop the value b already has.
  b = unset;
  EXPECT_FALSE(b.is_set());

  a.CopyFrom(a);
  EXPECT_EQ(a.get(), "y");
  a.clear();
  EXPECT_FALSE(a.is_set());
  EXPECT_EQ(a.get(), "");
}

}  // namespace
}  // namespace TOLVAx_strings
