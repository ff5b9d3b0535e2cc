/*
 * Checks HTML escaping and its reverse, mostly through tables of input and expected UTF-8 bytes.
 * Two decoders are covered and must not be confused: UnescapeString with ReadEntity and
 * UnescapeChar, and the standard one with separate rules for text and attribute values. Their
 * answers differ for the same kind of input, for example when a known name without a semicolon
 * runs into further letters. The remaining tests cover the name trie, the mapping of unsuitable
 * code points and keyword matching in comma-separated lists.
 */
#include "webutil/html/html.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "absl/base/log_severity.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"

namespace webutil::html {
namespace {

using ::testing::ElementsAre;

TEST(EscapeTest, Styles) {
  EXPECT_EQ(EscapeString("a<b & \"c\""), "a&lt;b &amp; &quot;c&quot;");
  // Tab, CR and LF each become one space, so "\r\n" yields two. The PRE style below keeps them,
  // since line breaks matter there.
  EXPECT_EQ(EscapeString("x\ty\r\n>'"), "x y  &gt;&#39;");
  EXPECT_EQ(EscapeStringForPRE("x\ty\n'"), "x\ty\n&#39;");
  // The backslash goes before the reference, so once the reference is decoded the script sees an
  // escaped quote.
  EXPECT_EQ(EscapeStringForJavaScript("it's \"q\"\t"), "it\\&#39;s \\&quot;q\\&quot;\t");
  std::string out = "old";
  // This form replaces the old content of out, whereas the two Append calls below add to it.
  EscapeString("<", &out);
  EXPECT_EQ(out, "&lt;");
  EscapeStringAndAppend("&", &out);
  EscapeStringForPREAndAppend("\t", &out);
  EXPECT_EQ(out, "&lt;&amp;\t");
  EXPECT_TRUE(ShouldEscapeString("it's"));
  EXPECT_FALSE(ShouldEscapeString("plain text; 100%"));
}

TEST(EscapeTest, BufferNeverCutsAnEscape) {
  struct Case {
    const char* in;
    int out_size;
    bool javascript;
    std::string_view want;
  };
  // A character is taken only while more than 6 bytes remain, enough for &quot; and the NUL. With
  // 10 bytes copying stops after "abcd", when 6 are left. JavaScript style may add a backslash, so
  // its limit is 7 and it stops after "abc".
  const Case cases[] = {
      {"abcdefgh", 10, false, "abcd"},      // 6 bytes must stay free
      {"abcdefgh", 10, true, "abc"},        // 7 in JavaScript style
      {"a<b<c", 12, false, "a&lt;b"},       // the next escape would not fit
      {"'", 7, true, ""},                   // room for nothing
      {"abc", 3, false, ""},
  };
  for (const Case& c : cases) {
    // The X filling makes the check of out[written] prove that the NUL was really stored.
    std::vector<char> out(c.out_size, 'X');
    const int n = static_cast<int>(std::strlen(c.in));
    const int written = c.javascript ? EscapeStringForJavaScript(c.in, n, out.data(), c.out_size)
                                     : EscapeString(c.in, n, out.data(), c.out_size);
    EXPECT_EQ(std::string_view(out.data(), written), c.want) << c.in << " " << c.out_size;
    EXPECT_EQ(out[written], '\0');
  }
  char untouched = 'X';
  // With size 0 there is no room even for the NUL, so nothing may be written.
  EXPECT_EQ(EscapeString("abc", 3, &untouched, 0), 0);
  EXPECT_EQ(untouched, 'X');
}

TEST(EscapeTest, AllocSizeAndAlloc) {
  // The size allows six bytes for each input byte plus the NUL, so empty input still needs 1.
  EXPECT_EQ(EscapeStringAllocSize(0), 1);
  EXPECT_EQ(EscapeStringAllocSize(357913941), 2147483647);  // 6n+1 overflows
  EXPECT_EQ(EscapeStringAllocSize(357913940), 2147483641);
  // The alloc forms never truncate: every byte escapes to 6.
  char* all = EscapeStringAlloc("\"\"\"");
  EXPECT_STREQ(all, "&quot;&quot;&quot;");
  // The caller owns the returned array and must release it with delete[].
  delete[] all;
  char* pre = EscapeStringAllocForPRE("'\n");
  EXPECT_STREQ(pre, "&#39;\n");
  delete[] pre;
}

TEST(CompactDecoderTest, References) {
  struct Case {
    std::string_view in;
    std::string_view want;
  };
  // Without a semicolon, eacute decodes only if no letter follows, and hellip not at all. A number
  // that is zero or has no digits stays as text, whereas one above U+10FFFF becomes U+FFFD (EF BF
  // BD), however many digits it has. Accepted numbers are also adjusted: 128 gives the euro sign
  // and 1 a space.
  const Case cases[] = {
      {"&amp;&lt;", "&<"},
      {"&eacute", "\xc3\xa9"},
      {"&#233;", "\xc3\xa9"},
      {"&#xE9x", "\xc3\xa9x"},
      {"&eacutex", "&eacutex"},
      {"&hellip", "&hellip"},
      {"&hellip;", "\xe2\x80\xa6"},
      {"&#0;", "&#0;"},
      {"&#x;", "&#x;"},
      {"&#9", "&#9"},  // fewer than 4 bytes
      {"&#x110000;", "\xef\xbf\xbd"},
      {"&#99999999999;", "\xef\xbf\xbd"},
      {"&#x7FFFFFFF;", "\xef\xbf\xbd"},
      {"&#x80000000;", "\xef\xbf\xbd"},
      {"&#00000000065;", "A"},  // leading zeros do not count
      {"&#128;", "\xe2\x82\xac"},
      {"&#1;", " "},
      {"&lang;", "\xe2\x8c\xa9"},
      {"&Zdot;&AMP;", "\xc5\xbb&"},
      {"&", "&"},
      {"a&&b", "a&&b"},
      {"&toolongname;", "&toolongname;"},
  };
  for (const Case& c : cases) EXPECT_EQ(UnescapeString(c.in), c.want) << c.in;
  EXPECT_EQ(LookupEntity("nbsp", 4), 0xA0);
  // Names are case-sensitive: &AMP; decodes in the table above, but NBSP is unknown.
  EXPECT_EQ(internal::LookupEntity("NBSP", 4), -1);
  // The length bounds the name, so the x after "amp" is not looked at.
  EXPECT_EQ(EntityMapper::Lookup("ampx", 3), '&');
}

TEST(CompactDecoderTest, ReadEntityAndUnescapeChar) {
  int consumed = -1;
  EXPECT_EQ(ReadEntity("x", 1, &consumed), -1);
  EXPECT_EQ(consumed, 0);
  // A lone "&" yields no character but counts as consumed, unlike input that does not start with
  // "&".
  EXPECT_EQ(ReadEntity("&", 1, &consumed), -1);
  EXPECT_EQ(consumed, 1);
  EXPECT_EQ(ReadEntity("&lt;x", 5, &consumed), '<');
  EXPECT_EQ(consumed, 4);

  char out[4];
  int written = -1;
  // U+2026 needs 3 bytes: it does not fit in 2, so nothing is taken.
  EXPECT_FALSE(UnescapeChar("&hellip;", 8, &consumed, out, 2, &written));
  EXPECT_EQ(consumed, 0);
  EXPECT_EQ(written, 0);
  EXPECT_TRUE(UnescapeChar("&hellip;", 8, &consumed, out, 3, &written));
  EXPECT_EQ(std::string_view(out, written), "\xe2\x80\xa6");
  EXPECT_EQ(consumed, 8);
  // False here differs from the false for lack of room: the "&" is copied and 1 byte consumed, so
  // a calling loop moves on. With too little room both counts are 0.
  EXPECT_FALSE(UnescapeChar("&zz;", 4, &consumed, out, 4, &written));
  EXPECT_EQ(consumed, 1);
  EXPECT_EQ(std::string_view(out, written), "&");
}

TEST(StandardDecoderTest, Data) {
  struct Case {
    std::string_view in;
    std::string_view want;
  };
  // The longest matching name wins: "&notin;" is one symbol, but "&notit;" matches only "not" and
  // leaves "it;". A name may also give two code points, as NotEqualTilde does with U+2242 and
  // U+0338.
  const Case cases[] = {
      {"&notit;", "\xc2\xacit;"},
      {"&notin;", "\xe2\x88\x89"},
      {"&NotEqualTilde;", "\xe2\x89\x82\xcc\xb8"},
      {"&amp", "&"},
      {"&ampx", "&x"},
      {"&copy=1", "\xc2\xa9=1"},
      {"&#65;&#x42", "AB"},
      {"&#0;", "&#0;"},
      {"&#128;", "\xe2\x82\xac"},
      {"&nosuch;", "&nosuch;"},
      {"&", "&"},
      {"a&", "a&"},
      {"&&lt;", "&<"},
  };
  for (const Case& c : cases) EXPECT_EQ(UnescapeData(c.in), c.want) << c.in;
}

TEST(StandardDecoderTest, Attribute) {
  struct Case {
    std::string_view in;
    std::string_view want;
  };
  // In attributes a name without a semicolon stays as text when "=" or a letter follows, which
  // keeps URL parameters such as "&copy=1" intact. Before a space or at the end it still decodes.
  const Case cases[] = {
      {"&copy=1", "&copy=1"},
      {"&copyx", "&copyx"},
      {"&copy;", "\xc2\xa9"},
      {"&copy ", "\xc2\xa9 "},
      {"&copy", "\xc2\xa9"},
      {"&copy;x", "\xc2\xa9x"},
  };
  for (const Case& c : cases) EXPECT_EQ(UnescapeAttribute(c.in), c.want) << c.in;
}

TEST(StandardDecoderTest, OneStepAndLookup) {
  std::string_view text = "&lt;a&zz";
  std::string out;
  // Each call removes one item from the front of text and appends its result. True means a
  // reference was decoded; false means a single character was copied, here "a" and then the "&" of
  // an unknown name.
  EXPECT_TRUE(UnescapeDataChar(&text, &out));
  EXPECT_FALSE(UnescapeDataChar(&text, &out));
  EXPECT_FALSE(UnescapeDataChar(&text, &out));
  EXPECT_EQ(out, "<a&");
  EXPECT_EQ(text, "zz");

  std::string_view found;
  EXPECT_TRUE(LookupCharName("NotEqualTilde", &found));
  EXPECT_EQ(found, "\xe2\x89\x82\xcc\xb8");
  EXPECT_FALSE(LookupCharName("NotEqualTild", &found));  // a prefix only
  // Names are looked up without their semicolon.
  EXPECT_FALSE(LookupCharName("amp;", &found));
}

TEST(CharNameTrieTest, DataAndStates) {
  const auto [units, texts] = CharNameTrie::GetData();
  EXPECT_EQ(units.size() % 4, 0u);
  EXPECT_EQ(texts.size(), 8651u);

  CharNameTrie trie;
  // The trie keeps its position between calls, so "l" and "t" together spell the name. After a
  // mismatch no later character can bring it back.
  EXPECT_EQ(trie.Advance('l'), CharNameTrie::kPartialMatch);
  EXPECT_EQ(trie.Advance('t'), CharNameTrie::kAccept);
  EXPECT_EQ(trie.GetText(), "<");
  EXPECT_EQ(trie.Advance('!'), CharNameTrie::kReject);
  EXPECT_EQ(trie.Advance(';'), CharNameTrie::kReject);  // stays rejected

  // The capture must exist before GetText is called in the rejected state, which returns empty
  // text and logs an error.
  LogCapture log;
  EXPECT_EQ(trie.GetText(), "");
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("GetText() called when State is not kAccept"));
}

TEST(FixUnicodeValueTest, Table) {
  struct Case {
    char32_t in;
    char32_t want;
  };
  // Controls other than tab become spaces, and 0x80 and 0x9F map to printable characters while
  // 0x81 has no mapping. Surrogates, noncharacters and values past 0x10FFFF become U+FFFD.
  // Neighbours such as 0xD7FF and 0xD800 pin down the range borders.
  const Case cases[] = {
      {0, 0x20},         {0x09, 0x09},       {0x0B, 0x20},       {0x7F, 0x20},
      {0x81, 0x20},      {0x80, 0x20AC},     {0x9F, 0x178},      {0xA0, 0xA0},
      {0xD7FF, 0xD7FF},  {0xD800, 0xFFFD},   {0xDFFF, 0xFFFD},   {0xFDD0, 0xFFFD},
      {0xFDEF, 0xFFFD},  {0xFDF0, 0xFDF0},   {0xFFFE, 0xFFFD},   {0x1FFFF, 0xFFFD},
      {0x10FFFD, 0x10FFFD}, {0x110000, 0xFFFD},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FixUnicodeValue(c.in), c.want) << std::hex << static_cast<uint32_t>(c.in);
  }
}

TEST(AttrIncludesKeywordTest, CommaSeparated) {
  // Only commas separate items, so a space between two words makes them one item. Each item is
  // trimmed and compared whole, ignoring case; an empty keyword matches the empty item in "a,,".
  EXPECT_TRUE(AttrIncludesKeyword("noindex, NoFollow", "nofollow"));
  EXPECT_FALSE(AttrIncludesKeyword("noindex nofollow", "nofollow"));
  EXPECT_TRUE(AttrIncludesKeyword(" nofollow\t", "nofollow"));
  EXPECT_FALSE(AttrIncludesKeyword("nofollowx,", "nofollow"));
  EXPECT_TRUE(AttrIncludesKeyword("a,,", ""));
}

}  // namespace
}  // namespace webutil::html
