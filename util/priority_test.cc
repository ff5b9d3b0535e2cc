/*
 * Checks the priority table, its conversions to and from request priorities, and the value and
 * printed form of RequestPriority itself. The conversion tests use raw class numbers as well as
 * named classes, so that the fallback branches are reached too.
 */
#include "util/priority.h"

#include <sstream>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace util {
namespace {

using ::base::RequestPriority;

std::string Print(RequestPriority p) {
  std::ostringstream os;
  os << p;
  return os.str();
}

// The cast lets a test build classes that have no printed name, such as 3 and 7.
RequestPriority FromClass(int request_class, bool critical) {
  return RequestPriority(
      static_cast<RequestPriority::RequestClass>(request_class), critical);
}

TEST(PriorityTest, NamesAndCanonicalValues) {
  // The leftover 7 shows that the function clears the vector before filling it.
  std::vector<Priority> all = {7};
  GetAllPriorities(&all);
  EXPECT_THAT(all, ::testing::ElementsAre(10, 50, 100));

  // The inputs sit on both sides of each step, such as 49 and 50 or 99 and 100, with values below
  // the lowest and above the highest name.
  const std::pair<Priority, Priority> canonical[] = {
      {0, 10}, {-5, 10}, {10, 10}, {49, 10}, {50, 50},
      {75, 50}, {99, 50}, {100, 100}, {1000, 100}};
  for (auto [in, want] : canonical) {
    EXPECT_EQ(CanonicalizePriority(in), want) << in;
  }

  EXPECT_STREQ(Priority2String(50), "expedited");
  EXPECT_EQ(Priority2String(75), nullptr);
  EXPECT_EQ(AbslUnparseFlag(100), "assured");
  EXPECT_EQ(AbslUnparseFlag(75), "75");
}

TEST(PriorityTest, ParsingIsExact) {
  Priority p = 1;
  EXPECT_TRUE(String2Priority("besteffort", &p));
  EXPECT_EQ(p, 10);
  // Wrong case, a trailing space, an empty name and a number are all refused, even "50", the value
  // of a named priority.
  for (absl::string_view bad : {"Assured", "ASSURED", "assured ", "", "50"}) {
    // Reset for each input, so the check below shows that a failed parse leaves the output alone.
    p = 1;
    EXPECT_FALSE(String2Priority(bad, &p)) << bad;
    EXPECT_EQ(p, 1) << bad;
  }
  std::string error = "untouched";
  EXPECT_TRUE(AbslParseFlag("assured", &p, &error));
  EXPECT_EQ(p, 100);
  EXPECT_FALSE(AbslParseFlag("Expedited", &p, &error));
  EXPECT_EQ(error, "untouched");
}

TEST(PriorityTest, ConversionsToAndFromRequestPriorities) {
  EXPECT_EQ(Priority2RequestPriority(100),
            RequestPriority(RequestPriority::USER_FACING, true));
  EXPECT_EQ(Priority2RequestPriority(50),
            RequestPriority(RequestPriority::TRANSFER, true));
  EXPECT_EQ(Priority2RequestPriority(10),
            RequestPriority(RequestPriority::BEST_EFFORT, true));
  EXPECT_EQ(Priority2RequestPriority(75), RequestPriority());
  // The round trip holds from this side only: classes 4 and 6 both become 100, so going back from
  // 100 cannot tell them apart.
  for (Priority p : {10, 50, 100}) {
    EXPECT_EQ(RequestPriority2Priority(Priority2RequestPriority(p)), p);
  }
  const std::pair<int, Priority> by_class[] = {
      {0, 10}, {1, 10}, {2, 50}, {3, 10}, {4, 100},
      {5, 10}, {6, 100}, {7, 10}, {20, 10}};
  // Passing false here, where the round trip above used critical priorities, shows that the flag
  // does not affect the result.
  for (auto [request_class, want] : by_class) {
    EXPECT_EQ(RequestPriority2Priority(FromClass(request_class, false)), want)
        << request_class;
  }
}

TEST(RequestPriorityTest, BitsAndText) {
  RequestPriority p;
  // The class sits above the critical bit: class 4 doubled plus 1 is 9. CONTROL below is class 6
  // with the bit clear, which makes 12.
  EXPECT_EQ(p.value(), 9);
  EXPECT_EQ(p.request_class(), RequestPriority::USER_FACING);
  EXPECT_TRUE(p.is_critical());
  EXPECT_EQ(Print(p), "USER_FACING:critical");

  RequestPriority control(RequestPriority::CONTROL, false);
  EXPECT_EQ(control.value(), 12);
  EXPECT_EQ(Print(control), "CONTROL:non-critical");

  // Setting one field must keep the other: the class survives this call, and the flag survives the
  // class change after it.
  control.set_is_critical(true);
  EXPECT_EQ(control.request_class(), RequestPriority::CONTROL);
  control.set_request_class(RequestPriority::TRANSFER);
  EXPECT_TRUE(control.is_critical());
  EXPECT_EQ(Print(control), "TRANSFER:critical");

  control.Swap(&p);
  EXPECT_EQ(Print(p), "TRANSFER:critical");
  EXPECT_EQ(Print(control), "USER_FACING:critical");

  // A class without a name still prints the colon and the flag.
  EXPECT_EQ(Print(FromClass(3, false)), ":non-critical");  // odd class
  EXPECT_EQ(Print(FromClass(7, true)), ":critical");       // byte 15 > 13
  EXPECT_EQ(Print(FromClass(0, false)), "BEST_EFFORT:non-critical");
}

}  // namespace
}  // namespace util
