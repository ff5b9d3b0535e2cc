/*
 * Checks the choice of the root with a made-up environment and working directory, the process-wide
 * manager in child processes, and the file operations in temporary directories cleared before and
 * after use. Child processes are needed since Default keeps its first answer and the cases change
 * the working directory and the environment. The parent hands them its work folder through an
 * environment variable, which must be set before the first death test and cleared after the last.
 */
#include "platform/foundation/file_manager.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>

#include "gtest/gtest.h"
#include "platform/foundation/url.h"
#include "testing/fixtures/threadsafe_death_test.h"

namespace platform::foundation {
namespace {

namespace fs = std::filesystem;

TEST(FileManagerTest, RootFollowsTheSettingThenXdgThenHome) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string root;
    std::string working_directory = "/w";
  };
  const Case cases[] = {
      {{{"TOLVA_HOME", "/t"}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "/t"},
      {{{"TOLVA_HOME", ""}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "/x/tolva"},
      {{{"XDG_DATA_HOME", "relative"}, {"HOME", "/h"}}, "/h/.local/share/tolva"},
      {{{"XDG_DATA_HOME", ""}, {"HOME", "/h"}}, "/h/.local/share/tolva"},
      // A relative root is taken from the working directory.
      {{{"TOLVA_HOME", "home"}}, "/w/home"},
      {{{"TOLVA_HOME", "./my home//a/"}}, "/w/my home/a"},
      {{{"TOLVA_HOME", "."}}, "/w"},
      {{{"TOLVA_HOME", "../up"}}, "/w/../up"},
      {{{"TOLVA_HOME", "home"}}, "/home", "/"},
      {{{"TOLVA_HOME", "home"}}, "/w/d/home", "/w/d/"},
      {{{"TOLVA_HOME", "/t/./x"}}, "/t/./x"},
      {{{"HOME", "h"}}, "/w/h/.local/share/tolva"},
      // Unknown working directory: the caller refuses what stays relative.
      {{{"TOLVA_HOME", "home"}}, "home", ""},
  };
  for (const Case& c : cases) {
    // Gives null for an absent name, else a pointer into the case's own map, valid while the case
    // lives.
    auto getenv = [&c](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(FileManager::RootFromEnvironment(getenv, c.working_directory), c.root);
  }
}

// The root is read once per process, so each case runs in a new one, which
// exits 0 only when the root lies where the case expects.
class FileManagerDeathTest : public tolva_testing::ThreadsafeDeathTest {};

TEST_F(FileManagerDeathTest, DefaultRootOfARelativeSettingLiesUnderTheWorkingDirectory) {
  // Each death test's process runs this body again: it takes the folder the
  // first one made from the environment it inherits.
  constexpr char kWorkVariable[] = "FILE_MANAGER_TEST_WORK_DIR";
  char dir[] = "/tmp/file_manager_cwd_XXXXXX";
  // Only the parent finds it unset; without this each child would make and leave a folder of its
  // own.
  if (std::getenv(kWorkVariable) == nullptr) {
    ASSERT_NE(mkdtemp(dir), nullptr);
    setenv(kWorkVariable, dir, 1);
  }
  // The last case points into this string, so it has to outlive the table unchanged.
  const std::string work = std::getenv(kWorkVariable);
  // The space in "sub dir" has to survive the trip through a file URL. The ".." stays, and since
  // the folders are only named, "a" and "home" need not exist.
  const std::pair<const char*, std::string> cases[] = {
      {"home", work + "/home"},
      {"./a/../home", work + "/a/../home"},
      {"sub dir/home/", work + "/sub dir/home"},
      {work.c_str(), work},
  };
  for (const auto& [setting, root] : cases) {
    SCOPED_TRACE(setting);
    // Exit code 3 means the setup failed, and 1 a wrong root or a path changed by the URL; the
    // printed values tell which.
    EXPECT_EXIT(
        {
          if (chdir(work.c_str()) != 0 || setenv("TOLVA_HOME", setting, 1) != 0) std::_Exit(3);
          const FileManager& files = FileManager::Default();
          // Paths become file URLs on their way to the package store and back.
          const std::string support = files.ApplicationSupportDirectory();
          const bool same = Url::FileUrl(support).path() == support;
          std::fprintf(stderr, "root=[%s] same=%d\n", files.root().c_str(), same);
          std::_Exit(files.root() == root && same ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }

  // Where the working directory cannot be read, a relative setting is
  // refused rather than left to mean a different place later.
  EXPECT_DEATH(
      {
        if (chdir(work.c_str()) != 0 || rmdir(work.c_str()) != 0 ||
            setenv("TOLVA_HOME", "home", 1) != 0) {
          // The pattern would not match here, so a failed setup fails the test although the exit
          // is nonzero.
          std::_Exit(3);
        }
        FileManager::Default();
      },
      "\"home\" .* is a relative path .* set TOLVA_HOME to an absolute path");
  // The child above has normally removed the folder already, so the result is ignored.
  rmdir(work.c_str());
  // Lets a repeated run in this process make a new folder.
  unsetenv(kWorkVariable);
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
  // The temporary stream closes at the end of the statement, so all 5 bytes are in the file when
  // its size is read.
  std::ofstream(file) << "12345";
  EXPECT_TRUE(files.FileExists(file, &is_dir));
  EXPECT_FALSE(is_dir);
  EXPECT_EQ(*files.FileSize(file), 5);
  EXPECT_EQ(files.CreateDirectory(file).code(), absl::StatusCode::kAlreadyExists);

  std::string moved = dir + "/g.bin";
  ASSERT_TRUE(files.MoveItem(file, moved).ok());
  // The move took the source away; it is made again so that only the existing target can cause the
  // refusal.
  std::ofstream(file) << "x";
  EXPECT_EQ(files.MoveItem(file, moved).code(), absl::StatusCode::kAlreadyExists);
  EXPECT_EQ(*files.ContentsOfDirectory(dir), (std::vector<std::string>{"f.bin", "g.bin"}));

  ASSERT_TRUE(files.RemoveItem((root / "a").string()).ok());
  EXPECT_FALSE(files.FileExists(dir));
  // RemoveItem finds this by its own check, the next two from the system's error; all three must
  // agree on NotFound.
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
  // Differs from 0600, so the later check shows that the mode comes from the new file.
  fs::permissions(file, fs::perms(0644));
  // 3 + 1 + 5 = 9 bytes; without the length the text would end at the null byte.
  ASSERT_TRUE(FileManager::WriteFileAtomically(file, std::string("new\0bytes", 9)).ok());
  std::ifstream in(file, std::ios::binary);
  std::string read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(read, std::string("new\0bytes", 9));
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms(0600));
  // Only f.json is left, since the temporary file took over its name.
  EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);

  // No directory: an error, and nothing left behind.
  EXPECT_FALSE(FileManager::WriteFileAtomically((root / "none" / "f").string(), "x").ok());
  EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);
  fs::remove_all(root);
}

}  // namespace
}  // namespace platform::foundation
