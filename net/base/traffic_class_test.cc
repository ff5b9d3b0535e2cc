/*
 * Pins down how qos::TrafficClass converts to and from text, and how it maps to a type-of-service
 * byte, a request priority, a command-line flag and a serialized message. Loops over 0 to 11 cover
 * the valid values, while 12, the first number past them, stands for an invalid one. Failing
 * conversions are checked for their result and, where the function reports the problem, for the
 * exact text it logs.
 */
#include "net/base/traffic_class.h"

#include <string>

#include "absl/base/log_severity.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"

namespace net_base {
namespace {

using ::testing::ElementsAre;

constexpr auto kInvalid = static_cast<qos::TrafficClass>(12);

// StringToTrafficClass accepts surrounding blanks and any case, but OptionalTrafficClass built
// from the same text holds a value only for the exact name, here "LLQ3".
TEST(TrafficClassTest, TextTrimsAndIgnoresCaseWhereTheOptionalFormDoesNot) {
  struct Case {
    const char* text;
    qos::TrafficClass parsed;
    bool optional_present;
  };
  for (const Case& c : {Case{"af1", qos::AF1, false}, Case{" nc0 ", qos::NC0, false},
                        Case{"LLQ3", qos::LLQ3, true}, Case{"\tbe0\n", qos::BE0, false}}) {
    // Starts at a class that no case expects, so a parse that returned true without writing its
    // output would fail the next check.
    qos::TrafficClass tc = qos::BE1;
    ASSERT_TRUE(StringToTrafficClass(c.text, &tc)) << c.text;
    EXPECT_EQ(tc, c.parsed) << c.text;
    const OptionalTrafficClass optional{std::string(c.text)};
    EXPECT_EQ(optional.has_value(), c.optional_present) << c.text;
    if (c.optional_present) EXPECT_EQ(optional.value(), c.parsed);
  }
  // These cover the empty string, a number past LLQ3, a blank inside a name (trimming works on the
  // ends only) and a name cut short.
  for (const char* bad : {"", "LLQ4", "A F1", "BE"}) {
    qos::TrafficClass tc = qos::AF3;
    EXPECT_FALSE(StringToTrafficClass(bad, &tc)) << bad;
    // A failed parse leaves the output as it was.
    EXPECT_EQ(tc, qos::AF3) << bad;
  }
  EXPECT_EQ(StringToTrafficClassOrDefault("nope", qos::AF4), qos::AF4);
  EXPECT_EQ(StringToTrafficClassOrDefault("llq", qos::AF4), qos::LLQ);
}

TEST(TrafficClassTest, PriorityOrder) {
  EXPECT_TRUE(IsHigherPriorityThan(qos::AF1, qos::BE1));
  EXPECT_TRUE(IsHigherPriorityThan(qos::BE1, qos::LLQ));
  EXPECT_FALSE(IsHigherPriorityThan(qos::LLQ2, qos::AF2));
  // The highest and lowest bound every class.
  for (int n = 0; n <= 11; ++n) {
    const auto tc = static_cast<qos::TrafficClass>(n);
    EXPECT_TRUE(IsAtLeastPriority(tc, tc)) << n;
    EXPECT_FALSE(IsHigherPriorityThan(tc, tc)) << n;
    EXPECT_TRUE(IsAtLeastPriority(GetHighestTrafficClass(), tc)) << n;
    EXPECT_TRUE(IsAtLeastPriority(tc, GetLowestTrafficClass())) << n;
  }
  // The capture starts after the loop, so the single expected message comes from the comparison
  // with 12, which ranks even below LLQ.
  LogCapture log;
  EXPECT_TRUE(IsHigherPriorityThan(qos::LLQ, kInvalid));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError), ElementsAre("Invalid QoS 12"));
}

TEST(TrafficClassTest, NamesAndTypeOfService) {
  int tos = -1;
  ASSERT_TRUE(TrafficClassToIpTos(qos::NC1, &tos));
  // 224 is 56 << 2 and 116 below is 29 << 2, so both leave the two low bits of the byte clear.
  EXPECT_EQ(tos, 224);
  ASSERT_TRUE(TrafficClassToIpTos(qos::LLQ3, &tos));
  EXPECT_EQ(tos, 116);
  EXPECT_FALSE(TrafficClassToIpTos(kInvalid, &tos));
  // Still the value for LLQ3, because a refused class does not touch the output.
  EXPECT_EQ(tos, 116);
  EXPECT_EQ(TrafficClassToStringOrDefault(kInvalid, "none"), "none");
  for (int n = 0; n <= 11; ++n) {
    const auto tc = static_cast<qos::TrafficClass>(n);
    // Our name table and the schema's agree.
    EXPECT_EQ(TrafficClassToStringOrDefault(tc, ""), qos::TrafficClass_Name(tc)) << n;
  }
  EXPECT_FALSE(qos::TrafficClass_IsValid(12));
  EXPECT_EQ(qos::TrafficClass_Name(kInvalid), "");
}

