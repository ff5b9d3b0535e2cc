/*
 * Checks tag reading, attribute look-up, editing, copying and the meta helpers against literal
 * markup. Most tests call ReadTag, then look-ups that parse attributes on demand, and some finish
 * with Written, whose text shows name, kind, attribute order and quoting in one comparison. A tag
 * read with copy false keeps pointing into the caller's buffer, so those tests use literals or
 * named strings that outlive the look-ups, while temporaries are read with copy true. Reading
 * again into the same tag replaces its content and invalidates pointers from earlier look-ups.
 */
#include "webutil/html/html_tag.h"

#include <cstring>
#include <string>

#include "absl/strings/str_cat.h"
#include "gtest/gtest.h"

namespace {

std::string Written(HtmlTag* tag) {
  std::string out;
  tag->AppendTagToString(&out);
  return out;
}

TEST(HtmlTagReadTest, QuotedValuesMayHoldTheTagEnd) {
  const std::string text = "<a href='x>y' title=t>rest";
  HtmlTag tag;
  // The result points into text itself, so the string's own terminating NUL lets EXPECT_STREQ read
  // the remainder.
  const char* end = tag.ReadTag(text, false);
  ASSERT_NE(end, nullptr);
  EXPECT_STREQ(end, "rest");
  EXPECT_EQ(tag.tagname_view(), "a");
  EXPECT_STREQ(tag.GetAttr("href"), "x>y");
  EXPECT_STREQ(tag.GetAttr("TITLE"), "t");
  EXPECT_EQ(tag.GetAttr("rel"), nullptr);
}

TEST(HtmlTagReadTest, IncompleteTagsTable) {
  // The reasons differ: a ">" swallowed by an open quote, no ">" at all, a name that is missing or
  // starts with a space or digit, a comment without its "-->", and empty input.
  const char* cases[] = {"<a href='x>", "<a", "<", "<>", "< a>", "<1a>", "<a b='c'", "<!-- x -",
                         "<a b=", ""};
  for (const char* text : cases) {
    HtmlTag tag;
    EXPECT_EQ(tag.ReadTag(text, std::strlen(text), false), nullptr) << text;
  }
  // A closing quote as the last byte is no complete tag either.
  const std::string quoted = "<a b='c'";
  HtmlTag tag;
  EXPECT_EQ(tag.ReadTag(quoted.data(), quoted.size(), false), nullptr);
}

TEST(HtmlTagReadTest, EmptyElementTags) {
  struct Case {
    const char* text;
    bool empty_element;
    const char* written;
  };
  // A quoted value ends at its quote, so the "/" in <img src='a'/> marks an empty element. An
  // unquoted value runs up to the ">", so <a href=x/> is a start tag whose value is "x/". Writing
  // normalises the rest: a space before "/>" and no quotes where the value needs none.
  const Case cases[] = {
      {"<br/>", true, "<br />"},
      {"<br />", true, "<br />"},
      {"<img src='a'/>", true, "<img src=a />"},
      {"<a href=x/>", false, "<a href=x/>"},
      {"</a>", false, "</a>"},
  };
  for (const Case& c : cases) {
    HtmlTag tag;
    ASSERT_NE(tag.ReadTag(c.text, true), nullptr) << c.text;
    EXPECT_EQ(tag.is_empty_element(), c.empty_element) << c.text;
    EXPECT_EQ(Written(&tag), c.written);
  }
  HtmlTag tag;
  tag.ReadTag("<a href=x/>", false);
  EXPECT_STREQ(tag.GetAttr("href"), "x/");
  tag.ReadTag("</p>", false);
  EXPECT_TRUE(tag.is_end_tag());
}

TEST(HtmlTagReadTest, Comments) {
  HtmlTag tag;
  const std::string text = "<!-- a -- b -->after";
  const char* end = tag.ReadTag(text, false);
  ASSERT_NE(end, nullptr);
  EXPECT_STREQ(end, "after");
  EXPECT_TRUE(tag.is_comment());
  int length;
  // A comment's body is stored as the value of an attribute with an empty name. It is not
  // NUL-terminated here, hence the string built from pointer and length.
  const char* body = tag.GetAttrFast("", &length);
  EXPECT_EQ(std::string(body, length), " a -- b ");
  EXPECT_EQ(Written(&tag), "<!-- a -- b -->");

  // After an unterminated comment, comments of that document end at ">".
  HtmlTag::PerDocState state;
  const std::string open = "<!-- never closed";
  // The failed read is what sets the flag in state, so the same state has to be passed to the next
  // read.
  EXPECT_EQ(HtmlTag::ReadToEndOfTagInternal(open.data(), open.size(), nullptr, nullptr, &state),
            nullptr);
  EXPECT_TRUE(state.unterminated_comment_seen);
  const std::string later = "<!-- a > b -->";
  const char* later_end =
      HtmlTag::ReadToEndOfTagInternal(later.data(), later.size(), nullptr, nullptr, &state);
  // "<!-- a >" is 8 bytes: the end is just past the first ">", although a proper "-->" follows.
  EXPECT_EQ(later_end, later.data() + 8);
}

TEST(HtmlTagAttrTest, ValuesAndDecoding) {
  HtmlTag tag;
  ASSERT_NE(tag.ReadTag("<a href='a&amp;b&#9;c' title='a&amp;b&#9;c' b c=1>", false), nullptr);
  // Decoding depends on the attribute: the tab from &#9; is dropped in href but kept in title,
  // from identical source text.
  EXPECT_STREQ(tag.GetAttr("HREF"), "a&bc");
  EXPECT_STREQ(tag.GetAttr("title"), "a&b\tc");
  EXPECT_STREQ(tag.GetAttr("b"), "");
  EXPECT_STREQ(tag.GetAttr("c"), "1");
  EXPECT_EQ(tag.GetAttr("d"), nullptr);
  // Starts at -1 so that the 0 below proves the look-up wrote it even though the attribute is
  // absent.
  int length = -1;
  EXPECT_EQ(tag.GetAttrFast("d", &length), nullptr);
  EXPECT_EQ(length, 0);
  EXPECT_STREQ(tag.GetAttrFast("b", &length), "");
  EXPECT_EQ(length, 0);
  // The explicit string_view selects the other overload; a plain literal would pick the const
  // char* one.
  EXPECT_EQ(tag.GetAttr(absl::string_view("c")), "1");
}

TEST(HtmlTagAttrTest, LazyParsingStopsAtTheMatch) {
  HtmlTag tag;
  ASSERT_NE(tag.ReadTag("<a x=1 y=2 z=3>", false), nullptr);
  // Looking for y parses x and y and then stops, so attrs() holds 2 records until FinishLazyRead
  // adds z.
  EXPECT_STREQ(tag.GetAttr("y"), "2");
  EXPECT_EQ(tag.attrs().size(), 2u);
  tag.FinishLazyRead();
  EXPECT_EQ(tag.attrs().size(), 3u);
}

TEST(HtmlTagAttrTest, AtMost32Attributes) {
  std::string text = "<a";
  for (int i = 0; i < 40; ++i) absl::StrAppend(&text, " a", i, "=", i);
  text += ">";
  HtmlTag tag;
  ASSERT_NE(tag.ReadTag(text, false), nullptr);
  // a31 is the 32nd attribute and the last one kept. The later ones are ignored without making the
  // read fail.
  EXPECT_STREQ(tag.GetAttr("a31"), "31");
  EXPECT_EQ(tag.GetAttr("a32"), nullptr);
  EXPECT_EQ(tag.attrs().size(), 32u);
  // A full list refuses a new name, but overwriting a0 reuses its record and still succeeds.
  EXPECT_FALSE(tag.SetAttrValue("new", 3, "v", 1, HtmlTag::kOverwrite));
  EXPECT_TRUE(tag.SetAttrValue("a0", 2, "zero", 4, HtmlTag::kOverwrite));
  EXPECT_STREQ(tag.GetAttr("a0"), "zero");
}

TEST(HtmlTagAttrTest, SetClearAndWrite) {
  HtmlTag tag;
  tag.set_tagname("div");
  EXPECT_TRUE(tag.SetAttrValue("id", 2, "x", 1, HtmlTag::kKeepExisting));
  // "ID" matches the existing "id", so kKeepExisting reports false and leaves "x" in place.
  EXPECT_FALSE(tag.SetAttrValue("ID", 2, "y", 1, HtmlTag::kKeepExisting));
  EXPECT_STREQ(tag.GetAttr("id"), "x");
  EXPECT_TRUE(tag.SetAttrValue("hidden", 6, nullptr, 0, HtmlTag::kKeepExisting));
  EXPECT_TRUE(tag.SetAttrValue("e", 1, "", 0, HtmlTag::kKeepExisting));
  EXPECT_TRUE(tag.SetAttrValue("q", 1, "a \"b\"", 5, HtmlTag::kKeepExisting));
  EXPECT_TRUE(tag.SetAttrValue("both", 4, "'a' \"b\"", 7, HtmlTag::kKeepExisting));
  // A null value is written as a bare name, while an empty one gets "" to stay distinct from it.
  // The value of q holds double quotes, so single quotes surround it; x needs none.
  EXPECT_EQ(Written(&tag), "<div id=x hidden e=\"\" q='a \"b\"' both='a' \"b\">");
  EXPECT_TRUE(tag.ClearAttrWithLen("HIDDEN", 6));
  EXPECT_FALSE(tag.ClearAttrWithLen("hidden", 6));
  EXPECT_EQ(tag.GetAttr("hidden"), nullptr);

  HtmlTag data;
  ASSERT_NE(data.ReadTag("<p data-a=1 DATA-A=2 data-b=3 id=4>", false), nullptr);
  // The count is of distinct names ignoring case: data-a and DATA-A count once and data-b once,
  // giving 2 although three attributes go.
  EXPECT_EQ(data.ClearAttrsWithPrefix("data-", 5), 2);
  EXPECT_EQ(Written(&data), "<p id=4>");
}

TEST(HtmlTagTest, CopyAndSwapAreIndependent) {
  std::string text = "<a href='x' b=c>";
  HtmlTag original;
  ASSERT_NE(original.ReadTag(text, false), nullptr);
  // Parses href but leaves b unread, so CopyFrom has to carry over both parsed records and pending
  // text.
  EXPECT_STREQ(original.GetAttr("href"), "x");
  HtmlTag copy;
  copy.CopyFrom(&original);
  original.SetAttrValue("z", 1, "1", 1, HtmlTag::kOverwrite);
  // original still refers to this buffer, so it must not be read after this point.
  text.assign(text.size(), '#');  // the copy must not read the caller's buffer
  EXPECT_STREQ(copy.GetAttr("b"), "c");
  EXPECT_STREQ(copy.GetAttr("href"), "x");
  EXPECT_EQ(copy.GetAttr("z"), nullptr);
  EXPECT_EQ(Written(&copy), "<a href=x b=c>");
  HtmlTag other;
  // Swapping with a fresh tag leaves copy in the empty state, with a null name.
  other.Swap(&copy);
  EXPECT_EQ(copy.tagname(), nullptr);
  EXPECT_EQ(Written(&other), "<a href=x b=c>");
}

TEST(HtmlTagTest, ReadAttributesAfterACallerSetName) {
  HtmlTag tag;
  tag.set_tagname("img");
  const std::string rest = "  src='a.png' alt=b>tail";
  const char* end = tag.ReadAttributes(rest.data(), rest.size());
  ASSERT_NE(end, nullptr);
  EXPECT_STREQ(end, "tail");
  EXPECT_STREQ(tag.GetAttr("alt"), "b");
  EXPECT_EQ(Written(&tag), "<img src=a.png alt=b>");
  // The quote is still open when the 3 bytes run out, so no tag end is found.
  EXPECT_EQ(tag.ReadAttributes("x='", 3), nullptr);
}

TEST(HtmlMetaTest, RefreshTable) {
  struct Case {
    const char* content;
    bool ok;
    int delay;
    const char* url;
  };
  // A missing number counts as 0, but a negative one or trailing text such as "5x" is refused.
  // Fractions round, so 2.5 gives 3. Spaces around the parts and quotes around the URL are
  // removed.
  const Case cases[] = {
      {"5;url='/next'", true, 5, "/next"}, {"0", true, 0, ""},
      {"5x", false, 0, ""},                {"2.5", true, 3, ""},
      {" 3 ; URL = http://a/ ", true, 3, "http://a/"},
      {"; url=/only", true, 0, "/only"},   {"-1;url=/x", false, 0, ""},
      {"", false, 0, ""},                  {"1; url \"x\"", false, 0, ""},
  };
  for (const Case& c : cases) {
    HtmlTag tag;
    // The text is a temporary that dies with this statement, so copy must be true. Because content
    // is wrapped in double quotes, the last case's own quote ends the value early, leaving "1; url
    // " with no "=".
    ASSERT_NE(tag.ReadTag(absl::StrCat("<meta http-equiv=Refresh content=\"", c.content, "\">"),
                          true),
              nullptr);
    int delay = -7;
    // Case "0" expects "", so success without a URL must clear the old string. After a refusal the
    // outputs are not examined.
    std::string url = "unchanged";
    EXPECT_EQ(webutil::html::MetaIsRefresh(&tag, &delay, &url), c.ok) << c.content;
    if (c.ok) {
      EXPECT_EQ(delay, c.delay) << c.content;
      EXPECT_EQ(url, c.url) << c.content;
    }
  }
  HtmlTag tag;
  tag.ReadTag("<meta http-equiv=refresh content='1;url=/abcdef'>", false);
  char buffer[4];
  int delay;
  ASSERT_TRUE(webutil::html::MetaIsRefresh(&tag, &delay, buffer, sizeof(buffer)));
  // Four bytes hold three characters and the NUL; a URL that is cut still counts as success.
  EXPECT_STREQ(buffer, "/ab");
}

TEST(HtmlMetaTest, RobotsAndFragment) {
  HtmlTag tag;
  tag.ReadTag("<meta name=ROBOTS content='noindex, nofollow'>", false);
  bool ours = true;
  EXPECT_STREQ(webutil::html::GetMetaRobots(&tag, &ours), "noindex, nofollow");
  EXPECT_FALSE(ours);
  EXPECT_TRUE(webutil::html::MetaHasRobotsValue(&tag, "NOFOLLOW"));
  EXPECT_FALSE(webutil::html::MetaHasRobotsValue(&tag, "noarchive"));
  EXPECT_STREQ(webutil::html::GetMeta(&tag, "robots"), "noindex, nofollow");

  // There is no content attribute here, so the directives come from value.
  tag.ReadTag(absl::StrCat("<meta name=", webutil::html::kCrawlerRobotsName, " value=none>"),
              true);
  EXPECT_STREQ(webutil::html::GetMetaRobots(&tag, &ours), "none");
  EXPECT_TRUE(ours);
  // "none" stands for every directive asked about, so noindex is found without being listed.
  EXPECT_TRUE(webutil::html::MetaHasRobotsValue(&tag, "noindex"));

  tag.ReadTag("<meta name=fragment content=' ! '>", false);
  EXPECT_TRUE(webutil::html::MetaIsFragment(&tag));
  tag.ReadTag("<meta name=description content=x>", false);
  EXPECT_FALSE(webutil::html::MetaIsFragment(&tag));
  EXPECT_EQ(webutil::html::GetMetaRobots(&tag, &ours), nullptr);
}

}  // namespace
