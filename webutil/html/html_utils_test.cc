/*
 * Checks HtmlUtils with literal inputs and fixed expected results, from tag removal and script
 * skipping to URL checks, link extraction and number formatting. The skip and link tests compare
 * returned pointers with positions in the input, so those inputs are kept in named strings that
 * outlive the calls. The URL validation test changes process-wide flags and has to put them back
 * itself, because later tests in the same process read the same flags.
 */
#include "webutil/html/html_utils.h"

#include <cstring>
#include <string>

#include "gtest/gtest.h"

namespace {

// strlen gives the end pointer, so the terminator is not part of the checked URL.
bool Url(const char* text, bool strict = false) {
  return HtmlUtils::IsValidUrl(text, text + std::strlen(text), strict);
}
bool AbsoluteUrl(const char* text, bool strict = false) {
  return HtmlUtils::IsValidAbsoluteUrl(text, text + std::strlen(text), strict);
}

TEST(HtmlUtilsTagsTest, ApproximateRemoval) {
  EXPECT_EQ(HtmlUtils::ApproximateRemoveHtmlTags("a<b>c</b>d"), "acd");
  // A "<" with no ">" after it counts as text and stays.
  EXPECT_EQ(HtmlUtils::ApproximateRemoveHtmlTags("a<b"), "a<b");
  EXPECT_EQ(HtmlUtils::ApproximateRemoveHtmlTags("x>y<z"), "x>y<z");
  // The approximate version ends a tag at the first ">", even inside a quoted attribute, so "y'>"
  // is left behind. RemoveHtmlTags, tested below, respects the quotes.
  EXPECT_EQ(HtmlUtils::ApproximateRemoveHtmlTags("<a title='x>y'>t"), "y'>t");
  // A short output keeps what fits and stays terminated.
  char out[4] = {'#', '#', '#', '#'};
  // Without its tag the text is "abcdef", but four bytes hold three characters and the terminator.
  // The result is the 3 characters written, not the 6 available.
  EXPECT_EQ(HtmlUtils::ApproximateRemoveHtmlTags("ab<i>cdef", 9, out, sizeof(out)), 3);
  EXPECT_STREQ(out, "abc");
  EXPECT_EQ(HtmlUtils::ApproximateRemoveHtmlTags("abc", 3, out, 0), 0);
  EXPECT_EQ(out[0], 'a') << "a zero-size output was written";
  // In place.
  char same[] = "a<b>c";
  // The input length 5 leaves out the terminator, while sizeof(same) is 6 and counts it.
  EXPECT_EQ(HtmlUtils::ApproximateRemoveHtmlTags(same, 5, same, sizeof(same)), 2);
  EXPECT_STREQ(same, "ac");
}

TEST(HtmlUtilsTagsTest, ExactRemovalAndCleaning) {
  EXPECT_EQ(HtmlUtils::RemoveHtmlTags("a < b"), "a < b");
  EXPECT_EQ(HtmlUtils::RemoveHtmlTags("<a title='x>y'>t<!-- c -->u"), "tu");
  EXPECT_EQ(HtmlUtils::ApproximateCleanText(" <p>Caf&eacute; au   lait</p> "),
            "Caf\xc3\xa9 au lait");
  // The bytes e3 80 80 are U+3000, the ideographic space; together with the line break it folds
  // into one plain space.
  EXPECT_EQ(HtmlUtils::ApproximateCleanText("a\xe3\x80\x80\nb"), "a b");
  // Invalid UTF-8 ends the text.
  EXPECT_EQ(HtmlUtils::ApproximateCleanText("ok\xc3(rest"), "ok");
}

TEST(HtmlUtilsSkipTest, ScriptAndStyle) {
  const std::string script = "var a=1;</script>x";
  const char* end = script.data() + script.size();
  // The result points at the "<" of the end tag, just after the 8 bytes of "var a=1;".
  EXPECT_EQ(HtmlUtils::SkipToScriptEndTag(script.data(), end, false), script.data() + 8);
  const std::string upper = "a</SCRIPT>";
  const char* upper_end = upper.data() + upper.size();
  EXPECT_EQ(HtmlUtils::SkipToScriptEndTag(upper.data(), upper_end, false), upper.data() + 1);
  // With true as the last argument the match is case-sensitive, so the upper-case tag is missed
  // and the end pointer means "not found".
  EXPECT_EQ(HtmlUtils::SkipToScriptEndTag(upper.data(), upper_end, true), upper_end);
  // In a comment section: not on the line of "<!--", but after a line break.
  const std::string same_line = "<!-- </script> more";
  EXPECT_EQ(HtmlUtils::SkipToScriptEndTag(same_line.data(), same_line.data() + same_line.size(),
                                          false),
            same_line.data() + same_line.size());
  const std::string next_line = "<!-- x\n</script>";
  // "<!-- x\n" is 7 bytes, so the tag that opens the second line is found.
  EXPECT_EQ(HtmlUtils::SkipToScriptEndTag(next_line.data(), next_line.data() + next_line.size(),
                                          false),
            next_line.data() + 7);
  // A quote left open earlier on the line hides the tag, even after the line break.
  const std::string quoted_line = "<!-- x\n'</script>";
  EXPECT_EQ(HtmlUtils::SkipToScriptEndTag(quoted_line.data(),
                                          quoted_line.data() + quoted_line.size(), false),
            quoted_line.data() + quoted_line.size());

  const std::string page = "<script>a<b</script>after";
  // For script and style the skip also covers the content and stops at the end tag, so the "<" in
  // "a<b" starts no tag. EXPECT_STREQ may read on from the pointer because std::string keeps a
  // terminator.
  EXPECT_STREQ(HtmlUtils::SkipPastTag(page.data(), page.data() + page.size()), "</script>after");
  const std::string style = "<style>p{}</STYLE>z";
  EXPECT_STREQ(HtmlUtils::SkipPastTag(style.data(), style.data() + style.size()), "</STYLE>z");
  const std::string plain = "<b>z";
  EXPECT_STREQ(HtmlUtils::SkipPastTag(plain.data(), plain.data() + plain.size()), "z");
  const std::string broken = "<b";
  // With no closing ">" the result is one byte past the "<", so a loop built on this call still
  // advances.
  EXPECT_EQ(HtmlUtils::SkipPastTag(broken.data(), broken.data() + 2), broken.data() + 1);
}

TEST(HtmlUtilsTitleTest, MeaningfulTitles) {
  // Letter case and outer spaces make no difference. "page" with two digits is refused while three
  // digits pass, and a title of three ideographic spaces counts as blank.
  const std::pair<const char*, bool> cases[] = {
      {"Untitled Document", false}, {"UNTITLED DOCUMENT", false},
      {"page 12", false},           {"page 123", true},
      {"  Home  ", false},          {"", false},
      {"\xe3\x80\x80\xe3\x80\x80\xe3\x80\x80", false},
      // Entries written with capitals match once both sides are lowered.
      {"PowerPoint \xe6\xbc\x94\xe7\xa4\xba\xe6\x96\x87\xe7\xa8\xbf", false},
      {"powerpoint \xe7\xb0\xa1\xe5\xa0\xb1", false},
      {"Annual report", true},      {"Slide 5", false},
  };
  for (const auto& [title, meaningful] : cases) {
    EXPECT_EQ(HtmlUtils::IsMeaningfulTitle(title, std::strlen(title)), meaningful) << title;
  }
}

TEST(HtmlUtilsUrlTest, Validation) {
  EXPECT_TRUE(Url("name.de"));
  EXPECT_TRUE(Url("10.1.2.3/x"));
  EXPECT_TRUE(Url("[::1]/path"));
  EXPECT_FALSE(AbsoluteUrl("name.de"));
  EXPECT_FALSE(AbsoluteUrl("10.1.2.3/x"));
  EXPECT_FALSE(AbsoluteUrl("[::1]/path"));
  EXPECT_TRUE(AbsoluteUrl("http://name.de"));
  EXPECT_TRUE(AbsoluteUrl("HTTP://10.1.2.3/x"));
  EXPECT_TRUE(AbsoluteUrl("http://[::1]/path"));
  // "anything" has no dot and no top-level domain, yet passes behind this scheme.
  EXPECT_TRUE(AbsoluteUrl("ios-app://anything"));
  EXPECT_FALSE(Url("a..b.com"));
  EXPECT_FALSE(Url("http://a b.com"));
  EXPECT_FALSE(Url("name.xq"));
  EXPECT_FALSE(Url("name.invalidtld"));
  EXPECT_TRUE(Url("example.com:8080/x?y"));
  // Strict mode refuses a bare two-label name under "io" but accepts one under "de", which the
  // popular list below contains. A scheme or a third label makes the "io" name acceptable again.
  EXPECT_TRUE(Url("name.de", true));
  EXPECT_FALSE(Url("name.io", true));
  EXPECT_TRUE(Url("http://name.io", true));
  EXPECT_TRUE(Url("a.b.io", true));
  EXPECT_TRUE(Url("host.xn--mgbpl2fh"));
  EXPECT_FALSE(Url("[1.2.3.4]/x"));
  EXPECT_FALSE(Url("wins-host/x"));
  // EXPECT_TRUE carries on after a failure, so the reset below still runs. An ASSERT here could
  // return early and leave the flag changed for later tests.
  FLAGS_allow_wins_names_in_url = true;
  EXPECT_TRUE(Url("wins-host/x"));
  FLAGS_allow_wins_names_in_url = false;
  FLAGS_validate_tld = false;
  EXPECT_TRUE(Url("name.invalidtld"));
  FLAGS_validate_tld = true;
}

TEST(HtmlUtilsUrlTest, HostHelpers) {
  EXPECT_TRUE(HtmlUtils::IsValidCCTLD("DE"));
  EXPECT_TRUE(HtmlUtils::IsPopularSinglePartCCTLD("de"));
  EXPECT_FALSE(HtmlUtils::IsPopularSinglePartCCTLD("io"));
  EXPECT_FALSE(HtmlUtils::IsValidCCTLD("xq"));
  // Input that is not two letters yields 0, the "no such code" value.
  EXPECT_EQ(HtmlUtils::LookupCCTLD("x"), 0);
  EXPECT_EQ(HtmlUtils::LookupCCTLD("1a"), 0);
  // Tries all 26 * 26 = 676 letter pairs, adding each bool as 0 or 1. The totals catch an entry
  // lost from or added to either list, so a deliberate change to a list must update them.
  int valid = 0, popular = 0;
  for (char a = 'a'; a <= 'z'; ++a) {
    for (char b = 'a'; b <= 'z'; ++b) {
      // The array has no terminator, so the length 2 must be passed explicitly.
      const char code[] = {a, b};
      valid += HtmlUtils::IsValidCCTLD(absl::string_view(code, 2));
      popular += HtmlUtils::IsPopularSinglePartCCTLD(absl::string_view(code, 2));
    }
  }
  EXPECT_EQ(valid, 253);
  EXPECT_EQ(popular, 13);
  EXPECT_TRUE(HtmlUtils::IsValidWINSName("host-1", 6));
  EXPECT_FALSE(HtmlUtils::IsValidWINSName("123", 3));
  // The name is 6 bytes long because the accented letter takes two. The last argument decides
  // whether non-ASCII bytes are allowed.
  EXPECT_FALSE(HtmlUtils::IsLegalHostname("a\xc3\xa9.de", 6, false));
  EXPECT_TRUE(HtmlUtils::IsLegalHostname("a\xc3\xa9.de", 6, true));
  EXPECT_TRUE(HtmlUtils::IsValidTLD("COM", false));
  EXPECT_TRUE(HtmlUtils::IsValidTLD("\xd1\x80\xd1\x84", true));
  EXPECT_FALSE(HtmlUtils::IsValidTLD("\xd1\x80\xd1\x84", false));
}

TEST(HtmlUtilsLinkTest, ParseLinkFromText) {
  const char* link = nullptr;
  int length = 0;
  const char* next = nullptr;
  const std::string text = "foo('/a/b') + 1";
  // The link comes back as pointer and length, and next lands just after the closing quote, ready
  // for another search.
  ASSERT_TRUE(HtmlUtils::ParseLinkFromText(text.data(), text.data() + text.size(), &link,
                                           &length, &next));
  EXPECT_EQ(std::string(link, length), "/a/b");
  EXPECT_STREQ(next, ") + 1");
  // The text holds a backslash before each quote; neither backslash may end up in the link.
  const std::string escaped = "x = \\\"http://a.com/p\\\";";
  ASSERT_TRUE(HtmlUtils::ParseLinkFromText(escaped.data(), escaped.data() + escaped.size(),
                                           &link, &length, &next));
  EXPECT_EQ(std::string(link, length), "http://a.com/p");
  const std::string tracked = "recordPageView('/a/b');";
  EXPECT_FALSE(HtmlUtils::ParseLinkFromText(tracked.data(), tracked.data() + tracked.size(),
                                            &link, &length, &next));
  // link still held the previous match before this call, so null shows that a failed search clears
  // it. next moves to the end of the text, leaving nothing more to scan.
  EXPECT_EQ(link, nullptr);
  EXPECT_EQ(next, tracked.data() + tracked.size());
  const std::string words = "say('hello world')";
  EXPECT_FALSE(HtmlUtils::ParseLinkFromText(words.data(), words.data() + words.size(), &link,
                                            &length, &next));
}

TEST(HtmlUtilsNumberTest, FontSizesAndHumanizing) {
  // Signed values are relative to size 3, so "+2" gives 5. Results are held to 1 through 7: "-5"
  // would be -2 and becomes 1, "10" becomes 7. Empty or unreadable text gives 3.
  const std::pair<const char*, int> sizes[] = {
      {"", 3}, {"+2", 5}, {"-5", 1}, {"10", 7}, {"+4", 7}, {" 2", 2}, {"x", 3}, {"0", 1},
  };
  for (const auto& [text, size] : sizes) EXPECT_EQ(HtmlUtils::ParseHtmlFontSize(text), size) << text;
  // A null pointer gives 0, which differs from the 3 for empty text.
  EXPECT_EQ(HtmlUtils::ParseHtmlFontSize(nullptr), 0);
  std::string out;
  // 1536 / 1024 = 1.5, and base 1024 selects the "KiB" style of prefix.
  HtmlUtils::HumanizeUint64(1536, 1024, "B", &out);
  EXPECT_EQ(out, "1.5 KiB");
  HtmlUtils::HumanizeDouble(5, 1000, "B", &out);
  EXPECT_EQ(out, "5.0 B");
  // Base 0 turns scaling off and drops the unit as well.
  HtmlUtils::HumanizeUint64(5, 0, "B", &out);
  EXPECT_EQ(out, "5");
  HtmlUtils::HumanizeDouble(2.5, 0, nullptr, &out);
  EXPECT_EQ(out, "2.500000");
  // Two divisions by 1000 give 2.5 and the prefix "M"; a null unit adds nothing after it.
  HtmlUtils::HumanizeUint64(2500000, 1000, nullptr, &out);
  EXPECT_EQ(out, "2.5 M");
}

}  // namespace
