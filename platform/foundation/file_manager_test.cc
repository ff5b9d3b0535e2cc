#include "platform/foundation/file_manager.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "gtest/gtest.h"

namespace platform::foundation {
namespace {

namespace fs = std::filesystem;

TEST(FileManagerTest, RootFollowsTheSettingThenXdgThenHome) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string root;
  };
  const Case cases[] = {
      {{{"TOLVA_HOME", "/t"}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "/t"},
      {{{"TOLVA_HOME", ""}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "/x/tolva"},
      {{{"XDG_DATA_HOME", "relative"}, {"HOME", "/h"}}, "/h/.local/share/tolva"},
      {{{"XDG_DATA_HOME", ""}, {"HOME", "/h"}}, "/h/.local/share/tolva"},
  };
  for (const Case& c : cases) {
    auto getenv = [&c](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(FileManager::RootFromEnvironment(getenv), c.root);
  }
}

TEST(FileManagerTest, DirectoriesLieUnderTheRoot) {
  FileManager files("/r");
  EXPECT_EQ(files.ApplicationSupportDirectory(), "/r/application-support");
  EXPECT_EQ(files.CachesDirectory(), "/r/caches");
  EXPECT_EQ(files.TemporaryDirectory(), "/r/tmp");
  EXPECT_EQ(files.PreferencesDirectory(), "/r/preferences");
}

TEST(FileManagerTest, FileOperationsAndTheirErrors) {
  fs::path root = fs::path(::testing::TempDir()) / "file_manager_test";
  fs::remove_all(root);
  FileManager files(root.string());
  std::string dir = (root / "a" / "b").string();
  ASSERT_TRUE(files.CreateDirectory(dir).ok());
  ASSERT_TRUE(files.CreateDirectory(dir).ok());  // already there
  bool is_dir = false;
  EXPECT_TRUE(files.FileExists(dir, &is_dir));
  EXPECT_TRUE(is_dir);

  std::string file = dir + "/f.bin";
  std::ofstream(file) << "12345";
  EXPECT_TRUE(files.FileExists(file, &is_dir));
  EXPECT_FALSE(is_dir);
  EXPECT_EQ(*files.FileSize(file), 5);
  EXPECT_EQ(files.CreateDirectory(file).code(), absl::StatusCode::kAlreadyExists);

  std::string moved = dir + "/g.bin";
  ASSERT_TRUE(files.MoveItem(file, moved).ok());
  std::ofstream(file) << "x";
  EXPECT_EQ(files.MoveItem(file, moved).code(), absl::StatusCode::kAlreadyExists);
  EXPECT_EQ(*files.ContentsOfDirectory(dir), (std::vector<std::string>{"f.bin", "g.bin"}));

  ASSERT_TRUE(files.RemoveItem((root / "a").string()).ok());
  EXPECT_FALSE(files.FileExists(dir));
  EXPECT_EQ(files.RemoveItem(dir).code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(files.ContentsOfDirectory(dir).status().code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(files.FileSize(file).status().code(), absl::StatusCode::kNotFound);
  fs::remove_all(root);
}

TEST(FileManagerTest, AtomicWritesReplaceWholeFilesWithOwnerOnlyOnes) {
  fs::path root = fs::path(::testing::TempDir()) / "file_manager_atomic_test";
  fs::remove_all(root);
  fs::create_directories(root);
  const std::string file = (root / "f.json").string();
  std::ofstream(file) << "old contents";
  fs::permissions(file, fs::perms(0644));
  ASSERT_TRUE(FileManager::WriteFileAtomically(file, std::string("new\0bytes", 9)).ok());
  std::ifstream in(file, std::ios::binary);
  std::string read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(read, std::string("new\0bytes", 9));
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms(0600));
  EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);

  // No directory: an error, and nothing left behind.
  EXPECT_FALSE(FileManager::WriteFileAtomically((root / "none" / "f").string(), "x").ok());
  EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);
  fs::remove_all(root);
}

}  // namespace
}  // namespace platform::foundation
