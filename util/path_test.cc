/*
 * Checks what the path functions return for joining, splitting, cleaning and classifying, mostly
 * at the edges where slashes, dots and empty parts decide the result. The larger tests walk a
 * local table and print the failing input, so a new case is one more row. One test compares data
 * pointers instead of text, since the splitting functions return views into their argument.
 */
#include "util/path.h"

#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace file {
namespace {

using ::testing::Pair;

// The seam loses at most one slash from each side and gains one, so "a//" and "/b" give "a//b". An
// empty part adds no slash.
TEST(JoinPathTest, JoinsTwoParts) {
  struct Case {
    absl::string_view a, b, want;
  } cases[] = {
      {"", "/b", "/b"},   {"", "", ""},        {"a", "", "a"},
      {"a/", "b", "a/b"}, {"a/", "/b", "a/b"}, {"a", "b", "a/b"},
      {"a", "/b", "a/b"}, {"x", "/y", "x/y"},  {"a//", "/b", "a//b"},
      {"a", "//b", "a//b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JoinPath(c.a, c.b), c.want) << c.a << " + " << c.b;
  }
}

// With the flag false, a later absolute part joins like a relative one, so "/b" stays under "a".
TEST(JoinPathTest, ImplJoinsLists) {
  using internal::JoinPathImpl;
  EXPECT_EQ(JoinPathImpl(false, {}), "");
  EXPECT_EQ(JoinPathImpl(false, {"a", "b", "c"}), "a/b/c");
  EXPECT_EQ(JoinPathImpl(false, {"a/", "/b"}), "a/b");
  EXPECT_EQ(JoinPathImpl(false, {"", "/b"}), "/b");
  EXPECT_EQ(JoinPathImpl(false, {"/", "b"}), "/b");
  EXPECT_EQ(JoinPathImpl(false, {"a", "", "b"}), "a/b");
  EXPECT_EQ(JoinPathImpl(false, {"a", "/b"}), "a/b");
  EXPECT_EQ(JoinPathImpl(false, {"", "", ""}), "");
  EXPECT_EQ(JoinPathImpl(false, {"a/", "/", "b"}), "a/b");
}

// With the flag true, an absolute part discards what came before it: {"a", "/b", "c"} drops "a",
// then joins "/b" and "c".
TEST(JoinPathTest, ImplRestartsOnAbsolutePart) {
  using internal::JoinPathImpl;
  EXPECT_EQ(JoinPathImpl(true, {"a", "/b"}), "/b");
  EXPECT_EQ(JoinPathImpl(true, {"a", "/b", "c"}), "/b/c");
  EXPECT_EQ(JoinPathImpl(true, {"dir", "model.bin"}), "dir/model.bin");
  EXPECT_EQ(JoinPathImpl(true, {"a/long/prefix", "/s", "t"}), "/s/t");
}

// The slash at the split goes to neither half, unless it is the root: "/a" keeps "/" as its
// directory, which tells it apart from "a", whose directory is empty.
TEST(SplitPathTest, SplitsAtLastSlash) {
  EXPECT_THAT(SplitPath("a/b/c"), Pair("a/b", "c"));
  EXPECT_THAT(SplitPath("/a"), Pair("/", "a"));
  EXPECT_THAT(SplitPath("a/"), Pair("a", ""));
  EXPECT_THAT(SplitPath("/"), Pair("/", ""));
  EXPECT_THAT(SplitPath("a//b"), Pair("a/", "b"));
  EXPECT_THAT(SplitPath(""), Pair("", ""));
  EXPECT_EQ(Dirname("model.bin"), "");
  EXPECT_EQ(Basename("model.bin"), "model.bin");
  EXPECT_EQ(Dirname("/model.bin"), "/");
}

TEST(SplitPathTest, ViewsPointIntoTheInput) {
  const std::string path = "dir/model.tar.gz";
  // "dir/" takes four bytes, so the base name starts at offset 4 of the same buffer.
  EXPECT_EQ(Basename(path).data(), path.data() + 4);
  EXPECT_EQ(Dirname("model.bin").data(), absl::string_view("model.bin").data());
  absl::string_view name = "name";
  // Without a dot the extension is an empty view at the end of the input, not a null one.
  EXPECT_EQ(Extension(name).data(), name.data() + name.size());
}

// The directory goes first, so the dot in "a.b/c" does not count. "name." and a name without a dot
// both give an empty extension.
TEST(SplitBasenameTest, SplitsLastComponentAtLastDot) {
  using internal::SplitBasename;
  EXPECT_THAT(SplitBasename("dir/model.tar.gz"), Pair("model.tar", "gz"));
  EXPECT_THAT(SplitBasename(".hidden"), Pair("", "hidden"));
  EXPECT_THAT(SplitBasename("name."), Pair("name", ""));
  EXPECT_THAT(SplitBasename("a.b/c"), Pair("c", ""));
  EXPECT_EQ(Extension("a.b/c"), "");
  EXPECT_EQ(Stem("x.y.z"), "x.y");
}

TEST(PathHelpersTest, SmallHelpers) {
  EXPECT_EQ(ExtensionWithDot(""), "");
  EXPECT_EQ(ExtensionWithDot("gz"), ".gz");
  EXPECT_FALSE(IsAbsolutePath(""));
  EXPECT_FALSE(IsAbsolutePath("a/b"));
  EXPECT_TRUE(IsAbsolutePath("/a"));
  // An empty path stays empty, because a slash would turn it into the root.
  EXPECT_EQ(AddSlash(""), "");
  EXPECT_EQ(AddSlash("a/"), "a/");
  EXPECT_EQ(AddSlash("a"), "a/");
  EXPECT_EQ(CollapseSlashes("//a///b/"), "/a/b/");
  EXPECT_EQ(CollapseSlashes("./a/../b"), "./a/../b");
  EXPECT_EQ(CollapseSlashes(""), "");
}

// A ".." cancels the component before it, vanishes at the root, and is kept when a relative path
// has nothing left to cancel: in "a/../../b" the first removes "a" and the second stays, giving
// "../b". A result with no components becomes ".".
TEST(CleanPathTest, Canonicalises) {
  struct Case {
    absl::string_view in, want;
  } cases[] = {
      {"", "."},
      {".", "."},
      {"/", "/"},
      {"//", "/"},
      {"//a//b/", "/a/b"},
      {"a/./b", "a/b"},
      {"a/.", "a"},
      {"a/../b", "b"},
      {"a/..", "."},
      {"/..", "/"},
      {"/../a", "/a"},
      {"/a/b/../c", "/a/c"},
      {"../../a", "../../a"},
      {"a/../../b", "../b"},
      {"..", ".."},
      {"../", ".."},
      {"./", "."},
      {"./a.cc", "a.cc"},
      {"...", "..."},
      {".x/..x/...", ".x/..x/..."},
      {"a/b/", "a/b"},
      {"a//b", "a/b"},
      {"/a/b/c/../../..", "/"},
      {"a/b/../../..", ".."},
      {"../a/..", ".."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CleanPath(c.in), c.want) << "input: " << c.in;
  }
}

TEST(CleanPathTest, StopsAtEmbeddedNul) {
  // The explicit length puts the NUL inside the view. Were the bytes after it read, the ".." would
  // change the result.
  EXPECT_EQ(CleanPath(absl::string_view("a/b\0/../c", 9)), "a/b");
  EXPECT_EQ(CleanPath(absl::string_view("\0a", 2)), ".");
}

TEST(StorageSchemeTest, OnlyALeadingSchemeCounts) {
  struct Case {
    const char* name;
    bool storage_scheme;
  };
  const Case cases[] = {
      {"model.tflite", false},
      {"", false},
      {"a..b/..c", false},
      {"/etc/passwd", false},
      {"fd:3", true},
      {"file:/x", true},
      {"a+b-c.d:rest", true},
      {"x:", true},
      {":x", false},        // no scheme before the colon
      {"1fd:3", false},     // a scheme starts with a letter
      {"sub/fd:3", false},  // the slash ends any scheme
      {"we ird:3", false},
  };
  for (const Case& c : cases) EXPECT_EQ(HasStorageScheme(c.name), c.storage_scheme) << c.name;
}

}  // namespace
}  // namespace file
