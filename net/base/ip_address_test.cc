/*
 * Checks the parsing, printing, classifying, ordering, hashing and packing of IP addresses and of
 * address-port pairs, as well as their use as flags and in logs. Values mostly come from text
 * through two small helpers and are compared as values or as printed text, often in tables that
 * mix accepted and refused inputs. Tests that expect log messages create a LogCapture just before
 * the calls concerned and match the exact list, so a further message of that severity fails them
 * too. Some expectations hold for Linux: an interface named lo and the number 10 for AF_INET6.
 */
#include "net/base/ip_address.h"

#include <arpa/inet.h>

#include <cstring>
#include <set>
#include <string>

#include "absl/container/flat_hash_set.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"

namespace net_base {
namespace {

using ::testing::HasSubstr;

// Hands back a bare address with no status to look at, so it suits literals that must parse.
// Refusals are tested with StringToIPAddress instead.
IPAddress Ip(const char* text) { return StringToIPAddressOrDie(text); }

IPAddress Scoped(const char* text, unsigned scope) {
  // The text has to be an address that takes a scope id, such as fe80::1; if it is refused, the
  // status is printed with the failure.
  absl::StatusOr<IPAddress> ip = MakeIPAddressWithScopeId(Ip(text).ipv6_address(), scope);
  EXPECT_TRUE(ip.ok()) << ip.status();
  return *ip;
}

TEST(IPAddressParseTest, StrictTextTable) {
  struct Case {
    const char* text;
    bool ok;
  };
  // The refused rows mark the limits of the grammar: a leading zero in a dotted octet, also in an
  // IPv6 tail; blanks at either end; a :: beside eight written groups, where nothing is left for
  // it to stand for; brackets; and a zone suffix. A dotted tail counts as two groups, so six
  // groups may precede it but seven may not.
  const Case cases[] = {
      {"1.2.3.4", true},          {"0.0.0.0", true},          {"255.255.255.255", true},
      {"1.2.3", false},           {"1.2.3.4.", false},        {"01.2.3.4", false},
      {"256.1.1.1", false},       {" 1.2.3.4", false},        {"1..2.3", false},
      {"", false},                {"1.2.3.-4", false},        {"1.2.3.4 ", false},
      {"::", true},               {":1::2", false},           {":::1", false},
      {"1:2:3:4:5:6:7:8", true},  {"1:2:3::4:5:6:7:8", false},  {"1:2:3:4:5:6:7:8:", false},
      {"1:2:3:4:5:6:7::", true},  {"::ffff:1.2.3.4", true},   {"1:2:3:4:5:6:1.2.3.4", true},
      {"1:2:3:4:5:6:7:1.2.3.4", false},                       {"1:2:3:4:5:6:7", false},
      {"12345::", false},         {"1::2::3", false},         {"1:", false},
      {"[::1]", false},           {"fe80::1%1", false},       {"::1.2.3", false},
      {"::01.2.3.4", false},      {"ABCD::EF", true},         {"1:2:3:4:5:6:7:8:9", false},
  };
  for (const Case& c : cases) {
    // Starts from an address that is in none of the rows, so finding it unchanged shows that a
    // refused text left the output alone.
    IPAddress ip = IPAddress::Loopback4();
    EXPECT_EQ(StringToIPAddress(c.text, &ip), c.ok) << c.text;
    if (!c.ok) EXPECT_EQ(ip, IPAddress::Loopback4()) << "failure wrote the output: " << c.text;
  }
  // A null output is allowed and makes the call a plain validity check.
  EXPECT_TRUE(StringToIPAddress("1.2.3.4", nullptr));
}

TEST(IPAddressParseTest, SevenGroupsAndDoubleColonGiveOneZeroGroup) {
  // Seven written groups leave one for the :: to fill, at either end of the text. Printing such an
  // address is a separate matter from reading it.
  EXPECT_EQ(Ip("1:2:3:4:5:6:7::"), Ip("1:2:3:4:5:6:7:0"));
  EXPECT_EQ(Ip("::2:3:4:5:6:7:8"), Ip("0:2:3:4:5:6:7:8"));
  EXPECT_EQ(Ip("1:2::7:8").ToString(), "1:2::7:8");
}

TEST(IPAddressTextTest, CanonicalTable) {
  // The longest run of zero groups becomes ::, and the first one wins a tie: 2001:db8:0:0:1:0:0:1
  // has two runs of two and shortens the first, while in 1:0:0:2:0:0:0:3 the run of three wins. A
  // single zero group stays 0. Hex digits come out in lower case without leading zeros.
  const std::pair<const char*, const char*> cases[] = {
      {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
      {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},
      {"::ffff:10.0.0.1", "::ffff:10.0.0.1"},
      {"::10.0.0.1", "::10.0.0.1"},
      {"::1", "::1"},
      {"::0.0.0.1", "::1"},
      {"::1:2", "::0.1.0.2"},  // bytes 12-13 not zero: the dotted tail
      {"::", "::"},
      {"1::", "1::"},
      {"1:0:0:2:0:0:0:3", "1:0:0:2::3"},
      {"1:0:0:2:0:0:3:4", "1::2:0:0:3:4"},
      {"ABCD:0DB8::0001", "abcd:db8::1"},
      {"010.0.0.1", nullptr},
  };
  for (const auto& [in, out] : cases) {
    IPAddress ip;
    // A null second column marks a text that must be refused.
    if (out == nullptr) {
      EXPECT_FALSE(StringToIPAddress(in, &ip)) << in;
      continue;
    }
    ASSERT_TRUE(StringToIPAddress(in, &ip)) << in;
    EXPECT_EQ(ip.ToString(), out);
    char buffer[IPAddress::kMaxTextLength];
    // The returned pointer is at the terminating zero, so buffer to end is the text without it.
    char* end = ip.ToCharBuf(buffer);
    EXPECT_EQ(*end, '\0');
    EXPECT_EQ(std::string(buffer, end), out);
    // Reading the printed text back catches a shortening that would lose or move a group.
    IPAddress back;
    ASSERT_TRUE(StringToIPAddress(out, &back));
    EXPECT_EQ(back, ip);
  }
  // The longest texts fit the buffer.
  EXPECT_LT(Ip("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff").ToString().size(),
            IPAddress::kMaxTextLength);
  // This text has 22 characters and the one above 39. The comparison is strict because size()
  // leaves out the terminating zero, which needs room in the buffer as well.
  EXPECT_LT(Ip("::ffff:255.255.255.255").ToString().size(), IPAddress::kMaxTextLength);
}

TEST(IPAddressTextTest, AgreesWithInetNtopOnMixedAddresses) {
  // The C library's output is the reference here. The list includes ::ffff:0:0 and ::1:2 because
  // both printers must agree on when the last 32 bits are written as a dotted tail.
  const char* texts[] = {"1:0:0:0:0:0:0:0", "0:0:0:0:0:0:0:1", "0:1:0:1:0:1:0:1",
                         "fe80:0:0:0:0:0:0:0", "1:2:0:0:3:0:0:4", "::ffff:0:0", "::1:2",
                         "::ffff:1.2.3.4"};
  for (const char* text : texts) {
    in6_addr a;
    ASSERT_EQ(inet_pton(AF_INET6, text, &a), 1);
    char expected[INET6_ADDRSTRLEN];
    inet_ntop(AF_INET6, &a, expected, sizeof(expected));
    EXPECT_EQ(IPAddress(a).ToString(), expected) << text;
  }
}

TEST(IPAddressScopeTest, ScopeIdIsPartOfTheValue) {
  const IPAddress plain = Ip("fe80::1");
  const IPAddress scoped = Scoped("fe80::1", 3);
  EXPECT_EQ(scoped.scope_id(), 3u);
  // Two unequal addresses can print alike, since ToString leaves the id out; text that has to keep
  // it needs one of the longer forms.
  EXPECT_EQ(scoped.ToString(), "fe80::1");
  EXPECT_EQ(IPAddressToStringWithScopeId(scoped), "fe80::1%3");
  EXPECT_EQ(IPAddressToStringWithScopeId(plain), "fe80::1");
  EXPECT_NE(scoped, plain);
  // Both directions are checked: an order that ignored the id would give false twice, and an
  // ordered set would then merge two addresses that are not equal.
  EXPECT_TRUE(plain < scoped);
  EXPECT_FALSE(scoped < plain);
  // Unequal values may share a hash in general. That this pair differs shows that the scope id
  // goes into it.
  EXPECT_NE(HashIPAddress(scoped), HashIPAddress(plain));
  EXPECT_EQ(IPAddressToStringWithInterfaceName(plain), "fe80::1");
  // ToPackedString drops the id, and the packed bytes read back without it.
  IPAddress back;
  ASSERT_TRUE(PackedStringToIPAddress(scoped.ToPackedString(), &back));
  EXPECT_EQ(back, plain);
}

TEST(IPAddressScopeTest, MakeWithScopeIdRefusals) {
  // Each address is refused for a reason of its own: fe80:1::1 has bytes 2-3 set, 2001:db8::1 is
  // not link-local, and fe80:0:1:2::1 already has something in bytes 4-7, where the compact id
  // would go.
  const std::pair<const char*, const char*> cases[] = {
      {"fe80:1::1", "address cannot use compact scope_ids"},
      {"2001:db8::1", "address does not use scope_ids"},
      {"fe80:0:1:2::1", "address cannot safely compact scope_id"},
  };
  for (const auto& [text, message] : cases) {
    // Read with inet_pton because Ip() would clear bytes 4-7 of the third address, which would
    // then be accepted.
    in6_addr a;
    ASSERT_EQ(inet_pton(AF_INET6, text, &a), 1);
    absl::StatusOr<IPAddress> ip = MakeIPAddressWithScopeId(a, 5);
    EXPECT_EQ(ip.status().code(), absl::StatusCode::kInvalidArgument) << text;
    EXPECT_EQ(ip.status().message(), message);
    // Id 0 stands for no scope, so it is accepted even with the addresses that refuse 5.
    EXPECT_TRUE(MakeIPAddressWithScopeId(a, 0).ok());
  }
  // Bytes 4-7 are the scope id of that shape: parsing gives them zero.
  EXPECT_EQ(Ip("fe80:0:1:2::1"), Ip("fe80::1"));
  EXPECT_EQ(MakeIPAddressWithScopeId(Ip("::1").ipv6_address(), "no-such-interface0").status(),
            absl::InvalidArgumentError("bad interface: no-such-interface0"));
  // Needs a loopback interface named lo, as Linux has; the name is resolved on the machine that
  // runs the test.
  absl::StatusOr<IPAddress> lo = MakeIPAddressWithScopeId(Ip("fe80::1").ipv6_address(), "lo");
  ASSERT_TRUE(lo.ok());
  EXPECT_EQ(IPAddressToStringWithInterfaceName(*lo), "fe80::1%lo");
}

TEST(IPAddressScopeTest, ZoneParsing) {
  // A numeric zone is the id itself, so no interface with index 3 has to exist.
  absl::StatusOr<IPAddress> ip = StringToIPAddressWithOptionalScope("fe80::1%3");
  ASSERT_TRUE(ip.ok()) << ip.status();
  EXPECT_EQ(*ip, Scoped("fe80::1", 3));
  // The refusal of the address itself comes through with the same message that
  // MakeIPAddressWithScopeId gives.
  EXPECT_EQ(StringToIPAddressWithOptionalScope("fe80:1::1%3").status(),
            absl::InvalidArgumentError("address cannot use compact scope_ids"));
  // A % with nothing after it is an error, not another way to write an address without a scope.
  EXPECT_EQ(StringToIPAddressWithOptionalScope("fe80::1%").status(),
            absl::InvalidArgumentError("missing zone_id"));
  EXPECT_EQ(StringToIPAddressWithOptionalScope("1.2.3.400").status(),
            absl::InvalidArgumentError("bad IP string literal"));
  EXPECT_EQ(*StringToIPAddressWithOptionalScope("1.2.3.4"), Ip("1.2.3.4"));
  const absl::Status bad_zone = StringToIPAddressWithOptionalScope("fe80::1%no-such0").status();
  EXPECT_FALSE(bad_zone.ok());
  // The names of getaddrinfo's error codes begin with EAI_. Matching just this prefix leaves open
  // which code an unknown interface name produces.
  EXPECT_THAT(std::string(bad_zone.message()), HasSubstr("EAI_"));
  EXPECT_EQ(*StringToIPAddressWithOptionalScope("fe80::1%lo"),
            *MakeIPAddressWithScopeId(Ip("fe80::1").ipv6_address(), "lo"));
}

TEST(IPAddressPtrTest, RoundTrips) {
  EXPECT_EQ(IPAddressToPTRString(Ip("10.1.2.3")), "3.2.1.10.in-addr.arpa");
  // An IPv6 name has 32 hex digits with the lowest first, so ::1 starts with its 1 and goes on
  // with 31 zeros.
  std::string v6 = "1.";
  for (int k = 0; k < 31; ++k) v6 += "0.";
  v6 += "ip6.arpa";
  EXPECT_EQ(IPAddressToPTRString(Ip("::1")), v6);
  for (const char* text : {"10.1.2.3", "::1", "2001:db8::abcd:ef01"}) {
    const std::string ptr = IPAddressToPTRString(Ip(text));
    IPAddress back;
    ASSERT_TRUE(PTRStringToIPAddress(ptr, &back)) << ptr;
    EXPECT_EQ(back, Ip(text));
    // Cleared so that the second parse can't pass on the value left by the first.
    back = IPAddress();
    // One trailing dot, as in a fully qualified name, is accepted; two are among the refused texts
    // below.
    ASSERT_TRUE(PTRStringToIPAddress(ptr + ".", &back));
    EXPECT_EQ(back, Ip(text));
  }
  // The suffix must be in lower case, and the address part must be complete: three octets or a
  // single hex digit are not read as a shorter prefix.
  for (const char* bad : {"", "3.2.1.10.IN-ADDR.ARPA", "3.2.1.in-addr.arpa", "1.ip6.arpa",
                          "3.2.1.10.in-addr.arpa..", "x.2.1.10.in-addr.arpa"}) {
    EXPECT_FALSE(PTRStringToIPAddress(bad, nullptr)) << bad;
  }
  std::string upper = v6;
  // Hex digits may be in upper case, unlike the suffix. The first digit is the lowest one, so A
  // here gives ::a.
  upper[0] = 'A';
  IPAddress ip;
  ASSERT_TRUE(PTRStringToIPAddress(upper, &ip));
  EXPECT_EQ(ip, Ip("::a"));
  LogCapture log;
  // An empty address still yields a name, this fixed one, together with one logged error.
  EXPECT_EQ(IPAddressToPTRString(IPAddress()), "unspecified.arpa");
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ::testing::ElementsAre("Calling IPAddressToPTRString() on an empty IPAddress"));
}

TEST(IPAddressPackedTest, Forms) {
  IPAddress ip;
  // The number of bytes picks the family: 4 for IPv4 and 16 for IPv6. Three bytes fit neither and
  // are refused.
  EXPECT_TRUE(PackedStringToIPAddress(std::string("\x0a\x01\x02\x03", 4), &ip));
  EXPECT_EQ(ip, Ip("10.1.2.3"));
  EXPECT_FALSE(PackedStringToIPAddress("abc", &ip));
  // The zeros are made by count, because a literal converted from a C string would end at its
  // first zero byte.
  EXPECT_EQ(Ip("::1").ToPackedString(), std::string(15, '\0') + "\x01");
  // Takes exactly the full form of 32 digits, in either case. A bad digit in the last place is
  // still found, and a short text is not padded.
  EXPECT_TRUE(ColonlessHexToIPv6Address("20010DB8000000000000000000000001", &ip));
  EXPECT_EQ(ip, Ip("2001:db8::1"));
  EXPECT_FALSE(ColonlessHexToIPv6Address("20010DB800000000000000000000000g", &ip));
  EXPECT_FALSE(ColonlessHexToIPv6Address("2001", &ip));
}

TEST(IPAddressClassifyTest, EmbeddedIPv4) {
  IPAddress v4;
  EXPECT_TRUE(GetCompatIPv4Address(Ip("::1.2.3.4"), &v4));
  EXPECT_EQ(v4, Ip("1.2.3.4"));
  EXPECT_FALSE(GetCompatIPv4Address(Ip("::1"), nullptr));
  EXPECT_FALSE(GetCompatIPv4Address(Ip("::"), nullptr));
  EXPECT_TRUE(GetMappedIPv4Address(Ip("::ffff:5.6.7.8"), &v4));
  EXPECT_EQ(v4, Ip("5.6.7.8"));
  // 6to4 puts the IPv4 address right after the 2002 group: c000:0201 is the bytes 192, 0, 2, 1.
  EXPECT_TRUE(Get6to4IPv4Address(Ip("2002:c000:0201::1"), &v4));
  EXPECT_EQ(v4, Ip("192.0.2.1"));
  EXPECT_TRUE(GetIsatapIPv4Address(Ip("fe80::5efe:10.0.0.1"), &v4));
  EXPECT_EQ(v4, Ip("10.0.0.1"));
  // The 5efe marker alone does not decide: this address lies under the Teredo prefix 2001:0::/32
  // and is not read as ISATAP.
  EXPECT_FALSE(GetIsatapIPv4Address(Ip("2001:0:0:0:0:5efe:10.0.0.1"), nullptr));
  // RFC 4380's example: server 65.54.227.120, client 192.0.2.45 port 40000.
  IPAddress server, client;
  uint16_t flags, port;
  ASSERT_TRUE(GetTeredoInfo(Ip("2001:0:4136:e378:8000:63bf:3fff:fdd2"), &server, &flags, &port,
                            &client));
  EXPECT_EQ(server, Ip("65.54.227.120"));
  EXPECT_EQ(flags, 0x8000);
  EXPECT_EQ(port, 40000);
  EXPECT_EQ(client, Ip("192.0.2.45"));
  EXPECT_TRUE(GetEmbeddedIPv4ClientAddress(Ip("2001:0:4136:e378:8000:63bf:3fff:fdd2"), &v4));
  EXPECT_EQ(v4, Ip("192.0.2.45"));
  EXPECT_FALSE(GetEmbeddedIPv4ClientAddress(Ip("fe80::5efe:10.0.0.1"), nullptr));
  // A plain IPv4 address is not a mapped one, so callers that accept both must handle it
  // themselves.
  EXPECT_FALSE(GetMappedIPv4Address(Ip("1.2.3.4"), nullptr));
}

TEST(IPAddressClassifyTest, LoopbackModes) {
  struct Case {
    const char* text;
    bool canonical, loopback, machine;
  };
  const Case cases[] = {
      {"127.0.0.1", true, true, true},      {"127.1.2.3", false, true, true},
      {"::1", true, true, true},            {"::ffff:127.0.0.1", true, true, true},
      {"::ffff:127.0.0.2", false, true, true},
      {"fd7f:7f7f:7f7f:1::5", false, true, true},
      {"fd7f:7f7f:7f7f:2::5", false, false, true},
      {"fd7f:7f7f:7f7f:3::5", false, false, false},
      {"128.0.0.1", false, false, false},   {"::2", false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsCanonicalLoopbackIPAddress(Ip(c.text)), c.canonical) << c.text;
    EXPECT_EQ(IsLoopbackIPAddress(Ip(c.text)), c.loopback) << c.text;
    EXPECT_EQ(IsMachineLoopbackIPAddress(Ip(c.text)), c.machine) << c.text;
  }
  // Written as a char literal because a plain 0xfd would not equal this element where char is
  // signed.
  EXPECT_EQ(UlaIPv6LoopbackRange().ToPackedString()[0], '\xfd');
  LogCapture log;
  // An empty address answers false and logs one error that names the function called, so the two
  // calls leave two messages in call order.
  EXPECT_FALSE(IsLoopbackIPAddress(IPAddress()));
  EXPECT_FALSE(IsAnyIPAddress(IPAddress()));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ::testing::ElementsAre("Calling IsLoopbackIPAddress() on an empty IPAddress",
                                     "Calling IsAnyIPAddress() on an empty IPAddress"));
}

TEST(IPAddressClassifyTest, Misc) {
  EXPECT_TRUE(IsAnyIPAddress(Ip("0.0.0.0")));
  EXPECT_TRUE(IsAnyIPAddress(Ip("::")));
  EXPECT_FALSE(IsAnyIPAddress(Ip("::1")));
  EXPECT_TRUE(IsV4MulticastIPAddress(Ip("224.0.0.1")));
  EXPECT_TRUE(IsV4MulticastIPAddress(Ip("239.255.255.255")));
  EXPECT_FALSE(IsV4MulticastIPAddress(Ip("240.0.0.0")));
  EXPECT_EQ(AddressFamilyToString(0), "unspecified");
  EXPECT_EQ(AddressFamilyToString(AF_INET6), "IPv6");
  // A number that is no known family gets a text too, so it can go straight into messages.
  EXPECT_EQ(AddressFamilyToString(99), "unknown");
  EXPECT_EQ(NormalizeIPAddress(Ip("::ffff:1.2.3.4")), Ip("1.2.3.4"));
  // The mapped form is unwrapped to IPv4, while this form with 96 zero bits stays IPv6.
  EXPECT_EQ(NormalizeIPAddress(Ip("::1.2.3.4")), Ip("::1.2.3.4"));
  EXPECT_EQ(DualstackIPAddress(Ip("1.2.3.4")), Ip("::ffff:1.2.3.4"));
  EXPECT_EQ(IPAddressToURIString(Ip("::1")), "[::1]");
  EXPECT_EQ(IPAddressToURIString(Ip("1.2.3.4")), "1.2.3.4");
  // The highest byte of the number is the first octet: 0x0a is the 10.
  EXPECT_EQ(HostUInt32ToIPAddress(0x0a000001), Ip("10.0.0.1"));
  EXPECT_EQ(UInt128ToIPAddress(absl::MakeUint128(0x20010db800000000, 1)), Ip("2001:db8::1"));
}

TEST(IPAddressCoerceTest, RangeAndStability) {
  // The unspecified and loopback addresses have fixed counterparts, and an IPv4 address comes back
  // unchanged. The range checked below holds for none of these three.
  EXPECT_EQ(GetCoercedIPv4Address(Ip("::")), Ip("0.0.0.0"));
  EXPECT_EQ(GetCoercedIPv4Address(Ip("::1")), Ip("127.0.0.1"));
  EXPECT_EQ(GetCoercedIPv4Address(Ip("9.8.7.6")), Ip("9.8.7.6"));
  const char* texts[] = {"2001:db8::1", "2001:db8::2", "fe80::1", "::ffff:1.2.3.4",
                         "2002:c000:201::", "ffff:ffff:ffff:ffff::"};
  for (const char* text : texts) {
    const IPAddress v4 = GetCoercedIPv4Address(Ip(text));
    ASSERT_EQ(v4.address_family(), AF_INET);
    EXPECT_GE(IPAddressToHostUInt32(v4), 0xe0000000u) << text;
    EXPECT_NE(IPAddressToHostUInt32(v4), 0xffffffffu) << text;
  }
  // One /64 without an embedded IPv4 address coerces to one address; the
  // embedded client decides for the others.
  EXPECT_EQ(GetCoercedIPv4Address(Ip("2001:db8::1")), GetCoercedIPv4Address(Ip("2001:db8::2")));
  // The second address differs in its fourth group, the last one inside the /64, which is enough
  // to change the result.
  EXPECT_NE(GetCoercedIPv4Address(Ip("2001:db8::1")),
            GetCoercedIPv4Address(Ip("2001:db8:0:1::1")));
  EXPECT_EQ(GetCoercedIPv4Address(Ip("::ffff:1.2.3.4")), GetCoercedIPv4Address(Ip("::1.2.3.4")));
  LogCapture log;
  // Asking an IPv6 address for its IPv4 form does not fail: it logs an error and returns the
  // coerced address.
  const in_addr coerced = Ip("2001:db8::1").ipv4_address();
  EXPECT_EQ(IPAddress(coerced), GetCoercedIPv4Address(Ip("2001:db8::1")));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ::testing::ElementsAre("Trying to call ipv4_address() on the IPv6 address "
                                     "2001:db8::1 -- returning IPv4-coerced address as a last "
                                     "measure."));
}

