/*
 * Tests the C-string helpers, with attention to the edges: null input, limits longer than the
 * text, empty tokens, exact buffer fits and a last line without a delimiter.
 */
#include "strings/pieces/cstring_util.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "gtest/gtest.h"

namespace {

TEST(CStringUtilTest, CopiesWithNew) {
  std::unique_ptr<char[]> copy(strdup_with_new("abc"));
  EXPECT_STREQ(copy.get(), "abc");
  copy.reset(strndup_with_new("abcdef", 3));
  EXPECT_STREQ(copy.get(), "abc");
  copy.reset(strndup_with_new("ab", 10));
  EXPECT_STREQ(copy.get(), "ab");
  EXPECT_EQ(strdup_with_new(nullptr), nullptr);
  EXPECT_EQ(strndup_with_new(nullptr, 3), nullptr);
}

TEST(CStringUtilTest, Gstrsep) {
  // A writable array is needed because gstrsep puts NULs over the delimiters.
  char text[] = "a,b;;c";
  char* cursor = text;
  std::string tokens;
  while (char* token = gstrsep(&cursor, ",;")) tokens += std::string("[") + token + "]";
  EXPECT_EQ(tokens, "[a][b][][c]");
  EXPECT_EQ(cursor, nullptr);
  EXPECT_EQ(gstrsep(&cursor, ","), nullptr);
}

TEST(CStringUtilTest, SafeSnprintf) {
  // Six bytes hold "12-ab" and its NUL exactly; "12-abc" needs seven and so reports 0.
  char buf[6];
  EXPECT_EQ(SafeSnprintf(buf, sizeof(buf), "%d-%s", 12, "ab"), 5);
  EXPECT_STREQ(buf, "12-ab");
  EXPECT_EQ(SafeSnprintf(buf, sizeof(buf), "%d-%s", 12, "abc"), 0);
  EXPECT_EQ(SafeSnprintf(buf, sizeof(buf), "%s", ""), 0);  // fits, and is empty
}

TEST(CStringUtilTest, GetlineFromStdioFile) {
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  // The text ends without a line feed, so "last" arrives together with false. The blank line
  // before it gives true with an empty string, which only the return value tells apart from the
  // end of the file.
  std::fputs("one\ntwo\n\nlast", f);
  std::rewind(f);
  std::string line = "junk";
  EXPECT_TRUE(GetlineFromStdioFile(f, &line, '\n'));
  EXPECT_EQ(line, "one");
  EXPECT_TRUE(GetlineFromStdioFile(f, &line, '\n'));
  EXPECT_EQ(line, "two");
  EXPECT_TRUE(GetlineFromStdioFile(f, &line, '\n'));
  EXPECT_EQ(line, "");
  EXPECT_FALSE(GetlineFromStdioFile(f, &line, '\n'));
  EXPECT_EQ(line, "last");
  EXPECT_FALSE(GetlineFromStdioFile(f, &line, '\n'));
  EXPECT_EQ(line, "");
  std::fclose(f);
}

}  // namespace
