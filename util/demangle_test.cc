/*
 * Checks that function and type names demangle and that other strings come back unchanged.
 */
#include "util/demangle.h"

#include <string>
#include <typeinfo>
#include <vector>

#include "gtest/gtest.h"

namespace util {
namespace {

TEST(DemangleTest, MangledNamesBecomeReadableOthersStayAsTheyAre) {
  EXPECT_EQ(Demangle("_ZN4util8DemangleEPKc"), "util::Demangle(char const*)");
  EXPECT_EQ(Demangle(typeid(std::vector<int>).name()), "std::vector<int, std::allocator<int> >");
  // Includes the empty string and names that begin like mangled ones but break off.
  for (const char* plain : {"main", "", "_Z", "not a symbol", "_ZN4util"}) {
    EXPECT_EQ(Demangle(plain), plain);
  }
  std::string out = "at ";
  DemangleToString("_ZN4util8DemangleEPKc", &out);
  // Text that does not demangle is still appended, after what out already holds.
  DemangleToString(" x", &out);
  EXPECT_EQ(out, "at util::Demangle(char const*) x");
  EXPECT_TRUE(DemanglingIsSupported());
}

}  // namespace
}  // namespace util
