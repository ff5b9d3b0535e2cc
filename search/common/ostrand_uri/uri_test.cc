/*
 * Checks how Uri text is split, refused, decoded, printed and compared. Uri::Parse() is the usual
 * way in; a few tests call the constructor with encoded parts and then Initialize(), which reaches
 * combinations of parts that text cannot express. Encoded accessors show what was split off,
 * decoded ones what it means, and printing and equality work on the encoded form.
 */
#include "search/common/ostrand_uri/uri.h"

#include <sstream>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace search_common {
namespace ostrand_uri {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The order of the members matters, since the tables fill them by position: scheme, authority,
// path, query, opaque part, fragment, as in the Uri constructor.
struct ParsedUriParts {
  std::string scheme, authority, path, query, opaque, fragment;
};

TEST(UriParseTest, SplitsTextIntoItsEncodedParts) {
  struct Case {
    std::string text;
    ParsedUriParts parts;
  };
  // The fragment is cut off at "#" first, so in "s:/p#f?g" the "?" belongs to the fragment.
  // Without a slash after the colon the rest is opaque and keeps its "?", as in "mailto:a?b#c". An
  // opaque Uri may end in a bare "#", while "s:/p#" is refused.
  const Case cases[] = {
      {"file:/a/b", {"file", "", "/a/b", "", "", ""}},
      {"file:///a/b", {"file", "", "/a/b", "", "", ""}},
      {"s://h%41st/p?a=1&b=2#frag", {"s", "h%41st", "/p", "a=1&b=2", "", "frag"}},
      {"s:/p#f?g", {"s", "", "/p", "", "", "f?g"}},
      {"s:/p?q=1#f?g", {"s", "", "/p", "q=1", "", "f?g"}},
      {"mailto:x#", {"mailto", "", "", "", "x", ""}},
      {"mailto:a?b#c", {"mailto", "", "", "", "a?b", "c"}},
      {"fd:3", {"fd", "", "", "", "3", ""}},
      {"x:", {"x", "", "", "", "", ""}},
      {"s:/", {"s", "", "/", "", "", ""}},
      {"a+b-c.d:/", {"a+b-c.d", "", "/", "", "", ""}},
  };
  for (const Case& c : cases) {
    absl::StatusOr<Uri> uri = Uri::Parse(c.text);
    ASSERT_TRUE(uri.ok()) << c.text << ": " << uri.status();
    EXPECT_EQ(uri->scheme(), c.parts.scheme) << c.text;
    EXPECT_EQ(uri->encoded_authority(), c.parts.authority) << c.text;
    EXPECT_EQ(uri->encoded_path(), c.parts.path) << c.text;
    EXPECT_EQ(uri->encoded_query(), c.parts.query) << c.text;
    EXPECT_EQ(uri->encoded_opaque_part(), c.parts.opaque) << c.text;
    EXPECT_EQ(uri->encoded_fragment(), c.parts.fragment) << c.text;
  }
}

TEST(UriParseTest, RefusesTextOutsideTheGrammar) {
  struct Case {
    std::string text, message;
  };
  // A missing or empty scheme and a scheme with a bad character give different messages. A query
  // pair needs exactly one "=", so a literal one must be written as %3D. Escape errors quote the
  // part or segment without its leading slash, as "a%2" for "s:/a%2".
  const Case cases[] = {
      {"", "Empty URI"},
      {"file://host", "Invalid URI (missing absolute path)"},
      {"file://", "Invalid URI (missing absolute path)"},
      {"a/b", "Invalid URI (invalid scheme)"},
      {":x", "Invalid URI (invalid scheme)"},
      {"1a:/x", "Invalid scheme"},
      {"a_b:/x", "Invalid scheme"},
      {"s:/p?", "Invalid URI (empty query)"},
      {"s:/p?#f", "Invalid URI (empty query)"},
      {"s:/p#", "Invalid URI (empty fragment)"},
      {"s:/p?a=1#", "Invalid URI (empty fragment)"},
      {"s:/p?a", "Invalid name,value string."},
      {"s:/p?a=b=c", "Invalid name,value string."},
      {"s:/a%2", "Expected two hexadecimal characters after percent sign: a%2"},
      {"s:/a%zz", "Invalid hexadecimal digits after percent sign: a%zz"},
      {"s://h%g1/", "Invalid hexadecimal digits after percent sign: h%g1"},
      {"s:x%", "Expected two hexadecimal characters after percent sign: x%"},
  };
  for (const Case& c : cases) {
    absl::StatusOr<Uri> uri = Uri::Parse(c.text);
    // The status of an accepted text would be OK, so a text that is wrongly parsed fails here
    // without its value being read.
    EXPECT_EQ(uri.status().code(), absl::StatusCode::kInvalidArgument) << c.text;
    EXPECT_EQ(uri.status().message(), c.message) << c.text;
  }
}

TEST(UriParseTest, DecodesSegmentsQueryAndParts) {
  // Splitting comes before decoding: %2F stays inside the segment "x/y", and %3D and %26 stay
  // inside a name and a value. The empty piece between the two "&" is skipped, which leaves three
  // names: "n=", "" and "k".
  absl::StatusOr<Uri> uri = Uri::Parse("s://a%2Db/x%2Fy/%41//?n%3D=v%26&&=e&k=&n%3D=w#f%20g");
  ASSERT_TRUE(uri.ok()) << uri.status();
  EXPECT_EQ(uri->authority(), "a-b");
  EXPECT_THAT(uri->path_segments(), ElementsAre("x/y", "A", "", ""));
  // The joined path no longer shows which slash was escaped; only path_segments() and
  // encoded_path() keep that difference.
  EXPECT_EQ(uri->Path(), "/x/y/A//");
  EXPECT_EQ(uri->fragment(), "f g");
  EXPECT_EQ(uri->GetQueryParam("n="), "w");  // the last of a repeated name wins
  EXPECT_EQ(uri->GetQueryParam(""), "e");
  EXPECT_EQ(uri->GetQueryParam("k"), "");
  // An absent name gives nullopt, whereas "k=" above gives an empty value.
  EXPECT_EQ(uri->GetQueryParam("v&"), std::nullopt);
  EXPECT_EQ(uri->query_params().size(), 3u);

  absl::StatusOr<Uri> slashed = Uri::Parse("s:/a%2Fb");
  ASSERT_TRUE(slashed.ok());
  EXPECT_THAT(slashed->path_segments(), ElementsAre("a/b"));
  EXPECT_EQ(slashed->encoded_path(), "/a%2Fb");

  absl::StatusOr<Uri> opaque = Uri::Parse("mailto:a%20b#c%21");
  ASSERT_TRUE(opaque.ok());
  EXPECT_EQ(opaque->opaque_part(), "a b");
  EXPECT_EQ(opaque->fragment(), "c!");
  EXPECT_THAT(opaque->path_segments(), IsEmpty());
  // With no segments Path() still returns "/", so it cannot tell an opaque Uri from one whose path
  // is "/".
  EXPECT_EQ(opaque->Path(), "/");
}

TEST(UriTest, PathSegmentsFollowTheSlashes) {
  struct Case {
    std::string path;
    std::vector<std::string> segments;
  };
  // Each slash starts a segment, so "/" has one empty segment, "//" has two, and only the empty
  // path has none.
  const Case cases[] = {
      {"/a/b", {"a", "b"}}, {"/a/b/", {"a", "b", ""}}, {"/", {""}}, {"", {}}, {"//", {"", ""}},
  };
  for (const Case& c : cases) {
    Uri uri("s", "", c.path, "", "", "");
    ASSERT_TRUE(uri.Initialize().ok()) << c.path;
    EXPECT_EQ(uri.path_segments(), c.segments) << c.path;
  }
}

TEST(UriTest, PrintsTheEncodedForm) {
  // An empty authority is not printed before an ordinary path, so both spellings come out as
  // "file:/a/b".
  for (const char* text : {"file:/a/b", "file:///a/b"}) {
    absl::StatusOr<Uri> uri = Uri::Parse(text);
    ASSERT_TRUE(uri.ok());
    EXPECT_EQ(uri->ToString(), "file:/a/b");
    EXPECT_EQ(uri->authority(), "");
    EXPECT_EQ(uri->Path(), "/a/b");
  }
  for (const char* text : {"s://h/p?a=1#f", "mailto:x%20y#z", "fd:3", "x:", "s:/a%2Fb/"}) {
    absl::StatusOr<Uri> uri = Uri::Parse(text);
    ASSERT_TRUE(uri.ok()) << text;
    EXPECT_EQ(uri->ToString(), text);
    std::ostringstream printed;
    // PrintTo() is the function googletest finds by argument-dependent lookup to show a value in a
    // failure message.
    PrintTo(*uri, &printed);
    EXPECT_EQ(printed.str(), text);
  }
}

// "%41" decodes to "A", so the segments agree while the Uris differ. The case of the scheme counts
// too, but an empty authority written as "//" equals none.
TEST(UriTest, EqualityComparesEncodedParts) {
  absl::StatusOr<Uri> escaped = Uri::Parse("s:/a%41");
  absl::StatusOr<Uri> plain = Uri::Parse("s:/aA");
  ASSERT_TRUE(escaped.ok() && plain.ok());
  EXPECT_EQ(escaped->path_segments(), plain->path_segments());
  EXPECT_NE(*escaped, *plain);
  EXPECT_EQ(*Uri::Parse("file:/a"), *Uri::Parse("file:///a"));
  EXPECT_NE(*Uri::Parse("s:/a#x"), *Uri::Parse("s:/a"));
  EXPECT_NE(*Uri::Parse("S:/a"), *Uri::Parse("s:/a"));
}

TEST(UriTest, PrintedFormsParseToTheSameUri) {
  for (const char* text : {"s:////a", "s:////", "s://h//a?q=1#f", "s:/a//b", "file:///x"}) {
    absl::StatusOr<Uri> uri = Uri::Parse(text);
    ASSERT_TRUE(uri.ok()) << text << ": " << uri.status();
    absl::StatusOr<Uri> again = Uri::Parse(uri->ToString());
    ASSERT_TRUE(again.ok()) << text << " printed as " << uri->ToString() << ": " << again.status();
    EXPECT_EQ(*again, *uri) << text << " printed as " << uri->ToString();
    EXPECT_EQ(again->path_segments(), uri->path_segments()) << text;
  }
  EXPECT_EQ(Uri::Parse("s:////a")->ToString(), "s:////a");
}

TEST(UriTest, InitializeChecksPartsInOrder) {
  struct Case {
    Uri uri;
    std::string message;
  };
  // The first row breaks the rule on mixing path and opaque part. In the last row authority and
  // path are both bad, and the message quotes "%" and not "p%", so the authority is checked first.
  const Case cases[] = {
      {Uri("s", "", "/p", "", "o", ""),
       "If path, authority, or query are present, opaque part must be empty."},
      {Uri("s", "", "", "", "/o", ""), "Encoded opaque part cannot begin with '/'."},
      {Uri("", "", "/p", "", "", ""), "Empty scheme"},
      {Uri("s!", "", "/p", "", "", ""), "Invalid scheme"},
      {Uri("s", "%", "/p%", "", "", ""),
       "Expected two hexadecimal characters after percent sign: %"},
  };
  // Each case is copied, so Initialize() runs on a Uri that is not const, unlike those in the
  // table.
  for (Case c : cases) {
    absl::Status status = c.uri.Initialize();
    EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument) << c.message;
    EXPECT_EQ(status.message(), c.message);
  }
}

}  // namespace
}  // namespace ostrand_uri
}  // namespace search_common
