// The operations Backend builds on the primitives, run over the POSIX
// backend on real directories.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "mobstore/file/backends/file_uri.h"
#include "mobstore/file/backends/path_util.h"
#include "mobstore/file/backends/posix_backend.h"
#include "testing/fixtures/read_file.h"
#include "testing/fixtures/scratch_dir.h"

namespace mobstore {
namespace backends {
namespace {

namespace fs = std::filesystem;
using search_common::ostrand_uri::Uri;
using tolva_testing::ScratchDir;

Uri DefaultsTestUri(const fs::path& path) { return *FileUri::FromPosixPath(path.string()); }

// Counts existence checks; refuses to delete files named "stuck"; and can
// claim that one existing path is missing, as a creator that lost a race sees it.
class ObservedPosixBackend : public PosixBackend {
 public:
  // The call is counted before the hidden path is checked, so pretended misses count too. An empty
  // `hidden` turns the pretence off.
  absl::Status FileExists(const Uri& uri) const override {
    ++exists_calls;
    if (!hidden.empty() && uri.Path() == hidden) {
      return absl::NotFoundError(uri.ToString() + " not found");
    }
    return PosixBackend::FileExists(uri);
  }
  absl::Status DeleteFile(const Uri& uri) const override {
    // Returns before the real deletion, so the file stays on disk and keeps its parent directories
    // non-empty.
    if (Basename(uri.ToString()) == "stuck") return absl::PermissionDeniedError("stuck");
    return PosixBackend::DeleteFile(uri);
  }

