/*
 * Checks IPRange parsing, packing, arithmetic, interval splitting, random choice and flag forms,
 * mostly by comparing readable literals. Addr and Range turn text into values and Texts turns
 * ranges back into text, so most cases rest on the strict parser that the first test covers. Tests
 * often reuse one output variable across calls, so the order of calls matters: a value left by an
 * earlier call shows whether a refusal wrote, cleared or kept the output. LogCapture is declared
 * before the calls whose error messages are compared.
 */
#include "net/base/ip_range.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"

namespace net_base {
namespace {

using ::testing::ElementsAre;

IPAddress Addr(const char* text) { return StringToIPAddressOrDie(text); }

// The literal must satisfy the strict parser, so host bits are not allowed here. EXPECT_TRUE is
// used because a fatal ASSERT cannot return from a function with a result; a bad literal is
// reported and the test carries on.
IPRange Range(const char* text) {
  IPRange range;
  EXPECT_TRUE(StringToIPRange(text, &range)) << text;
  return range;
}

// Keeps the order of the input, so an ElementsAre on the result checks the sequence of prefixes as
// well as their values.
std::vector<std::string> Texts(const std::vector<IPRange>& ranges) {
  std::vector<std::string> out;
  for (const IPRange& r : ranges) out.push_back(r.ToString());
  return out;
}

// Runs each text through both parsers. A row with a null strict column but a truncated value has
// host bits set and is otherwise well formed; two nulls mean the text itself is malformed.
TEST(IPRangeParseTest, Table) {
  struct Case {
    const char* text;
    const char* strict;     // null: refused
    const char* truncated;  // null: refused
  };
  const Case cases[] = {
      {"10.0.0.0/8", "10.0.0.0/8", "10.0.0.0/8"},
      {"10.0.0.1/8", nullptr, "10.0.0.0/8"},
      {"10.0.0.0/255.0.0.0", "10.0.0.0/8", "10.0.0.0/8"},
      {"10.0.0.0/0.0.0.0", nullptr, "0.0.0.0/0"},
      {"0.0.0.0/0.0.0.0", "0.0.0.0/0", "0.0.0.0/0"},
      {"10.0.0.0/255.0.255.0", nullptr, nullptr},
      {"10.0.0.0/33", nullptr, nullptr},
      {"10.0.0.0/", nullptr, nullptr},
      {"10.0.0.0/ 8", nullptr, nullptr},
      {"10.0.0.0/8 ", nullptr, nullptr},
      {"10.0.0.0/+8", nullptr, nullptr},
      {"10.0.0.0/08", "10.0.0.0/8", "10.0.0.0/8"},
      {"10.0.0.0/99999999999", nullptr, nullptr},
      {"::/129", nullptr, nullptr},
      {"::/0", "::/0", "::/0"},
      {"::/ffff::", nullptr, nullptr},
      {"1.2.3.4", "1.2.3.4/32", "1.2.3.4/32"},
      {"2001:db8::1", "2001:db8::1/128", "2001:db8::1/128"},
      {"2001:db8::1/32", nullptr, "2001:db8::/32"},
      {"x/8", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    IPRange range;
    EXPECT_EQ(StringToIPRange(c.text, &range), c.strict != nullptr) << c.text;
    if (c.strict != nullptr) EXPECT_EQ(range.ToString(), c.strict);
    IPRange truncated;
    EXPECT_EQ(StringToIPRangeAndTruncate(c.text, &truncated), c.truncated != nullptr) << c.text;
    if (c.truncated != nullptr) EXPECT_EQ(truncated.ToString(), c.truncated);
  }
}

TEST(IPRangePackedTest, FormsAndRefusals) {
  const std::pair<const char*, std::string> cases[] = {
      {"10.0.0.0/8", std::string("\xd0\x0a", 2)},
      {"10.1.0.0/16", std::string("\xd8\x0a\x01", 3)},
      {"0.0.0.0/0", std::string("\xc8", 1)},
      {"::/0", std::string("\x00", 1)},
      {"2001:db8::/32", std::string("\x20\x20\x01\x0d\xb8", 5)},
      {"10.0.0.0/9", std::string("\xd1\x0a", 2)},
  };
  for (const auto& [text, packed] : cases) {
    EXPECT_EQ(Range(text).ToPackedString(), packed) << text;
    IPRange back;
    ASSERT_TRUE(PackedStringToIPRange(packed, &back)) << text;
    EXPECT_EQ(back, Range(text));
  }
  LogCapture log;
  IPRange range;
  // 0x96 is 150, which lies between the IPv6 lengths ending at 128 and the IPv4 ones starting at
  // 200, so it belongs to neither family.
  EXPECT_FALSE(PackedStringToIPRange(std::string("\x96", 1), &range));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Invalid netmask 150 passed to PackedStringToIPRange. Valid ranges "
                          "are: 0-128 and 200-232."));
  EXPECT_FALSE(PackedStringToIPRange(std::string("\xd0\x0a\x00\x00\x01", 5), &range));
  // Five address bytes follow the length, one more than an IPv4 address has, even though the extra
  // one is zero.
  EXPECT_FALSE(PackedStringToIPRange(std::string("\xd0\x0a\x00\x00\x00\x00", 6), &range));
  EXPECT_FALSE(PackedStringToIPRange("", &range));
  EXPECT_TRUE(range.empty()) << "a refused packed range was written";
  EXPECT_EQ(IPRange().ToPackedString(), "");
}

TEST(IPRangeTest, NetworkAndBroadcast) {
  EXPECT_EQ(Range("10.0.0.0/8").broadcast_address(), Addr("10.255.255.255"));
  EXPECT_EQ(Range("0.0.0.0/0").broadcast_address(), Addr("255.255.255.255"));
  EXPECT_EQ(Range("::/0").broadcast_address(), Addr("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"));
  EXPECT_EQ(Range("1.2.3.4").broadcast_address(), Addr("1.2.3.4"));
  EXPECT_EQ(Range("10.0.0.0/8").network_address(), Addr("10.0.0.0"));
  // A negative length comes back as exactly -1, whatever its value, with an empty address; a
  // length of 40 is cut to the IPv4 width of 32.
  int length = -3;
  LogCapture log;
  EXPECT_TRUE(ipaddress_internal::TruncateIPAndLength(Addr("1.2.3.4"), &length).empty());
  EXPECT_EQ(length, -1);
  length = 40;
  EXPECT_EQ(ipaddress_internal::TruncateIPAndLength(Addr("1.2.3.4"), &length), Addr("1.2.3.4"));
  EXPECT_EQ(length, 32);
}

TEST(IPRangeTest, ScopeIdSurvivesArithmetic) {
  const IPAddress scoped = *MakeIPAddressWithScopeId(Addr("fe80::1").ipv6_address(), 7);
  const IPRange range(scoped, 64);
  EXPECT_EQ(range.host().scope_id(), 7u);
  EXPECT_EQ(range.broadcast_address().scope_id(), 7u);
  IPAddress next;
  ASSERT_TRUE(IPAddressPlusN(scoped, 1, &next));
  EXPECT_EQ(next, *MakeIPAddressWithScopeId(Addr("fe80::2").ipv6_address(), 7));
  // A /8 truncation leaves the fe80 shape, so the id is dropped.
  EXPECT_EQ(IPRange(scoped, 8).host().scope_id(), 0u);
}

TEST(IPRangeTest, BytesOfACompactScopeIdAreAddressBitsInArithmetic) {
  // Inside ff02::/32 bytes 4-7 hold the compact scope id; every value of the
  // range still has an address of its own, so intervals end.
  IPRange multicast;
  // 0x40 is 64, so these three bytes are ff02::/64. Its first and last addresses must then produce
  // that one prefix again.
  ASSERT_TRUE(PackedStringToIPRange(std::string("\x40\xff\x02", 3), &multicast));
  std::vector<IPRange> out;
  ASSERT_TRUE(IPAddressIntervalToSubnets(multicast.host(), multicast.broadcast_address(), &out));
  EXPECT_THAT(Texts(out), ElementsAre("ff02::/64"));
  const IPRange wide = Range("ff02::/32");
  ASSERT_TRUE(IPAddressIntervalToSubnets(wide.host(), wide.broadcast_address(), &out));
  EXPECT_THAT(Texts(out), ElementsAre("ff02::/32"));
  // A /32 leaves 96 host bits, so the last address has index 2^96 - 1.
  EXPECT_EQ(IndexInRange(wide, wide.broadcast_address()), (absl::uint128(1) << 96) - 1);
}

TEST(IPRangeTest, MaskHelpers) {
  int length = -1;
  EXPECT_TRUE(NetMaskToMaskLength(Addr("255.255.255.0"), &length));
  EXPECT_EQ(length, 24);
  EXPECT_TRUE(NetMaskToMaskLength(Addr("ffff:ffff::"), &length));
  EXPECT_EQ(length, 32);
  // The ones of a mask must be contiguous from the top; a gap has no prefix length.
  EXPECT_FALSE(NetMaskToMaskLength(Addr("255.0.255.0"), &length));
  EXPECT_FALSE(NetMaskToMaskLength(IPAddress(), &length));
  IPAddress mask;
  EXPECT_TRUE(MaskLengthToIPAddress(AF_INET, 20, &mask));
  // 20 bits are two full bytes and four bits of the third, 0xf0 or 240.
  EXPECT_EQ(mask, Addr("255.255.240.0"));
  EXPECT_TRUE(MaskLengthToIPAddress(AF_INET6, 128, &mask));
  EXPECT_EQ(mask, Addr("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"));
  EXPECT_TRUE(MaskLengthToIPAddress(AF_INET, 0, &mask));
  EXPECT_EQ(mask, Addr("0.0.0.0"));
  EXPECT_FALSE(MaskLengthToIPAddress(AF_INET, 33, &mask));
  EXPECT_FALSE(MaskLengthToIPAddress(AF_INET6, -1, &mask));
  EXPECT_FALSE(MaskLengthToIPAddress(0, 8, &mask));
}

TEST(IPRangeArithmeticTest, PlusN) {
  IPAddress r;
  EXPECT_TRUE(IPAddressPlusN(Addr("10.0.0.255"), 1, &r));
  EXPECT_EQ(r, Addr("10.0.1.0"));
  EXPECT_FALSE(IPAddressPlusN(Addr("255.255.255.255"), 1, &r));
  EXPECT_EQ(r, Addr("0.0.0.0")) << "the wrapped result is written";
  // Subtracting one from zero borrows through all 128 bits, so the result is all ones and the wrap
  // is reported.
  EXPECT_FALSE(IPAddressPlusN(Addr("::"), -1, &r));
  EXPECT_EQ(r, Addr("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"));
  EXPECT_TRUE(IPAddressPlusN(Addr("10.0.1.0"), -256, &r));
  EXPECT_EQ(r, Addr("10.0.0.0"));
  // A recognisable value is stored first, so the check after the refused offset of 2^32 can tell
  // "not written" from "written as zero".
  r = Addr("9.9.9.9");
  EXPECT_FALSE(IPAddressPlusN(Addr("1.2.3.4"), absl::int128(1) << 32, &r));
  EXPECT_EQ(r, Addr("9.9.9.9")) << "an out-of-range offset wrote the result";
  EXPECT_TRUE(IPAddressPlusN(Addr("::1"), 0, &r));
  EXPECT_EQ(r, Addr("::1"));
  // The carry has to cross a 32-bit boundary: 0xffffffff + 1 is 2^32, written ::1:0:0.
  EXPECT_TRUE(IPAddressPlusN(Addr("::ffff:ffff"), 1, &r));
  EXPECT_EQ(r, Addr("::1:0:0"));
}

TEST(IPRangeArithmeticTest, Indexes) {
  // The offset is 1 * 256 + 5 = 261.
  EXPECT_EQ(IndexInRange(Range("10.0.0.0/16"), Addr("10.0.1.5")), 261);
  LogCapture log;
  // A /16 holds 65536 addresses, so 65535 is the last valid index and 65536 is the first refused
  // one.
  EXPECT_TRUE(NthAddressInRange(Range("10.0.0.0/16"), 65536).empty());
  EXPECT_EQ(NthAddressInRange(Range("10.0.0.0/16"), 65535), Addr("10.0.255.255"));
  EXPECT_EQ(IndexInRange(Range("10.0.0.0/16"), Addr("10.1.0.0")), ~absl::uint128(0));
  EXPECT_EQ(IndexInRange(Range("10.0.0.0/16"), Addr("::1")), ~absl::uint128(0));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("10.0.0.0/16 does not contain index 65536",
                          "10.1.0.0 is not within 10.0.0.0/16", "::1 is not within 10.0.0.0/16"));
  // ::/0 has 2^128 addresses, a count that a uint128 cannot hold, so its largest value must still
  // pass as an index.
  EXPECT_TRUE(IsRangeIndexValid(Range("::/0"), ~absl::uint128(0)));
  EXPECT_TRUE(IsRangeIndexValid(Range("0.0.0.0/0"), 0xffffffffu));
  EXPECT_FALSE(IsRangeIndexValid(Range("0.0.0.0/0"), absl::uint128(1) << 32));
  EXPECT_EQ(NthAddressInRange(Range("::/0"), ~absl::uint128(0)),
            Addr("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"));
}

