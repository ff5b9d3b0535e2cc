/*
 * Checks the glob functions in two ways: by the exact text they produce, and by running translated
 * patterns through RE2 on sample paths. The exact-text cases pin down escaping and one row of the
 * fragment tables, while the matching cases show what the options mean for whole paths. Rewriting
 * a fragment into an equivalent one can therefore fail the first kind while the second still
 * passes.
 */
#include "util/glob.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "re2/re2.h"

namespace util {
namespace {

using ::testing::ElementsAre;

GlobOptions Options(bool dot, bool underscore, bool double_star) {
  GlobOptions o;
  o.match_leading_dot = dot;
  o.match_leading_underscore = underscore;
  o.double_star = double_star;
  return o;
}

TEST(GlobTest, EscapeUnescapeAndCleanUp) {
  const std::string escaped = GlobEscape("a*b?c[d\\e");
  EXPECT_EQ(escaped, "a\\*b\\?c\\[d\\\\e");
  std::string out;
  EXPECT_TRUE(GlobUnescape(escaped, &out));
  EXPECT_EQ(out, "a*b?c[d\\e");
  EXPECT_FALSE(GlobUnescape("a*b", &out));
  EXPECT_EQ(out, "a*b");
  EXPECT_FALSE(GlobUnescape("ab\\", &out));
  EXPECT_EQ(out, "ab\\");
  EXPECT_EQ(CleanUpGlob("\\a\\*"), "a\\*");
  EXPECT_EQ(CleanUpGlob("x\\"), "x\\");
}

TEST(GlobTest, TranslationsOfTheFileLibrarysOptions) {
  // Barring the dot and allowing the underscore selects table row 2 for every case here; the other
  // rows are exercised only by the tests further down.
  const GlobOptions files = Options(false, true, false);
  struct Case {
    const char* glob;
    const char* regexp;
  };
  // In "[!-~]" the "!" is consumed as negation first, so "-" and "~" are two members and not the
  // ends of a range.
  for (const Case& c : std::vector<Case>{
           {"*.txt", "^(?:[^/.]\\.*)*\\.txt$"},
           {"a/?b", "^a/[^/.]b$"},
           {"[a-c]", "^[a-c]$"},
           {"[!a]", "^[^/a]$"},
           {"[", "^\\[$"},
           {"\\x", "^x$"},
           {"\\*", "^\\*$"},
           {"x\\", "^x\\\\$"},
           {"a?", "^a[^/]$"},
           {"*?", "^[^/.][^/]*$"},
           {"**", "^(?:[^/.]\\.*)*$"},  // no double star without the option
           {"[!-~]", "^[^/\\-~]$"},
           {"[a-]", "^[a\\-]$"},
           {"[ -0]", "^[ -.0-0]$"},
           {"[a/b]", "^[ab]$"},
           {"[[:alpha:]]", "^[\\[:alpha:]]$"},
           {"(a|b)+{c}$^", "^\\(a\\|b\\)\\+\\{c\\}\\$\\^$"}}) {
    EXPECT_EQ(GlobToRegexp(c.glob, files), c.regexp) << c.glob;
  }
}

// The translations compile and match what a shell glob would.
TEST(GlobTest, RegexpsMatchPaths) {
  struct Case {
    GlobOptions options;
    const char* glob;
    std::vector<const char*> match;
    std::vector<const char*> no_match;
  };
  const std::vector<Case> cases = {
      {Options(false, true, false), "*.txt", {"a.txt", "_a.txt", "a.b.txt"},
       {".a.txt", "d/a.txt", "a.txtx"}},
      {Options(true, true, false), "*.txt", {".a.txt", ".txt"}, {"d/a.txt"}},
      {Options(false, false, true), "a/**/z",
       {"a/z", "a/b/z", "a/b/c/z"},
       {"a/.b/z", "a/_b/z", "az"}},
      {Options(true, true, true), "**.cc", {"x.cc", "a/b/.x.cc"}, {"x.h"}},
      {Options(false, false, true), "a/**?", {"a/b", "a/b/c"}, {"a/", "a/.b"}},
      {Options(false, false, false), "[!a]?", {"bc", "b."}, {"ac", "/c"}},
      {Options(false, false, false), "[!-~]", {"a"}, {"-", "~", "/"}},
      {Options(false, false, false), "[!-z]", {"a", ".", "0"}, {"-", "z"}},
      {Options(false, false, false), "[a\\]x", {"ax", "\\x"}, {"]x"}},
  };
  for (const Case& c : cases) {
    const std::string re = GlobToRegexp(c.glob, c.options);
    RE2 regexp(re);
    // A pattern that does not compile ends the test here, before it is used for matching.
    ASSERT_TRUE(regexp.ok()) << c.glob << " -> " << re << ": " << regexp.error();
    for (const char* path : c.match) {
      // FullMatch anchors both ends by itself, so these cases would pass without "^" and "$"; the
      // exact strings above are what check the anchors.
      EXPECT_TRUE(RE2::FullMatch(path, regexp)) << c.glob << " " << re << " " << path;
    }
    for (const char* path : c.no_match) {
      EXPECT_FALSE(RE2::FullMatch(path, regexp)) << c.glob << " " << re << " " << path;
    }
  }
}

TEST(GlobTest, EveryTableEntryCompiles) {
  // Compiling each fragment alone also covers entries that the sample globs never reach, such as
  // row 1, where only the underscore is barred.
  for (int row = 0; row < 4; ++row) {
    for (const char* r : kQuestionMarkRegexp[row]) EXPECT_TRUE(RE2(r).ok()) << r;
    for (const char* r : kSingleStarRegexp[row]) EXPECT_TRUE(RE2(r).ok()) << r;
    for (const char* r : kDoubleStarRegexp[row]) EXPECT_TRUE(RE2(r).ok()) << r;
  }
}

TEST(GlobTest, ExpandBraces) {
  auto expand = [](const char* pattern) {
    // The element already present shows that results are appended and the vector is not cleared.
    std::vector<std::string> out = {"kept"};
    ExpandBraces(pattern, &out);
    return out;
  };
  EXPECT_THAT(expand("a{b,c}d{e,f}"),
              ElementsAre("kept", "abde", "abdf", "acde", "acdf"));
  EXPECT_THAT(expand("a{b{c,d},e}"), ElementsAre("kept", "abc", "abd", "ae"));
  EXPECT_THAT(expand("a{b,c"), ElementsAre("kept", "ab", "ac"));
  EXPECT_THAT(expand("abc"), ElementsAre("kept", "abc"));
  // An empty list still has one alternative, the empty string, so the braces just vanish.
  EXPECT_THAT(expand("a{}b"), ElementsAre("kept", "ab"));
  EXPECT_THAT(expand("{,x}"), ElementsAre("kept", "", "x"));
}

}  // namespace
}  // namespace util