  // Mutable because FileExists is const, atomic because a backend may be used from several
  // threads.
  mutable std::atomic<int> exists_calls{0};
  std::string hidden;
};

TEST(BackendDefaultsTest, FilesExistTriesAllOnlyWhenAskedForStatuses) {
  ScratchDir dir;
  dir.Write("a", "");
  dir.Write("c", "");
  ObservedPosixBackend backend;
  // No URIs means none is missing, so the answer is true with or without a list.
  EXPECT_TRUE(backend.FilesExist({}, nullptr));
  std::vector<absl::Status> statuses;
  EXPECT_TRUE(backend.FilesExist({}, &statuses));
  EXPECT_TRUE(statuses.empty());

  const std::vector<Uri> uris = {DefaultsTestUri(dir.Path("a")), DefaultsTestUri(dir.Path("b")),
                                 DefaultsTestUri(dir.Path("c"))};
  EXPECT_FALSE(backend.FilesExist(uris, &statuses));
  // FilesExist appends without clearing; the count is 3 because the empty call above left the list
  // empty.
  ASSERT_EQ(statuses.size(), 3u);
  EXPECT_TRUE(statuses[0].ok());
  EXPECT_EQ(statuses[1].code(), absl::StatusCode::kNotFound);
  EXPECT_TRUE(statuses[2].ok());

  backend.exists_calls = 0;
  EXPECT_FALSE(backend.FilesExist(uris, nullptr));
  // "a" is found, "b" is missing and ends the loop, so "c" is not probed: two calls.
  EXPECT_EQ(backend.exists_calls, 2);
}

TEST(BackendDefaultsTest, RecursivelyCreateDirectoryMakesOnlyMissingLevels) {
  ScratchDir dir;
  PosixBackend backend;
  fs::create_directory(dir.path() / "a");
  const fs::path deep = dir.path() / "a" / "b" / "c";
  // Fixes the permission bits expected below: 0777 masked with 022 gives 0755. The mask belongs to
  // the whole process, so it is put back before the ASSERT, which could leave the test early.
  const mode_t old_mask = umask(022);
  const absl::Status created = backend.RecursivelyCreateDirectory(DefaultsTestUri(deep));
  umask(old_mask);
  ASSERT_TRUE(created.ok()) << created;
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_EQ(fs::status(dir.path() / "a" / "b").permissions(), fs::perms(0755));
  // An unusual mode on "a" would reveal a second call that touched existing levels. That call
  // finds the deepest directory at its first probe and creates nothing.
  fs::permissions(dir.path() / "a", fs::perms(0700));
  ASSERT_TRUE(backend.RecursivelyCreateDirectory(DefaultsTestUri(deep)).ok());
  EXPECT_EQ(fs::status(dir.path() / "a").permissions(), fs::perms(0700));  // left alone

  // A regular file in the middle of the path must give an error, not be taken for a missing level.
  dir.Write("file", "x");
  absl::Status under_file = backend.RecursivelyCreateDirectory(DefaultsTestUri(dir.path() / "file" / "x"));
  EXPECT_EQ(under_file.code(), absl::StatusCode::kFailedPrecondition);
  const std::string wanted = dir.Path("file/x");
  EXPECT_EQ(under_file.message(),
            "file:" + wanted + " " + wanted + ": " + std::strerror(ENOTDIR));

  // An empty path returns OK before anything is probed.
  EXPECT_TRUE(backend.RecursivelyCreateDirectory(*Uri::Parse("file:")).ok());
}

TEST(BackendDefaultsTest, RecursivelyCreateDirectoryToleratesAConcurrentCreator) {
  ScratchDir dir;
  const fs::path target = dir.path() / "made" / "meanwhile";
  fs::create_directories(target);
  ObservedPosixBackend backend;
  // The directory exists but is reported missing, so it alone lands on the list to create, its
  // parent being found. CreateDirectory then meets a directory already there, and that outcome has
  // to count as success.
  backend.hidden = target.string();
  EXPECT_TRUE(backend.RecursivelyCreateDirectory(DefaultsTestUri(target)).ok());
}

TEST(BackendDefaultsTest, DeleteRecursivelyOfAMissingPathOrAFile) {
  ScratchDir dir;
  PosixBackend backend;
  // Starting at -1 shows that the zero below was written by the call.
  int64_t files = -1, dirs = -1;
  absl::Status missing = backend.DeleteRecursively(DefaultsTestUri(dir.Path("none")), &files, &dirs);
  EXPECT_EQ(missing.code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(files, 0);
  // A root that fails the existence check is counted as one directory left, since its kind is
  // unknown.
  EXPECT_EQ(dirs, 1);

  const std::string file = dir.Write("f", "x");
  EXPECT_TRUE(backend.DeleteRecursively(DefaultsTestUri(file), &files, &dirs).ok());
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(files, 0);
  // Back from 1 to 0: the counters are reset on each call and do not add up over calls.
  EXPECT_EQ(dirs, 0);
}

TEST(BackendDefaultsTest, DeleteRecursivelyGoesOnPastAnUndeletableFile) {
  ScratchDir dir;
  dir.Write("t/a", "");
  dir.Write("t/x/b", "");
  dir.Write("t/x/y/stuck", "");
  dir.Write("t/x/y/c", "");
  dir.Write("t/z/d", "");
  ObservedPosixBackend backend;
  int64_t files = 0, dirs = 0;
  // The walk deletes a, b, c and d and fails on "stuck". In the second pass t/x/y is not empty and
  // fails, which in turn keeps t/x and then t, while t/z goes.
  absl::Status status = backend.DeleteRecursively(DefaultsTestUri(dir.path() / "t"), &files, &dirs);
  EXPECT_EQ(status.code(), absl::StatusCode::kPermissionDenied);
  // The refused file comes before the directory failures it causes, and the first error is the one
  // kept.
  EXPECT_EQ(status.message(), "stuck");
  EXPECT_EQ(files, 1);
  EXPECT_EQ(dirs, 3);  // t/x/y, t/x and t
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    left.push_back(fs::relative(entry.path(), dir.path()).string());
  }
  EXPECT_THAT(left, ::testing::UnorderedElementsAre("t", "t/x", "t/x/y", "t/x/y/stuck"));
}

TEST(BackendDefaultsTest, DeleteRecursivelyRemovesLinksWithoutFollowingThem) {
  ScratchDir dir;
  dir.Write("outside/keep", "kept");
  dir.Write("tree/own", "");
  // Both links lead to a directory outside the tree; entering either one would delete "keep".
  fs::create_directory_symlink(dir.path() / "outside", dir.path() / "tree" / "link");
  fs::create_directory_symlink(dir.path() / "outside", dir.path() / "root_link");
  PosixBackend backend;
  int64_t files = 0, dirs = 0;
  ASSERT_TRUE(backend.DeleteRecursively(DefaultsTestUri(dir.path() / "tree"), &files, &dirs).ok());
  EXPECT_FALSE(fs::exists(dir.path() / "tree"));
  // A link given as the root goes as a link too.
  ASSERT_TRUE(
      backend.DeleteRecursively(DefaultsTestUri(dir.path() / "root_link"), &files, &dirs).ok());
  // Looks at the link itself. fs::exists would follow it, and would be true for a link still in
  // place because its target survives.
  EXPECT_FALSE(fs::is_symlink(dir.path() / "root_link"));
  EXPECT_EQ(ReadFileBytes(dir.path() / "outside" / "keep"), "kept");
}

// The counters are checked before the URI is used, so the path need not exist. A failed CHECK
// prints its condition, which is the text matched here.
TEST(BackendDefaultsDeathTest, DeleteRecursivelyNeedsBothCounters) {
  PosixBackend backend;
  int64_t count = 0;
  EXPECT_DEATH(backend.DeleteRecursively(*Uri::Parse("file:/nonexistent"), nullptr, &count),
               "undeleted_files != nullptr");
  EXPECT_DEATH(backend.DeleteRecursively(*Uri::Parse("file:/nonexistent"), &count, nullptr),
               "undeleted_dirs != nullptr");
}

}  // namespace
}  // namespace backends
}  // namespace mobstore
