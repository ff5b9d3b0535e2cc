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
  EXPECT_EQ(Url::FromString("mailto:someone")->path(), "someone");
  EXPECT_EQ(Url::FromString("https://host#a?b")->query(), "");
  EXPECT_EQ(Url::FromString("https://host")->path(), "");

  for (const char* bad : {"", "no scheme", ":x", "1http://x", "ht tp://x"}) {
    EXPECT_FALSE(Url::FromString(bad).has_value()) << bad;
  }
}

TEST(UrlTest, FileUrlsRoundTripTheirPath) {
  Url file = Url::FileUrl("/data/my models/a#1%.zip");
  EXPECT_EQ(file.absolute_string(), "file:///data/my%20models/a%231%25.zip");
  EXPECT_TRUE(file.IsFileUrl());
  EXPECT_EQ(file.path(), "/data/my models/a#1%.zip");
}

}  // namespace
}  // namespace platform::foundation
