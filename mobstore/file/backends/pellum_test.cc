/*
 * Exercises pellum URIs from text to disk: first building and parsing them, then mapping them to
 * paths, then serving files through PellumBackend. The builder, adapter and rewrite tests compare
 * only strings and statuses, so "/app/files" need not exist. The last two tests run the backend
 * over a scratch directory and look at the files it leaves there. One rule runs through them all:
 * a segment that could climb out of the files directory is refused with INVALID_ARGUMENT, whether
 * it arrives by a setter, a URI or a path.
 */
#include "mobstore/file/backends/pellum.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/read_file.h"
#include "testing/fixtures/scratch_dir.h"

namespace mobstore {
namespace backends {
namespace {

namespace fs = std::filesystem;
using search_common::ostrand_uri::Uri;
using tolva_testing::ScratchDir;

// The package the tests treat as their own; "org.other" plays the foreign one.
constexpr char kPackage[] = "com.example.app";

// Folds both outcomes into one string, so a table row can expect either a URI or an error message
// in the same column.
std::string Built(const PellumUriBuilder& builder) {
  absl::StatusOr<Uri> uri = builder.Build();
  return uri.ok() ? uri->ToString() : std::string(uri.status().message());
}

TEST(PellumUriBuilderTest, BuildsFromTheDefaultFields) {
  // The constructor's trailing "/" and the unset location, module and account leave no trace
  // beyond the defaults "files", "common" and "shared".
  EXPECT_EQ(Built(PellumUriBuilder(kPackage, "/app/files/").AddRelativePathSegment("a.bin")),
            "pellum://com.example.app/files/common/shared/a.bin");
  // Three segments go in and the last, "x", is taken off again, leaving "dir/a b.bin". The space
  // is kept raw in the builder's input and appears as %20 only in the URI text; the transform ends
  // up in the fragment.
  EXPECT_EQ(Built(PellumUriBuilder(kPackage, "/app/files")
                      .SetModule("models")
                      .SetAccount("me")
                      .AddRelativePathSegments({"dir", "a b.bin", "x"})
                      .RemoveLastRelativePathSegment()
                      .WithTransform("zip")),
            "pellum://com.example.app/files/models/me/dir/a%20b.bin#transform=zip");
}

TEST(PellumUriBuilderTest, RefusesReservedNamesAndEscapingSegments) {
  struct Case {
    std::string location, module, account, segment, error;
  };
  // Each row breaks one rule and keeps the others, so the message shows which check refused it.
  // The default names are reserved crosswise: "shared" is refused as a module and "common" as an
  // account. Module and account are held to the same segment rule as the relative path, since they
  // too become directories.
  for (const Case& c : std::vector<Case>{
           {"files", "shared", "me", "a", "Module name shared is reserved."},
           {"files", "virtual", "me", "a", "Module name virtual is reserved."},
           {"files", "m", "common", "a", "Account ID common is reserved."},
           {"cache", "m", "me", "a", "Expected 'files' location, got cache"},
           {"files", "m", "me", "..", "Path segment '..' is not allowed in a pellum URI."},
           {"files", "m", "me", ".", "Path segment '.' is not allowed in a pellum URI."},
           {"files", "..", "me", "a", "Path segment '..' is not allowed in a pellum URI."},
           {"files", "m", "a/b", "a", "Path segment 'a/b' is not allowed in a pellum URI."},
           {"files", "m", "me", "x/../../..",
            "Path segment 'x/../../..' is not allowed in a pellum URI."},
       }) {
    // The chain runs on after a refused value, and the error surfaces only at Build(), so callers
    // need a single check at the end.
    absl::StatusOr<Uri> uri = PellumUriBuilder(kPackage, "/app/files")
                                  .SetLocation(c.location)
                                  .SetModule(c.module)
                                  .SetAccount(c.account)
                                  .AddRelativePathSegment(c.segment)
                                  .Build();
    EXPECT_EQ(uri.status().code(), absl::StatusCode::kInvalidArgument) << c.error;
    EXPECT_EQ(uri.status().message(), c.error);
  }
}

TEST(PellumUriBuilderTest, FromUriAndFromPosixPathCheckTheirInput) {
  struct Case {
    std::string input;
    bool is_path;
    std::string result;
  };
  // FromUri takes over the package in the URI, so "org.other" builds here; comparing it with one's
  // own package is left to the adapter and the backend. The "/app/filesx" row shows that the files
  // directory must match as a whole component and not as a bare string prefix.
  for (const Case& c : std::vector<Case>{
           {"pellum://com.example.app/files/m/me/a/b", false,
            "pellum://com.example.app/files/m/me/a/b"},
           {"pellum://org.other/files/m/me/a", false, "pellum://org.other/files/m/me/a"},
           {"pellum://com.example.app/files/common", false, "Path must have 4 or more components."},
           {"file:/a/b/c/d", false, "Scheme must be pellum."},
           // An encoded "/" or dot segment decodes into one that would climb.
           {"pellum://com.example.app/files/m/me/%2E%2E/x", false,
            "Path segment '..' is not allowed in a pellum URI."},
           {"pellum://com.example.app/files/m/me/a%2F..%2F..", false,
            "Path segment 'a/../..' is not allowed in a pellum URI."},
           {"/app/files/m/me/a.bin", true, "pellum://com.example.app/files/m/me/a.bin"},
           {"/app/files/common/shared", true, "Missing module, account, or directory."},
           {"/app/filesx/a/b/c", true, "Path must begin with internal files path."},
           {"/other/a/b/c", true, "Path must begin with internal files path."},
           {"/app/files/m/me/../../../etc", true,
            "Path segment '..' is not allowed in a pellum URI."},
       }) {
    // A kept error outlives the call that caused it, so each row gets its own builder.
    PellumUriBuilder builder(kPackage, "/app/files/");
    if (c.is_path) {
      builder.FromPosixPath(c.input);
    } else {
      // The dereference needs an OK result, so a row's URI must be well-formed text even when
      // FromUri is meant to refuse it.
      builder.FromUri(*Uri::Parse(c.input));
    }
    EXPECT_EQ(Built(builder), c.result) << c.input;
  }
  // A later success clears an earlier error.
  PellumUriBuilder builder(kPackage, "/app/files");
  // "/elsewhere/x" stores an error, which the second call replaces with both a clean status and
  // its own fields.
  builder.FromPosixPath("/elsewhere/x").FromPosixPath("/app/files/m/me/x");
  EXPECT_EQ(Built(builder), "pellum://com.example.app/files/m/me/x");
}

TEST(PellumUriAdapterTest, MapsOwnPackageUrisBelowTheFilesDirectory) {
  PellumUriAdapter adapter(kPackage, "/app/files/");
  EXPECT_EQ(*adapter.ToPosixPath(
                *Uri::Parse("pellum://com.example.app/files/common/shared/models/a.bin")),
            "/app/files/common/shared/models/a.bin");
  // An empty authority stands for the adapter's own package.
  EXPECT_EQ(*adapter.ToPosixPath(*Uri::Parse("pellum:/files/m/me/a.bin")), "/app/files/m/me/a.bin");
  absl::StatusOr<std::string> other =
      adapter.ToPosixPath(*Uri::Parse("pellum://org.other/files/m/me/a.bin"));
  EXPECT_EQ(other.status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(other.status().message(), "Wrong package. Expected com.example.app got org.other");
  // "%2E%2E" decodes to "..", which would name "/app/files/m"; the check has to see the decoded
  // segment to refuse it.
  EXPECT_EQ(adapter.ToPosixPath(*Uri::Parse("pellum:/files/m/me/%2E%2E")).status().code(),
            absl::StatusCode::kInvalidArgument);
}

TEST(PellumBackendTest, RewritesBetweenPellumAndFileUris) {
  PellumBackend backend(kPackage, "/app/files");
  // The file URI carries no fragment: the transform is dropped in the rewrite.
  EXPECT_EQ(
      backend.RewriteUri(*Uri::Parse("pellum://com.example.app/files/m/me/a.bin#transform=zip"))
          ->ToString(),
      "file:/app/files/m/me/a.bin");
  // A foreign package is UNAVAILABLE here, while PellumUriAdapter answers the same case with
  // INVALID_ARGUMENT.
  absl::StatusOr<Uri> remote = backend.RewriteUri(*Uri::Parse("pellum://org.other/files/m/me/a"));
  EXPECT_EQ(remote.status().code(), absl::StatusCode::kUnavailable);
  EXPECT_EQ(remote.status().message(), "Operation across authorities is not allowed.");
  absl::StatusOr<Uri> file = backend.RewriteUri(*Uri::Parse("file:/app/files/m/me/a"));
  EXPECT_EQ(file.status().message(), "Scheme must be 'pellum'");
  // The reverse direction fills in the package, which the file URI does not hold.
  EXPECT_EQ(backend.ReverseRewriteUri(*Uri::Parse("file:/app/files/m/me/a.bin"))->ToString(),
            "pellum://com.example.app/files/m/me/a.bin");
  EXPECT_TRUE(backend.IsRemoteAuthority(*Uri::Parse("pellum://org.other/files/m/me/a")));
  EXPECT_FALSE(backend.IsRemoteAuthority(*Uri::Parse("pellum:/files/m/me/a")));
}

TEST(PellumBackendTest, WritesCreateParentsAndChildrenMapBack) {
  ScratchDir dir;
  PellumBackend backend(kPackage, dir.path().string() + "/");
  const Uri a = *Uri::Parse("pellum://com.example.app/files/m/me/dir/a.bin");
  // Nothing has made "m/me/dir" beforehand, so the open succeeds only if the backend creates it
  // first.
  auto out = backend.OpenForWrite(a);
  ASSERT_TRUE(out.ok()) << out.status();
  ASSERT_TRUE((*out)->Append("bytes").ok());
  // Closed before the size and contents are checked, since stdio may hold written bytes back until
  // then.
  ASSERT_TRUE((*out)->Close().ok());
  EXPECT_EQ(ReadFileBytes(dir.path() / "m" / "me" / "dir" / "a.bin"), "bytes");
  EXPECT_EQ(*backend.GetFileSize(a), 5u);

  absl::StatusOr<std::vector<Uri>> children =
      backend.GetChildren(*Uri::Parse("pellum:/files/m/me/dir"));
  ASSERT_TRUE(children.ok()) << children.status();
  ASSERT_EQ(children->size(), 1u);
  // The directory was asked for with an empty authority, yet the child names the package, in the
  // full form ReverseRewriteUri gives.
  EXPECT_EQ((*children)[0].ToString(), "pellum://com.example.app/files/m/me/dir/a.bin");

  // rename() does not create directories, so "new/deeper" must be made before the move.
  ASSERT_TRUE(backend.RenameFile(a, *Uri::Parse("pellum:/files/m/me/new/deeper/b.bin")).ok());
  EXPECT_EQ(ReadFileBytes(dir.path() / "m" / "me" / "new" / "deeper" / "b.bin"), "bytes");
  // "x" is missing as well; PosixBackend's single mkdir would fail with ENOENT for "x/y".
  ASSERT_TRUE(backend.CreateDirectory(*Uri::Parse("pellum:/files/m/me/x/y")).ok());
  EXPECT_TRUE(fs::is_directory(dir.path() / "m" / "me" / "x" / "y"));

  // Nothing is made outside the files directory.
  EXPECT_EQ(backend.OpenForWrite(*Uri::Parse("pellum:/files/m/me/%2E%2E/%2E%2E/%2E%2E/out"))
                .status()
                .code(),
            absl::StatusCode::kInvalidArgument);
  // From "m/me", three ".." segments lead to "m", then the scratch directory, then its parent,
  // which is where a stray "out" would turn up.
  EXPECT_FALSE(fs::exists(dir.path().parent_path() / "out"));
}

TEST(PellumBackendTest, RemoteReadsGoToTheRemoteBackend) {
  ScratchDir dir;
  dir.Write("remote-file", "far");
  // A stand-in remote backend: every URI is the one scratch file.
  class OneFile : public PosixBackend {
   public:
    explicit OneFile(std::string path) : path_(std::move(path)) {}
    // Ignores its URI, so reading "far" proves that the call reached this backend and not the
    // local files.
    absl::StatusOr<std::unique_ptr<InputStream>> OpenForRead(const Uri&) const override {
      // The qualified call picks the base class's version; unqualified, it would call this
      // override again without end.
      return PosixBackend::OpenForRead(*Uri::Parse("file:" + path_));
    }

   private:
    std::string path_;
  };
  PellumBackend backend(kPackage, dir.path().string(),
                        std::make_unique<OneFile>(dir.Path("remote-file")));
  const Uri remote = *Uri::Parse("pellum://org.other/files/m/me/a");
  auto in = backend.OpenForRead(remote);
  ASSERT_TRUE(in.ok()) << in.status();
  char scratch[8];
  absl::string_view got;
  // Asks for exactly the three bytes of "far", as a longer read would end in OUT_OF_RANGE.
  ASSERT_TRUE((*in)->Read(3, &got, scratch).ok());
  EXPECT_EQ(got, "far");
  // Only reads cross packages.
  EXPECT_EQ(backend.FileExists(remote).code(), absl::StatusCode::kUnavailable);

  // With the default null remote backend, reads are refused with the same code as other calls
  // across packages.
  PellumBackend without(kPackage, dir.path().string());
  EXPECT_EQ(without.OpenForRead(remote).status().code(), absl::StatusCode::kUnavailable);
}

}  // namespace
}  // namespace backends
}  // namespace mobstore