TEST(IPRangeArithmeticTest, IntervalToSubnets) {
  std::vector<IPRange> out;
  ASSERT_TRUE(IPAddressIntervalToSubnets(Addr("10.0.0.1"), Addr("10.0.0.6"), &out));
  EXPECT_THAT(Texts(out), ElementsAre("10.0.0.1/32", "10.0.0.2/31", "10.0.0.4/31", "10.0.0.6/32"));
  ASSERT_TRUE(IPAddressIntervalToSubnets(Addr("0.0.0.0"), Addr("255.255.255.255"), &out));
  EXPECT_THAT(Texts(out), ElementsAre("0.0.0.0/0"));
  ASSERT_TRUE(IPAddressIntervalToSubnets(Addr("255.255.255.254"), Addr("255.255.255.255"), &out));
  EXPECT_THAT(Texts(out), ElementsAre("255.255.255.254/31"));
  ASSERT_TRUE(IPAddressIntervalToSubnets(Addr("::"), Addr("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"),
                                         &out));
  EXPECT_THAT(Texts(out), ElementsAre("::/0"));
  // The vector still holds ::/0 from the call above, so finding it empty shows that a reversed
  // interval clears it.
  EXPECT_FALSE(IPAddressIntervalToSubnets(Addr("10.0.0.6"), Addr("10.0.0.1"), &out));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(IPAddressIntervalToSubnets(Addr("10.0.0.1"), Addr("::1"), &out));
}