TEST(IPAddressOrderTest, FamiliesThenNumbers) {
  const std::vector<IPAddress> sorted = {IPAddress(), Ip("0.0.0.0"), Ip("1.2.3.4"),
                                         Ip("128.0.0.0"), Ip("::"), Ip("::1"),
                                         Ip("fe80::1"), Scoped("fe80::1", 1),
                                         Scoped("fe80::1", 0xffffffff), Ip("ffff::")};
  for (size_t i = 0; i < sorted.size(); ++i) {
    for (size_t j = 0; j < sorted.size(); ++j) {
      EXPECT_EQ(sorted[i] < sorted[j], i < j) << i << " " << j;
      EXPECT_EQ(sorted[i] == sorted[j], i == j);
    }
  }
  absl::flat_hash_set<IPAddress, IPAddressHash> set(sorted.begin(), sorted.end());
  EXPECT_EQ(set.size(), sorted.size());
  EXPECT_EQ(HashIPAddress(IPAddress()), 0u);
}

TEST(SocketAddressTest, ParseTable) {
  struct Case {
    const char* text;
    const char* printed;  // null: refused
  };
  // Brackets go with IPv6 alone: an IPv4 address may not have them, and an IPv6 address must,
  // since the last colon of ::1:80 could belong to the address. The port is required here and must
  // fit in 16 bits. Zones and host names are refused.
  const Case cases[] = {
      {"[::1]:80", "[::1]:80"},     {"1.2.3.4:80", "1.2.3.4:80"}, {"[1.2.3.4]:80", nullptr},
      {"::1:80", nullptr},          {"1.2.3.4", nullptr},         {"1.2.3.4:65536", nullptr},
      {"[::1]", nullptr},           {"[fe80::1%3]:80", nullptr},  {"host:80", nullptr},
  };
  for (const Case& c : cases) {
    SocketAddress sa;
    EXPECT_EQ(StringToSocketAddress(c.text, &sa), c.printed != nullptr) << c.text;
    if (c.printed != nullptr) EXPECT_EQ(sa.ToString(), c.printed);
  }
  SocketAddress sa;
  // The default fills in for a missing port, while a port in the text wins, as the 5 does below.
  // The bracket rules stay the same.
  ASSERT_TRUE(StringToSocketAddressWithDefaultPort("[::1]", 443, &sa));
  EXPECT_EQ(sa.ToString(), "[::1]:443");
  ASSERT_TRUE(StringToSocketAddressWithDefaultPort("1.2.3.4:5", 443, &sa));
  EXPECT_EQ(sa.port(), 5);
  EXPECT_FALSE(StringToSocketAddressWithDefaultPort("[1.2.3.4]", 443, &sa));
}

