/*
 * Checks that mixed formatted and raw writes reach the target string immediately and leave the
 * stream good.
 */
#include "strings/numbers/ostringstream.h"

#include <iomanip>
#include <string>

#include "gtest/gtest.h"

namespace TOLVAx_strings {
namespace {

TEST(OStringStreamTest, AppendsEveryWriteAtOnce) {
  std::string target = "x=";
  OStringStream stream(&target);
  stream << 42;
  EXPECT_EQ(target, "x=42");  // nothing buffered
  stream << ' ' << std::setw(4) << std::setfill('0') << 7 << std::string("ab\0c", 4);
  // The explicit length 13 keeps the embedded NUL, which a plain literal would end at.
  EXPECT_EQ(target, std::string("x=42 0007ab\0c", 13));
  stream.put('!');
  stream.write("yz", 2);
  EXPECT_EQ(target.substr(13), "!yz");
  EXPECT_EQ(stream.str(), &target);
  EXPECT_TRUE(stream.good());
}

}  // namespace
}  // namespace TOLVAx_strings