TEST(IPRangeArithmeticTest, Subtract) {
  std::vector<IPRange> out;
  ASSERT_TRUE(SubtractIPRange(Range("10.0.0.0/22"), Range("10.0.0.0/24"), &out));
  EXPECT_THAT(Texts(out), ElementsAre("10.0.1.0/24", "10.0.2.0/23"));
  ASSERT_TRUE(SubtractIPRange(Range("::/0"), Range("8000::/1"), &out));
  EXPECT_THAT(Texts(out), ElementsAre("::/1"));
  // Equal ranges are refused, not answered with an empty success.
  EXPECT_FALSE(SubtractIPRange(Range("10.0.0.0/22"), Range("10.0.0.0/22"), &out));
  EXPECT_FALSE(SubtractIPRange(Range("10.0.0.0/22"), Range("11.0.0.0/24"), &out));
  EXPECT_TRUE(out.empty());
}

TEST(IPRangeTest, RandomStaysInside) {
  // The IPv6 lengths fall below, on and above 64 bits, and the /32 and /128 hosts leave only one
  // possible answer.
  for (const char* text : {"10.0.0.0/30", "0.0.0.0/0", "1.2.3.4/32", "::/0", "2001:db8::/32",
                           "2001:db8::/64", "2001:db8::/100", "::1/128"}) {
    const IPRange range = Range(text);
    for (int k = 0; k < 50; ++k) {
      const IPAddress ip = ChooseRandomIPAddress(range);
      // Truncating the chosen address to the range's length must give the range back, which proves
      // that no prefix bit changed.
      EXPECT_EQ(IPRange(ip, range.length()), range) << text << " gave " << ip;
    }
  }
  LogCapture log;
  EXPECT_TRUE(ChooseRandomIPAddress(IPRange()).empty());
}