TEST(SocketAddressTest, OptionalScope) {
  absl::StatusOr<SocketAddress> sa = StringToSocketAddressWithOptionalScope("[fe80::1%3]:80");
  ASSERT_TRUE(sa.ok()) << sa.status();
  EXPECT_EQ(sa->ToStringWithScopeId(), "[fe80::1%3]:80");
  EXPECT_EQ(sa->ToString(), "[fe80::1]:80");
  // A missing port is reported as such even though the address itself is good. An unbracketed IPv6
  // address with a zone, further down, gets the same message.
  EXPECT_EQ(StringToSocketAddressWithOptionalScope("1.2.3.4").status(),
            absl::InvalidArgumentError("bad port specification in socket string literal"));
  EXPECT_FALSE(StringToSocketAddressWithOptionalScope("1.2.3.4%1:80").ok());
  EXPECT_EQ(StringToSocketAddressWithOptionalScope("fe80::1%3").status(),
            absl::InvalidArgumentError("bad port specification in socket string literal"));
}

TEST(SocketAddressTest, PackedAndPlatformForms) {
  // The two bytes of this port differ, so the packed form shows its order: address first, then the
  // port with its high byte first.
  SocketAddress sa(Ip("1.2.3.4"), 0x1234);
  EXPECT_EQ(sa.ToPackedString(), std::string("\x01\x02\x03\x04\x12\x34", 6));
  SocketAddress back;
  ASSERT_TRUE(PackedStringToSocketAddress(sa.ToPackedString(), &back));
  EXPECT_EQ(back, sa);
  // Neither one nor three bytes make up an address of 4 or 16 bytes plus a port of two.
  EXPECT_FALSE(PackedStringToSocketAddress("\x01", &back));
  EXPECT_FALSE(PackedStringToSocketAddress("\x01\x02\x03", &back));

  sockaddr_storage storage;
  unsigned length;
  // An IPv4 address goes to IPv6 in its mapped form. The length returned is that of the structure
  // filled in, not of the whole storage.
  ASSERT_TRUE(SocketAddressToFamily(AF_INET6, sa, &storage, &length));
  EXPECT_EQ(length, sizeof(sockaddr_in6));
  EXPECT_EQ(SocketAddress(reinterpret_cast<const sockaddr&>(storage)),
            SocketAddress(Ip("::ffff:1.2.3.4"), 0x1234));

  const SocketAddress any4(Ip("0.0.0.0"), 80);
  ASSERT_TRUE(SocketAddressToFamilyForBind(AF_INET6, any4, &storage, &length));
  EXPECT_EQ(SocketAddress(reinterpret_cast<const sockaddr&>(storage)),
            SocketAddress(Ip("::"), 80));
  ASSERT_TRUE(SocketAddressToFamily(AF_INET6, any4, &storage, &length));
  EXPECT_EQ(SocketAddress(reinterpret_cast<const sockaddr&>(storage)),
            SocketAddress(Ip("::ffff:0.0.0.0"), 80));

  // The unspecified address converts to IPv4 although it is not a mapped one; ::1 below is
  // refused.
  ASSERT_TRUE(SocketAddressToFamily(AF_INET, SocketAddress(Ip("::"), 7), &storage, &length));
  EXPECT_EQ(SocketAddress(reinterpret_cast<const sockaddr&>(storage)),
            SocketAddress(Ip("0.0.0.0"), 7));
  {
    LogCapture log;
    EXPECT_FALSE(SocketAddressToFamily(AF_INET, SocketAddress(Ip("::1"), 7), &storage, &length));
    // A failed conversion overwrites the output, so the result of the call before can't be taken
    // for this one. The 10 and 2 in the message are Linux's numbers for AF_INET6 and AF_INET.
    EXPECT_EQ(storage.ss_family, 255);
    EXPECT_EQ(length, 0u);
    EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
                ::testing::ElementsAre("Can't convert address family 10 to 2"));
  }

  const SocketAddress scoped(Scoped("fe80::1", 4), 9);
  const sockaddr_storage generic = scoped.generic_address();
  // The id moves into the field that the socket calls read, and building a SocketAddress from the
  // structure takes it back from there.
  EXPECT_EQ(reinterpret_cast<const sockaddr_in6&>(generic).sin6_scope_id, 4u);
  EXPECT_EQ(SocketAddress(reinterpret_cast<const sockaddr&>(generic)), scoped);
}

