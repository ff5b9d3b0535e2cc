/*
 * Checks domain lookup, the domain table itself, the IDNA conversions and the punycode tests
 * against fixed examples. The table test also runs each entry through IsTLD, which ties the raw
 * list to the interned copy used for lookups.
 */
#include "webutil/url/url.h"

#include <cstring>
#include <string>

#include "gtest/gtest.h"
#include "webutil/url/tld_list_data.h"

namespace webutil_url {
namespace {

// Covers ports, trailing dots, addresses and single labels. One trailing dot is accepted, two are
// not, and "com" alone is its own top-level domain.
TEST(TopLevelDomainTest, ExtractTable) {
  const std::pair<const char*, const char*> cases[] = {
      {"Host.Name.COM.", "com"},
      {"name.de:8080", "de"},
      {"[2001:db8::1]:443", ""},
      {"2001:db8::1", ""},
      {"10.1.2.3", ""},
      {"localhost", ""},
      {"com", "com"},
      {"a.b.example", ""},
      {"shop.\xd1\x80\xd1\x84", "xn--p1ai"},  // .рф written in Unicode
      {"x.onion", "onion"},
      {"name.de..", ""},
      {"", ""},
  };
  for (const auto& [host, tld] : cases) EXPECT_EQ(ExtractTLD(host), tld) << host;
}

TEST(TopLevelDomainTest, IsTLDIsExactAndLowerCase) {
  EXPECT_TRUE(IsTLD("com"));
  EXPECT_TRUE(IsTLD("arpa"));
  EXPECT_TRUE(IsTLD("onion"));
  EXPECT_FALSE(IsTLD("COM"));
  EXPECT_FALSE(IsTLD(""));
  EXPECT_FALSE(IsTLD("localhost"));
  EXPECT_FALSE(IsTLD("comm"));
  // The view is 4 bytes long and includes the zero byte, so a lookup that stopped at the
  // terminator would wrongly match "com".
  EXPECT_FALSE(IsTLD(absl::string_view("com\0", 4)));
  // A string built at run time shows that content is matched, not the pointer.
  EXPECT_TRUE(IsTLD(std::string("co") + "m"));
}

TEST(TopLevelDomainTest, TableIsSortedLowerCaseAndUnique) {
  ASSERT_GT(internal::kNumTopLevelDomains, 1000);
  for (int i = 0; i < internal::kNumTopLevelDomains; ++i) {
    const std::string label = internal::kTopLevelDomains[i];
    for (char c : label) {
      EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') << label;
    }
    // Requiring strictly less than the previous entry proves both the order and the absence of
    // duplicates.
    if (i > 0) EXPECT_LT(std::strcmp(internal::kTopLevelDomains[i - 1], label.c_str()), 0);
    EXPECT_TRUE(IsTLD(label));
  }
}

TEST(IdnaTest, Conversions) {
  std::string out = "untouched";
  // The literal is split because "c" is a hex digit and would otherwise be read as part of the
  // \xbc escape.
  ASSERT_TRUE(ToASCII("B\xc3\xbc" "cher.de", &out));
  EXPECT_EQ(out, "xn--bcher-kva.de");
  ASSERT_TRUE(ToUTF8("xn--bcher-kva.de", &out));
  EXPECT_EQ(out, "b\xc3\xbc" "cher.de");
  // A left-to-right letter then a Hebrew letter breaks the bidi rule.
  out = "untouched";
  EXPECT_FALSE(ToASCII("a\xd7\x90.com", &out));
  EXPECT_EQ(out, "untouched");
  // None of the refused calls may write to out, so it still holds "untouched" at the end.
  EXPECT_FALSE(ToUTF8(".example", &out));
  EXPECT_FALSE(ToUTF8("a..example", &out));
  EXPECT_FALSE(ToUTF8("", &out));
  EXPECT_EQ(out, "untouched");
}

TEST(PunycodeTest, Labels) {
  // Any two ASCII letters will do, not just "xn", but "xn--" alone fails because something must
  // follow the hyphens.
  const std::pair<const char*, bool> cases[] = {
      {"xn--abc", true}, {"ab--cd", true}, {"xn--", false},
      {"1a--bc", false}, {"x-n--a", false}, {"XN--A", true},
  };
  for (const auto& [label, expected] : cases) {
    EXPECT_EQ(IsPunycodeLabel(label, std::strlen(label)), expected) << label;
  }
  const std::pair<const char*, bool> hosts[] = {
      {"www.xn--bcher-kva.de", true}, {"xn--abc", true}, {"www.example.com", false},
      {"xn--.de", false},             {"", false},       {"a.b.xn--p1ai", true},
  };
  for (const auto& [host, expected] : hosts) {
    EXPECT_EQ(IsPunycodeHost(host, std::strlen(host)), expected) << host;
  }
}

}  // namespace
}  // namespace webutil_url
