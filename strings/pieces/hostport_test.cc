/*
 * Checks the host and port parsers, the printers that add IPv6 brackets, and the IPv4 quad and
 * range parsers, mainly with tables of accepted and rejected text. Each table row also serves as a
 * failure message, since the input text is streamed into the expectations.
 */
#include "strings/pieces/hostport.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace TOLVAx_strings {
namespace {

TEST(HostPortTest, ParseHostOptionalPort) {
  struct Case {
    const char* text;
    int default_port;
    bool ok;
    const char* host;
    uint16_t port;
  };
  // An explicit port wins over the default, and a default of -1 makes one mandatory: "h:1" passes
  // with it while "h" fails. An unbracketed "::1" is read as a bare host, so it gets port 9
  // instead of being split at a colon.
  for (const Case& c : std::vector<Case>{
           {"node:80", 9, true, "node", 80},
           {"[::1]:443", 9, true, "::1", 443},
           {"::1", 9, true, "::1", 9},
           {"[::1]", 9, true, "::1", 9},
           {"h:00080", 9, true, "h", 80},
           {"h:65535", 9, true, "h", 65535},
           {"h", 0, true, "h", 0},
           {"h:1", -1, true, "h", 1},
           {"[::1]x", 9, false, "", 0},
           {"[::1]:", 9, false, "", 0},
           {"[::1", 9, false, "", 0},
           {"[host]:80", 9, false, "", 0},
           {"h:", 9, false, "", 0},
           {"h:65536", 9, false, "", 0},
           {"h:8a", 9, false, "", 0},
           {"h:+8", 9, false, "", 0},
           {"h", -1, false, "", 0},
           {"h", 65536, false, "", 0}}) {
    // The sentinel shows that a failed parse leaves the host output as it was.
    absl::string_view host = "unset";
    uint16_t port = 7;
    EXPECT_EQ(ParseHostOptionalPort(c.text, c.default_port, &host, &port), c.ok)
        << c.text;
    if (c.ok) {
      EXPECT_EQ(host, c.host) << c.text;
      EXPECT_EQ(port, c.port) << c.text;
    } else {
      EXPECT_EQ(host, "unset") << c.text;
    }
  }
  std::string host;
  uint16_t port;
  // The zone suffix stays part of the host; only the brackets are dropped.
  ASSERT_TRUE(ParseHostOptionalPortString("[fe80::1%eth0]:22", 0, &host, &port));
  EXPECT_EQ(host, "fe80::1%eth0");
  EXPECT_EQ(port, 22);
}

TEST(HostPortTest, ParseHostPortList) {
  std::vector<HostPortPair> pairs;
  EXPECT_EQ(ParseHostPortList("a:1, b:2\n", &pairs), 2);
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_STREQ(pairs[0].host, "a");
  EXPECT_EQ(pairs[0].port, 1);
  EXPECT_STREQ(pairs[1].host, "b");
  EXPECT_EQ(pairs[1].port, 2);
  // Results are appended: the return value 1 counts this call's entries while the vector grows
  // from two to three. Empty items between commas are skipped.
  EXPECT_EQ(ParseHostPortList("\t[::1]:3,,", &pairs), 1);
  EXPECT_EQ(pairs.size(), 3u);
  EXPECT_STREQ(pairs[2].host, "::1");

  // A bad entry clears the whole vector.
  EXPECT_EQ(ParseHostPortList("a:1,b", &pairs), 0);
  EXPECT_TRUE(pairs.empty());
  // With no output vector the entries are still parsed and counted; a space separates them as well
  // as a comma does.
  EXPECT_EQ(ParseHostPortList("x:5 y:6", nullptr), 2);
  EXPECT_EQ(ParseHostPortList(nullptr, &pairs), 0);
  HostPortPairVectorClear(nullptr);
}

TEST(HostPortTest, Printing) {
  EXPECT_EQ(HostPortString("::1", 80), "[::1]:80");
  EXPECT_EQ(HostPortString("h", 80), "h:80");
  // A host that already has brackets doesn't get a second pair.
  EXPECT_EQ(HostPortString("[::1]", 80), "[::1]:80");
  EXPECT_EQ(HostOnlyString("::1"), "[::1]");
  EXPECT_EQ(HostOnlyString(""), "");
  EXPECT_EQ(HostOnlyString("host"), "host");
}

// Packs four octets with the first in the top byte, so Ip(1, 2, 3, 255) is 0x010203FF. The cast
// keeps a first octet of 128 or more from overflowing a signed int.
uint32_t Ip(int a, int b, int c, int d) {
  return (uint32_t(a) << 24) | (b << 16) | (c << 8) | d;
}

TEST(HostPortTest, Quarduples) {
  uint32_t address = 0;
  // An octet above 255 is clamped, not rejected.
  ASSERT_TRUE(ParseIpQuarduple("1.2.3.999", 0, &address));
  EXPECT_EQ(address, Ip(1, 2, 3, 255));
  // The second argument replaces "*", here with 7; a plus sign, a leading space and one trailing
  // dot are tolerated.
  ASSERT_TRUE(ParseIpQuarduple("10.*.+3. 4.", 7, &address));
  EXPECT_EQ(address, Ip(10, 7, 3, 4));
  for (const char* bad : {"1.2.3", "1.2.3.4.5", "1..3.4", "1.2.3.-4",
                          "1.2.3.4x", "1.2.3.4..", "", "a.b.c.d"}) {
    EXPECT_FALSE(ParseIpQuarduple(bad, 0, &address)) << bad;
  }
}

TEST(HostPortTest, Ranges) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t low, high;
  };
  for (const Case& c : std::vector<Case>{
           {"192.168.1.77/24", true, Ip(192, 168, 1, 0), Ip(192, 168, 1, 255)},
           {"10.1.2.3/32", true, Ip(10, 1, 2, 3), Ip(10, 1, 2, 3)},
           {"10.1.2.3/8", true, Ip(10, 0, 0, 0), Ip(10, 255, 255, 255)},
           {"10.*.*.*", true, Ip(10, 0, 0, 0), Ip(10, 255, 255, 255)},
           {"10.0.0.1-10.0.0.9", true, Ip(10, 0, 0, 1), Ip(10, 0, 0, 9)},
           {"10.0.0.*-10.0.1.*", true, Ip(10, 0, 0, 0), Ip(10, 0, 1, 255)},
           {"1.2.3.4/7", false, 0, 0},
           {"1.2.3.4/33", false, 0, 0},
           {"1.2.3.4/", false, 0, 0},
           {"10.0.0.9-10.0.0.1", false, 0, 0},
           {"10.0.0-10.0.0.1", false, 0, 0}}) {
    uint32_t low = 1, high = 2;
    EXPECT_EQ(ParseIpRange(c.text, &low, &high), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(low, c.low) << c.text;
      EXPECT_EQ(high, c.high) << c.text;
    }
  }
}

}  // namespace
}  // namespace TOLVAx_strings