TEST(SocketAddressTest, OrderingAndHash) {
  const SocketAddress empty;
  const SocketAddress a(Ip("1.2.3.4"), 80), b(Ip("1.2.3.4"), 81), c(Ip("::1"), 1);
  EXPECT_TRUE(empty < a);
  EXPECT_FALSE(a < empty);
  // An empty value must not be less than itself, or sorting and ordered containers would break.
  EXPECT_FALSE(empty < empty);
  EXPECT_TRUE(a < b);
  // The address decides before the port: c has port 1 and still follows b with port 81.
  EXPECT_TRUE(b < c);
  EXPECT_EQ(HashSocketAddress(empty), 0u);
  EXPECT_NE(HashSocketAddress(a), HashSocketAddress(b));
}

TEST(IPAddressFlagTest, ListRoundTripsWithEmptyPieces) {
  IPAddressList list;
  std::string error;
  // The empty piece between the commas becomes an empty address instead of being dropped, so later
  // entries keep their position and the text comes back unchanged.
  ASSERT_TRUE(AbslParseFlag("1.2.3.4,,::1", &list, &error));
  ASSERT_EQ(list.addresses.size(), 3u);
  EXPECT_TRUE(list.addresses[1].empty());
  EXPECT_EQ(AbslUnparseFlag(list), "1.2.3.4,,::1");
  // The first piece is good and the second is not, so a parser that added entries to the list
  // while reading would be caught by the next check.
  EXPECT_FALSE(AbslParseFlag("1.2.3.4,x", &list, &error));
  EXPECT_EQ(list.addresses.size(), 3u) << "a failed parse changed the list";
  // An empty text means a list without entries, not a list with one empty address.
  ASSERT_TRUE(AbslParseFlag("", &list, &error));
  EXPECT_TRUE(list.addresses.empty());

  IPAddress ip;
  ASSERT_TRUE(AbslParseFlag("", &ip, &error));
  EXPECT_TRUE(ip.empty());
  EXPECT_EQ(AbslUnparseFlag(ip), "");
  SocketAddress sa;
  ASSERT_TRUE(AbslParseFlag("[fe80::1%2]:8", &sa, &error));
  EXPECT_EQ(AbslUnparseFlag(sa), "[fe80::1%2]:8");
  // The message of the address parser reaches the user of the flag as it is.
  EXPECT_FALSE(AbslParseFlag("[fe80::1%]:8", &sa, &error));
  EXPECT_EQ(error, "missing zone_id");
}

