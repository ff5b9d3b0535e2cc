#include "mobstore/file/backends/file_uri.h"

#include <string>

#include "gtest/gtest.h"

namespace mobstore {
namespace backends {
namespace {

using search_common::ostrand_uri::Uri;

std::string FileUriText(const absl::StatusOr<Uri>& uri) {
  return uri.ok() ? uri->ToString() : "error: " + std::string(uri.status().message());
}

TEST(FileUriTest, PathsBecomeFileUris) {
  struct Case {
    std::string path, uri;
  };
  const Case cases[] = {
      {"", "file:/"},
      {"/", "file:/"},
      {"/a/b", "file:/a/b"},
      {"/var//x", "file:/var/x"},
      {"/a/", "file:/a/"},
      {"/a b/%/c:d@e", "file:/a%20b/%25/c:d@e"},
      {"/data/Library/Application Support/models/en_es/dict.en_es_25/model.bin",
       "file:/data/Library/Application%20Support/models/en_es/dict.en_es_25/model.bin"},
      {"relative/x", "error: Absolute path required."},
  };
  for (const Case& c : cases) {
    const absl::StatusOr<Uri> uri = FileUri::FromPosixPath(c.path);
    EXPECT_EQ(FileUriText(uri), c.uri) << c.path;
    if (uri.ok() && !c.path.empty()) {
      // And back: doubled slashes come back single, a trailing one stays.
      absl::StatusOr<std::string> path = FileUriAdapter::ToPosixPath(uri->ToString());
      ASSERT_TRUE(path.ok());
      EXPECT_EQ(*path, c.path == "/var//x" ? "/var/x" : c.path);
    }
  }
  EXPECT_EQ(FileUri::FromPosixPath("relative/x").status().code(),
            absl::StatusCode::kInvalidArgument);
}

TEST(FileUriTest, ParseUriOrPathTakesAnySchemeButPathsFirst) {
  EXPECT_EQ(FileUriText(FileUri::ParseUriOrPath("/a b")), "file:/a%20b");
  absl::StatusOr<Uri> parsed = FileUri::ParseUriOrPath("file:///a");
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed->Path(), "/a");
  EXPECT_EQ(FileUri::ParseUriOrPath("fd:3")->scheme(), "fd");
  EXPECT_EQ(FileUriText(FileUri::ParseUriOrPath("rel")), "error: Invalid URI (invalid scheme)");
}

TEST(FileUriTest, AdapterAcceptsOnlyPlainFileUris) {
  struct Case {
    std::string text, result;
  };
  const Case cases[] = {
      {"file:/a/b#transform=a", "/a/b"},
      {"file:///a/b?x=1", "/a/b"},
      {"file:/a%20b/", "/a b/"},
      {"x:/a", "error: Scheme must be file: x"},
      {"file://localhost/p", "error: Authority must be empty: localhost"},
      {"file:", "error: Must not be opaque"},
      {"file:abc", "error: Must not be opaque"},
      {"file://", "error: Invalid URI (missing absolute path)"},
  };
  for (const Case& c : cases) {
    absl::StatusOr<std::string> path = FileUriAdapter::ToPosixPath(c.text);
    EXPECT_EQ(path.ok() ? *path : "error: " + std::string(path.status().message()), c.result)
        << c.text;
  }
}

TEST(FileUriBuilderTest, BuildsSegmentsAndTransforms) {
  EXPECT_EQ(FileUriText(FileUriBuilder()
                            .FromPosixPath("/a/b")
                            .RemoveLastPathSegment()
                            .RemoveLastPathSegment()
                            .Build()),
            "file:/");
  EXPECT_EQ(FileUriText(FileUriBuilder().RemoveLastPathSegment().Build()), "file:");
  EXPECT_EQ(FileUriText(FileUriBuilder().FromPosixPath("/d").WithTransform("a").WithTransform("b").Build()),
            "file:/d#transform=a+b");
  EXPECT_EQ(FileUriText(FileUriBuilder()
                            .FromPosixPath("/m")
                            .AddPathSegment("x y")
                            .AddRelativePath("p/q")
                            .AddPathSegments({"r", "s"})
                            .Build()),
            "file:/m/x%20y/p/q/r/s");

  // From a file URI only the path is taken.
  EXPECT_EQ(FileUriText(FileUriBuilder().FromUri(*Uri::Parse("file:///a/b?q=1#transform=z")).Build()),
            "file:/a/b");
}

TEST(FileUriBuilderTest, KeepsTheLastErrorForBuild) {
  FileUriBuilder builder;
  builder.FromPosixPath("/ok").FromUri(*Uri::Parse("x:/y"));
  EXPECT_EQ(FileUriText(builder.Build()), "error: Scheme must be file.");
  // A later good step does not clear it; a later bad one replaces it.
  builder.FromPosixPath("/fine");
  EXPECT_EQ(FileUriText(builder.Build()), "error: Scheme must be file.");
  builder.FromPosixPath("bad");
  EXPECT_EQ(FileUriText(builder.Build()), "error: Absolute path required.");
  EXPECT_EQ(builder.Build().status().code(), absl::StatusCode::kInvalidArgument);
}

}  // namespace
}  // namespace backends
}  // namespace mobstore
