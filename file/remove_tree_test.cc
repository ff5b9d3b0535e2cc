#include "file/remove_tree.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/deep_tree.h"
#include "testing/fixtures/scratch_dir.h"

namespace file {
namespace {

namespace fs = std::filesystem;

TEST(RemoveTreeTest, RemovesATreeDeeperThanTheDescriptorsAllowed) {
  tolva_testing::ScratchDir dir;
  const std::string deep = dir.Path("deep");
  ASSERT_TRUE(tolva_testing::MakeDeepTree(deep, 2100));
  const int before = tolva_testing::OpenDescriptorCount();
  {
    // A walk that keeps one descriptor per level runs out after 32.
    tolva_testing::DescriptorLimit limit(32);
    std::error_code ec;
    fs::remove_all(deep, ec);
    EXPECT_EQ(ec, std::errc::too_many_files_open) << "the limit bites";
    EXPECT_TRUE(RemoveTree(deep).ok());
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(deep)));
  EXPECT_EQ(tolva_testing::OpenDescriptorCount(), before);
}

TEST(RemoveTreeTest, RemovesLinksWithoutFollowingThem) {
  tolva_testing::ScratchDir dir;
  const std::string kept = dir.Write("outside/kept.txt", "kept");
  dir.Write("tree/a/b/file", "x");
  dir.Write("tree/a/empty/.hidden", "");
  fs::create_directories(dir.Path("tree/c/d/e"));
  fs::create_directory_symlink(dir.Path("outside"), dir.Path("tree/a/b/to-dir"));
  fs::create_symlink(kept, dir.Path("tree/c/to-file"));
  ASSERT_EQ(mkfifo(dir.Path("tree/c/d/fifo").c_str(), 0600), 0);

  ASSERT_TRUE(RemoveTree(dir.Path("tree")).ok());

  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.Path("tree"))));
  EXPECT_TRUE(fs::exists(kept));
  // A link at the path itself is removed, not what it names.
  fs::create_directory_symlink(dir.Path("outside"), dir.Path("link"));
  ASSERT_TRUE(RemoveTree(dir.Path("link")).ok());
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.Path("link"))));
  EXPECT_TRUE(fs::exists(kept));
}

TEST(RemoveTreeTest, FilesAndNothingAtAllAreRemovedToo) {
  tolva_testing::ScratchDir dir;
  const std::string file = dir.Write("file", "x");
  EXPECT_TRUE(RemoveTree(file).ok());
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(RemoveTree(file).ok());
  EXPECT_TRUE(RemoveTree(dir.Path("none/deeper")).ok());
}

TEST(RemoveTreeTest, AnItemThatCannotGoFailsWithItsErrorAndKeepsTheRest) {
  if (geteuid() == 0) GTEST_SKIP() << "root removes entries of read-only directories";
  tolva_testing::ScratchDir dir;
  dir.Write("tree/locked/file", "x");
  dir.Write("tree/other", "y");
  ASSERT_EQ(chmod(dir.Path("tree/locked").c_str(), 0555), 0);

  int error_number = 0;
  const absl::Status status = RemoveTree(dir.Path("tree"), &error_number);

  EXPECT_EQ(status.code(), absl::StatusCode::kPermissionDenied) << status;
  EXPECT_EQ(error_number, EACCES);
  EXPECT_THAT(std::string(status.message()),
              ::testing::StartsWith("Could not remove " + dir.Path("tree")));
  EXPECT_TRUE(fs::exists(dir.Path("tree/locked/file")));
  ASSERT_EQ(chmod(dir.Path("tree/locked").c_str(), 0755), 0);
  EXPECT_TRUE(RemoveTree(dir.Path("tree")).ok());
}

}  // namespace
}  // namespace file