TEST(IPAddressLogTest, Texts) {
  // The log forms give a placeholder for an empty value, where ToString gives an empty string and
  // logs an error.
  EXPECT_EQ(IPAddressLogText(IPAddress()), "<uninitialized IPAddress>");
  EXPECT_EQ(SocketAddressLogText(SocketAddress()), "<uninitialized SocketAddress>");
  std::ostringstream os;
  os << Ip("::1") << " " << SocketAddress(Ip("::1"), 2);
  EXPECT_EQ(os.str(), "::1 [::1]:2");
  LogCapture log;
  EXPECT_EQ(SocketAddress().ToString(), "");
  EXPECT_EQ(IPAddress().ToString(), "");
  // Two calls give just two messages, so the empty SocketAddress does not go on to print its
  // address. The second names ToCharBuf because ToString prints through it.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ::testing::ElementsAre("Calling ToString() on an empty SocketAddress",
                                     "Calling ToCharBuf() on an empty IPAddress"));
}

TEST(IPAddressRandomTest, ChoosesOnlyListedAddresses) {
  const std::vector<IPAddress> list = {Ip("1.1.1.1"), Ip("2.2.2.2"), Ip("::3")};
  std::set<IPAddress> seen;
  // If the three are equally likely, a given one is missing after 200 draws with a chance of about
  // 10 to the power -35, so the comparison below doesn't fail by bad luck.
  for (int k = 0; k < 200; ++k) seen.insert(ChooseRandomIPAddress(list));
  EXPECT_EQ(seen, std::set<IPAddress>(list.begin(), list.end()));
  LogCapture log;
  EXPECT_TRUE(ChooseRandomIPAddress(absl::Span<const IPAddress>()).empty());

  in_addr a{}, b{};
  inet_pton(AF_INET, "10.0.0.1", &a);
  inet_pton(AF_INET, "10.0.0.2", &b);
  // A hostent list holds pointers to raw addresses in network order, which is what inet_pton
  // writes, and ends with a null pointer.
  char* entries[] = {reinterpret_cast<char*>(&a), reinterpret_cast<char*>(&b), nullptr};
  hostent host{};
  host.h_addrtype = AF_INET;
  host.h_length = 4;
  host.h_addr_list = entries;
  std::set<IPAddress> hosts;
  for (int k = 0; k < 100; ++k) hosts.insert(ChooseRandomAddress(&host));
  EXPECT_EQ(hosts, (std::set<IPAddress>{Ip("10.0.0.1"), Ip("10.0.0.2")}));
  // With the terminator in first place the list is empty, whatever follows it.
  entries[0] = nullptr;
  EXPECT_TRUE(ChooseRandomAddress(&host).empty());
}

}  // namespace
}  // namespace net_base
