/*
 * Checks how FileName splits local, in-memory, zip, remote and prefix-factory paths. A table
 * drives the plain cases through ExpectParsed, which gathers the accessors' results in a Parsed
 * and compares it field by field. The other tests cover the remote host, a fake prefix factory and
 * reuse of one object.
 */
#include "file/base/interface/filename.h"

#include <string>

#include "gtest/gtest.h"
#include "testing/fixtures/fake_file_factory.h"

namespace {

struct Parsed {
  std::string factory, prefix, dirname, basename;
  bool local, root;
};

Parsed Parse(const FileName& f) {
  return {f.factory(), f.prefix(), f.dirname(), f.basename(), f.is_local(),
          f.is_root_directory()};
}

// EXPECT rather than ASSERT lets a bad row report each wrong field and the later rows still run.
// The name is streamed because rows share the same failing lines.
void ExpectParsed(absl::string_view name, const Parsed& want) {
  const Parsed got = Parse(FileName(name));
  EXPECT_EQ(got.factory, want.factory) << name;
  EXPECT_EQ(got.prefix, want.prefix) << name;
  EXPECT_EQ(got.dirname, want.dirname) << name;
  EXPECT_EQ(got.basename, want.basename) << name;
  EXPECT_EQ(got.local, want.local) << name;
  EXPECT_EQ(got.root, want.root) << name;
}

TEST(FileNameTest, Table) {
  // The "/memfile//f" row depends on canonicalization folding the double slash: otherwise the rest
  // would be "/f" and the directory "/" instead of empty.
  const struct {
    const char* name;
    Parsed want;
  } kCases[] = {
      {"/tmp/a/b.txt", {"local-file", "", "/tmp/a", "b.txt", true, false}},
      {"/", {"local-file", "", "/", "", true, true}},
      {"/memfile/", {"mem-file", "/memfile/", "", "", false, true}},
      {"/memfile/x/", {"mem-file", "/memfile/", "x", "", false, false}},
      {"/memfile/x/y.txt", {"mem-file", "/memfile/", "x", "y.txt", false, false}},
      {"/memfile//f", {"mem-file", "/memfile/", "", "f", false, false}},
      {"relative", {"local-file", "", "", "relative", true, false}},
      {"/zip/memfile/a.zip", {"mem-file", "/memfile/", "", "a.zip", false, false}},
  };
  for (const auto& c : kCases) ExpectParsed(c.name, c.want);
  EXPECT_TRUE(FileName("/zip/memfile/a.zip").is_zip());
  EXPECT_EQ(FileName("/zip/memfile/d/a.zip").strip_basename(), "/zip/memfile/d");
}

TEST(FileNameTest, RemoteNamesKeepTheirHost) {
  const FileName f("/remote/otherhost/memfile/d/e");
  EXPECT_TRUE(f.is_remote());
  EXPECT_EQ(f.remote_host(), "otherhost");
  EXPECT_EQ(f.factory(), "mem-file");
  EXPECT_EQ(f.strip_basename(), "/remote/otherhost/memfile/d");
}

TEST(FileNameTest, PrefixFactoryRoots) {
  // Must precede the FileName objects, since Parse looks up the prefix factory while they are
  // constructed.
  ScopedFakeFileFactory fake("/fake/deep/");
  const FileName root("/fake/deep/");
  EXPECT_TRUE(root.is_prefix_factory());
  EXPECT_FALSE(root.is_local());
  EXPECT_EQ(root.prefix(), "/fake/deep/");
  EXPECT_TRUE(root.is_root_directory());
  const FileName below("/fake/deep/x/y");
  EXPECT_EQ(below.dirname(), "x");
  EXPECT_FALSE(below.is_root_directory());
}

TEST(FileNameTest, ReparsingClearsEveryField) {
  // Starting from a remote path sets the host and remote flag, so a field left over by the second
  // Parse would show.
  FileName f("/remote/otherhost/memfile/x/y");
  f.Parse("/tmp/a");
  const FileName fresh("/tmp/a");
  EXPECT_FALSE(f.is_remote());
  EXPECT_EQ(f.remote_host(), "");
  EXPECT_EQ(f.factory(), fresh.factory());
  EXPECT_EQ(f.dirname(), fresh.dirname());
  EXPECT_EQ(f.strip_basename(), fresh.strip_basename());
}

}  // namespace
