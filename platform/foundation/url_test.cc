/*
 * Checks parsing of URL text and that file URLs give back the path they were made from, both
 * directly and after their text is parsed again.
 */
#include "platform/foundation/url.h"

#include "gtest/gtest.h"

namespace platform::foundation {
namespace {

TEST(UrlTest, ParsesSchemePathAndQuery) {
  std::optional<Url> url = Url::FromString("Tolva://host/a%20b/c?x=1#frag");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->scheme(), "tolva");
  EXPECT_EQ(url->path(), "/a b/c");
  EXPECT_EQ(url->query(), "x=1");
  EXPECT_FALSE(url->IsFileUrl());
  // Without "//" there is no host to skip, so all the text after the colon is the path.
  EXPECT_EQ(Url::FromString("mailto:someone")->path(), "someone");
  // The "?" comes after the "#" and so belongs to the fragment.
  EXPECT_EQ(Url::FromString("https://host#a?b")->query(), "");
  EXPECT_EQ(Url::FromString("https://host")->path(), "");

  // In turn: no colon, no colon, an empty scheme, a digit first, and a space within the scheme.
  for (const char* bad : {"", "no scheme", ":x", "1http://x", "ht tp://x"}) {
    EXPECT_FALSE(Url::FromString(bad).has_value()) << bad;
  }
}

TEST(UrlTest, FileUrlsRoundTripTheirPath) {
  // Each path is paired with its exact URL text. In "/%41%" both percent signs become "%25", so
  // decoding gives "%41%" again and not "A%".
  struct Case {
    const char* path;
    const char* text;
  } cases[] = {
      {"/data/my models/a#1%.zip", "file:///data/my%20models/a%231%25.zip"},
      {"/", "file:///"},
      {"/a?b=c#d", "file:///a%3Fb%3Dc%23d"},
      {"/%41%", "file:///%2541%25"},
      {"//server/share/a", "file:////server/share/a"},
      {"///a", "file://///a"},
      {"home/a b/c", "file:home/a%20b/c"},
      {"home", "file:home"},
      {"./home/x", "file:./home/x"},
      {"../up", "file:../up"},
      {"a:b/c", "file:a%3Ab/c"},
      {"my home/%20?#", "file:my%20home/%2520%3F%23"},
      {"", "file:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Url file = Url::FileUrl(c.path);
    EXPECT_EQ(file.absolute_string(), c.text);
    EXPECT_TRUE(file.IsFileUrl());
    EXPECT_EQ(file.path(), c.path);
    EXPECT_EQ(file.query(), "");
    // Parsing the text must not depend on anything FileUrl() knew about the path.
    std::optional<Url> parsed = Url::FromString(file.absolute_string());
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->path(), c.path);
  }
}

}  // namespace
}  // namespace platform::foundation