TEST(TrafficClassTest, RequestPriorityByClass) {
  using base::RequestPriority;
  struct Case {
    OptionalTrafficClass tc;
    RequestPriority::RequestClass request_class;
  };
  // The name's prefix does not decide the request class: LLQ1 maps to BEST_EFFORT but LLQ2 to
  // TRANSFER. An empty optional counts as BEST_EFFORT.
  for (const Case& c : {Case{OptionalTrafficClass(), RequestPriority::BEST_EFFORT},
                        Case{OptionalTrafficClass(qos::BE0), RequestPriority::BEST_EFFORT},
                        Case{OptionalTrafficClass(qos::LLQ1), RequestPriority::BEST_EFFORT},
                        Case{OptionalTrafficClass(qos::NC1), RequestPriority::CONTROL},
                        Case{OptionalTrafficClass(qos::NC0), RequestPriority::CONTROL},
                        Case{OptionalTrafficClass(qos::AF4), RequestPriority::TRANSFER},
                        Case{OptionalTrafficClass(qos::LLQ2), RequestPriority::TRANSFER}}) {
    const RequestPriority p = TrafficClassToRequestPriority(c.tc);
    EXPECT_EQ(p.request_class(), c.request_class) << c.tc.value();
    EXPECT_FALSE(p.is_critical()) << c.tc.value();
  }
  // NC1 gave CONTROL above, so this fixes the number behind that enumerator as 6.
  EXPECT_EQ(TrafficClassToRequestPriority(OptionalTrafficClass(qos::NC1)).request_class(), 6);

  LogCapture log;
  EXPECT_EQ(TrafficClassToRequestPriority(OptionalTrafficClass(kInvalid)), RequestPriority());
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError), ElementsAre("Invalid QoS 12"));
}

TEST(TrafficClassFlagTest, EveryValueUnparsesToTextThatParsesBack) {
  for (int n = 0; n <= 11; ++n) {
    const qos::TrafficClassFlag flag(static_cast<qos::TrafficClass>(n));
    qos::TrafficClassFlag back(qos::LLQ);
    std::string error;
    ASSERT_TRUE(qos::AbslParseFlag(qos::AbslUnparseFlag(flag), &back, &error)) << n;
    EXPECT_EQ(static_cast<qos::TrafficClass>(back), flag.value);
  }
  qos::TrafficClassFlag flag;
  EXPECT_EQ(static_cast<qos::TrafficClass>(flag), qos::BE1);
  std::string error;
  EXPECT_FALSE(qos::AbslParseFlag("fast", &flag, &error));
  EXPECT_EQ(error, "Cannot parse TrafficClassFlag from: fast");
  // The death check runs the statement in a child process, so the abort does not end the test run.
  EXPECT_DEATH(qos::AbslUnparseFlag(qos::TrafficClassFlag(kInvalid)),
               "TrafficClass set to invalid enum value: 12");
}

TEST(TrafficClassValueTest, WireForm) {
  qos::TrafficClassValue value;
  EXPECT_EQ(value.SerializeAsString(), "");
  value.set_traffic_class_1(qos::BE1);
  // BE1 is 0, yet a field that was set is written out: the tag byte 0x08, then the value. The
  // explicit length keeps the zero byte in the string.
  EXPECT_EQ(value.SerializeAsString(), std::string("\x08\x00", 2));

  // 12 is no class: kept among the unknown fields, field 1 unset.
  const std::string twelve("\x08\x0c", 2);
  qos::TrafficClassValue parsed;
  ASSERT_TRUE(parsed.ParseFromString(twelve));
  EXPECT_FALSE(parsed.has_traffic_class_1());
  EXPECT_EQ(parsed.SerializeAsString(), twelve);
  // Parsing clears the message first, so the unknown 12 is gone. 0x0b is 11, the last valid class.
  ASSERT_TRUE(parsed.ParseFromString(std::string("\x08\x0b", 2)));
  EXPECT_EQ(parsed.traffic_class_1(), qos::LLQ3);
}

}  // namespace
}  // namespace net_base