TEST(IPRangeTest, SixToFour) {
  IPRange v6;
  ASSERT_TRUE(Get6to4IPv6Range(Range("192.0.2.0/24"), &v6));
  EXPECT_EQ(v6.ToString(), "2002:c000:200::/40");
  EXPECT_FALSE(Get6to4IPv6Range(Range("::/0"), &v6));
}

TEST(IPRangeTest, OrderHashAndFlags) {
  EXPECT_TRUE(IPRange() < Range("0.0.0.0/0"));
  EXPECT_FALSE(Range("0.0.0.0/0") < IPRange());
  EXPECT_TRUE(Range("10.0.0.0/8") < Range("10.0.0.0/9"));
  EXPECT_TRUE(Range("10.0.0.0/9") < Range("11.0.0.0/8"));
  EXPECT_EQ(HashIPRange(IPRange()), 0u);
  EXPECT_NE(HashIPRange(Range("10.0.0.0/8")), HashIPRange(Range("10.0.0.0/9")));
  IPRange range;
  std::string error;
  // Empty text is a valid flag value meaning the empty range, so the default round-trips; the log
  // text uses a visible placeholder instead.
  EXPECT_TRUE(AbslParseFlag("", &range, &error));
  EXPECT_TRUE(range.empty());
  EXPECT_EQ(AbslUnparseFlag(range), "");
  EXPECT_FALSE(AbslParseFlag("10.0.0.1/8", &range, &error));
  EXPECT_TRUE(AbslParseFlag("10.0.0.0/8", &range, &error));
  EXPECT_EQ(AbslUnparseFlag(range), "10.0.0.0/8");
  EXPECT_EQ(IPRangeLogText(IPRange()), "<uninitialized IPRange>");
}

}  // namespace
}  // namespace net_base
