#include "mobstore/file/backends/forwarding_backend.h"

#include <filesystem>
#include <string>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "mobstore/file/backends/file_uri.h"
#include "mobstore/file/backends/posix_backend.h"
#include "testing/fixtures/read_file.h"
#include "testing/fixtures/scratch_dir.h"

namespace mobstore {
namespace backends {
namespace {

namespace fs = std::filesystem;
using search_common::ostrand_uri::Uri;
using tolva_testing::ScratchDir;

// Counts every call that reaches the files.
class CountingPosixBackend : public PosixBackend {
 public:
  absl::Status FileExists(const Uri& uri) const override {
    ++calls;
    return PosixBackend::FileExists(uri);
  }
  absl::StatusOr<FileStatistics> Stat(const Uri& uri) const override {
    ++calls;
    return PosixBackend::Stat(uri);
  }
  absl::StatusOr<std::unique_ptr<InputStream>> OpenForRead(const Uri& uri) const override {
    ++calls;
    return PosixBackend::OpenForRead(uri);
  }
  mutable int calls = 0;
};

// "box:/x" is the file x below a root directory; "box:/forbidden/..." cannot
// be rewritten.
class BoxBackend : public ForwardingBackend {
 public:
  explicit BoxBackend(std::string root) : ForwardingBackend(&files_), root_(std::move(root)) {}

  absl::StatusOr<Uri> RewriteUri(const Uri& uri) const override {
    if (uri.scheme() != "box") return absl::InvalidArgumentError("not a box URI");
    if (absl::StartsWith(uri.Path(), "/forbidden")) {
      return absl::PermissionDeniedError("forbidden");
    }
    return FileUriBuilder().FromPosixPath(root_).AddRelativePath(uri.Path().substr(1)).Build();
  }
  absl::StatusOr<Uri> ReverseRewriteUri(const Uri& uri) const override {
    absl::StatusOr<std::string> path = FileUriAdapter::ToPosixPath(uri);
    if (!path.ok()) return path.status();
    return Uri::Parse(absl::StrCat("box:", path->substr(root_.size())));
  }

  const CountingPosixBackend& files() const { return files_; }

 private:
  CountingPosixBackend files_;
  std::string root_;
};

TEST(ForwardingBackendTest, RewritesEveryCallOntoTheDelegate) {
  ScratchDir dir;
  dir.Write("a/b.txt", "bee");
  BoxBackend box(dir.path().string());
  const Uri b = *Uri::Parse("box:/a/b.txt");
  EXPECT_TRUE(box.FileExists(b).ok());
  EXPECT_EQ(*box.GetFileSize(b), 3u);
  EXPECT_EQ(box.IsDirectory(*Uri::Parse("box:/a")), absl::OkStatus());

  absl::StatusOr<std::vector<Uri>> children = box.GetChildren(*Uri::Parse("box:/a"));
  ASSERT_TRUE(children.ok());
  ASSERT_EQ(children->size(), 1u);
  EXPECT_EQ((*children)[0].ToString(), "box:/a/b.txt");

  ASSERT_TRUE(box.RecursivelyCreateDirectory(*Uri::Parse("box:/n/m")).ok());
  EXPECT_TRUE(fs::is_directory(dir.path() / "n" / "m"));
  ASSERT_TRUE(box.RenameFile(b, *Uri::Parse("box:/n/m/c.txt")).ok());
  EXPECT_EQ(ReadFileBytes(dir.path() / "n" / "m" / "c.txt"), "bee");
}

TEST(ForwardingBackendTest, AFailedRewriteNeverReachesTheDelegate) {
  ScratchDir dir;
  BoxBackend box(dir.path().string());
  const Uri forbidden = *Uri::Parse("box:/forbidden/x");
  EXPECT_EQ(box.FileExists(forbidden).message(), "forbidden");
  EXPECT_EQ(box.Stat(forbidden).status().message(), "forbidden");
  EXPECT_EQ(box.OpenForRead(forbidden).status().message(), "forbidden");
  EXPECT_EQ(box.OpenForReadOnlyMemoryMap(forbidden).status().message(), "forbidden");
  EXPECT_EQ(box.GetChildren(forbidden).status().message(), "forbidden");
  EXPECT_EQ(box.RenameFile(*Uri::Parse("box:/ok"), forbidden).message(), "forbidden");
  int64_t files = -1, dirs = -1;
  EXPECT_EQ(box.DeleteRecursively(forbidden, &files, &dirs).message(), "forbidden");
  EXPECT_EQ(files, 0);
  EXPECT_EQ(dirs, 1);
  EXPECT_EQ(box.files().calls, 0);
}

TEST(ForwardingBackendTest, DeletesTreesByTheDelegatesRules) {
  ScratchDir dir;
  dir.Write("outside/keep", "kept");
  dir.Write("box/t/own", "");
  fs::create_directory_symlink(dir.path() / "outside", dir.path() / "box" / "t" / "link");
  BoxBackend box(dir.Path("box"));
  int64_t files = 0, dirs = 0;
  ASSERT_TRUE(box.DeleteRecursively(*Uri::Parse("box:/t"), &files, &dirs).ok());
  EXPECT_FALSE(fs::exists(dir.path() / "box" / "t"));
  EXPECT_EQ(ReadFileBytes(dir.path() / "outside" / "keep"), "kept");
}

}  // namespace
}  // namespace backends
}  // namespace mobstore
