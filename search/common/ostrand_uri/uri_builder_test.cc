/*
 * Drives UriBuilder through chained edits and compares the text of the built Uri with an expected
 * string. Most cases go through one helper that turns a failed build into an "error: " text, so
 * success and failure are checked alike. Edits start from an empty builder or from a parsed Uri,
 * and the last test sends a built Uri back through Uri::Parse().
 */
#include "search/common/ostrand_uri/uri_builder.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace search_common {
namespace ostrand_uri {
namespace {

using ::testing::ElementsAre;

// Takes the builder by non-const reference because Build() folds pending parts into it, so one
// builder can be edited and built again.
std::string BuiltText(UriBuilder& builder) {
  absl::StatusOr<Uri> uri = builder.Build();
  return uri.ok() ? uri->ToString() : "error: " + std::string(uri.status().message());
}

TEST(UriBuilderTest, EmptySegmentsCollapseExceptALastOne) {
  struct Case {
    std::vector<std::string> segments;
    std::string built;
  };
  // In the first row "a" replaces the leading empty segment and "b" the one after "a". An empty
  // segment survives only at the end, where it yields the closing slash; no segments at all give
  // no path.
  const Case cases[] = {
      {{"", "a", "", "b"}, "s:/a/b"},
      {{"a", "b", ""}, "s:/a/b/"},
      {{""}, "s:/"},
      {{}, "s:"},
      {{"a b", "c/d", "%", "-._~:@"}, "s:/a%20b/c%2Fd/%25/-._~:@"},
  };
  for (const Case& c : cases) {
    UriBuilder builder;
    builder.set_scheme("s").AddPathSegments(absl::MakeConstSpan(c.segments));
    EXPECT_EQ(BuiltText(builder), c.built);
  }
}

TEST(UriBuilderTest, EditsThePathOfAParsedUri) {
  absl::StatusOr<Uri> base = Uri::Parse("file://h/a%20b/c?x=1#f");
  ASSERT_TRUE(base.ok());

  UriBuilder removed(*base);
  EXPECT_EQ(BuiltText(removed.RemoveLastPathSegment()), "file://h/a%20b?x=1#f");
  // The second removal works on the path folded by the first build, "/a%20b", and leaves it empty;
  // authority, query and fragment stay.
  EXPECT_EQ(BuiltText(removed.RemoveLastPathSegment()), "file://h?x=1#f");

  UriBuilder appended(*base);
  appended.AppendToLastPathSegment(".bin").AddPathSegment("d e");
  EXPECT_EQ(BuiltText(appended), "file://h/a%20b/c.bin/d%20e?x=1#f");

  // The path "/" decodes to one empty segment, which "x" replaces, so the result has one slash and
  // not two.
  UriBuilder from_root(*Uri::Parse("file:/"));
  EXPECT_EQ(BuiltText(from_root.AddPathSegment("x")), "file:/x");

  // An opaque part is never carried over.
  UriBuilder opaque(*Uri::Parse("fd:3#f"));
  EXPECT_EQ(BuiltText(opaque), "fd:#f");
}

TEST(UriBuilderTest, AnUndecodablePathStaysAsItIs) {
  UriBuilder builder;
  // Decoding "a%zz" fails, so the encoded path stays in place and Build() reports its bad segment.
  builder.set_scheme("s").set_encoded_path("/a%zz").AddPathSegment("b");
  EXPECT_EQ(BuiltText(builder), "error: Invalid hexadecimal digits after percent sign: a%zz");
}

TEST(UriBuilderTest, QueryParametersAreEncodedInNameOrder) {
  UriBuilder builder;
  builder.set_scheme("s").set_encoded_path("/p").SetQueryParam("z", "1").SetQueryParam(
      "a-b", "x y");
  builder.SetQueryParam("gone", "v").RemoveQueryParam("gone").SetQueryParam("z", "2");
  absl::StatusOr<Uri> uri = builder.Build();
  ASSERT_TRUE(uri.ok());
  EXPECT_EQ(uri->ToString(), "s:/p?a%2Db=x%20y&z=2");
  EXPECT_EQ(uri->GetQueryParam("a-b"), "x y");

  UriBuilder edited(*uri);
  EXPECT_EQ(BuiltText(edited.RemoveQueryParam("z")), "s:/p?a%2Db=x%20y");

  // This function keeps "/" as it is, because it escapes with the fragment set and not with
  // kQueryEncoder.
  EXPECT_EQ(UriBuilder::EncodeKeyValueParams({{"b", "x/y"}, {"a", "1 2"}}), "a=1%202&b=x/y");
  EXPECT_EQ(UriBuilder::EncodeKeyValueParams({}), "");
}

TEST(UriBuilderTest, AuthorityAndFragmentAreEscapedWithTheirSets) {
  UriBuilder builder;
  builder.set_scheme("s").SetAuthority("my-host:80").set_encoded_path("/").SetFragment(
      "a b/c?d");
  absl::StatusOr<Uri> uri = builder.Build();
  ASSERT_TRUE(uri.ok());
  EXPECT_EQ(uri->ToString(), "s://my%2Dhost%3A80/#a%20b/c?d");
  EXPECT_EQ(uri->authority(), "my-host:80");
  EXPECT_EQ(uri->fragment(), "a b/c?d");

  UriBuilder raw;
  raw.set_scheme("s").set_encoded_authority("a-b").set_encoded_path("/x");
  EXPECT_EQ(BuiltText(raw), "s://a-b/x");
}

TEST(UriBuilderTest, BuildValidatesTheResult) {
  UriBuilder no_scheme;
  no_scheme.AddPathSegment("a");
  EXPECT_EQ(BuiltText(no_scheme), "error: Empty scheme");
  UriBuilder bad_scheme;
  bad_scheme.set_scheme("9").AddPathSegment("a");
  EXPECT_EQ(BuiltText(bad_scheme), "error: Invalid scheme");
}

TEST(UriBuilderTest, RoundTripsEveryByteOfASegment) {
  std::string all;
  // The segment holds the bytes 1 to 255 except "/", so "%", "?", "#" and bytes above 127 must all
  // survive escaping and parsing.
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  all.erase(std::remove(all.begin(), all.end(), '/'), all.end());
  UriBuilder builder;
  builder.set_scheme("file").AddPathSegment(all).AddPathSegment("x");
  absl::StatusOr<Uri> built = builder.Build();
  ASSERT_TRUE(built.ok());
  absl::StatusOr<Uri> reparsed = Uri::Parse(built->ToString());
  ASSERT_TRUE(reparsed.ok());
  EXPECT_THAT(reparsed->path_segments(), ElementsAre(all, "x"));
  EXPECT_EQ(*reparsed, *built);
}

}  // namespace
}  // namespace ostrand_uri
}  // namespace search_common
