// The main of the test programs that hold the tests of several folders
// (tolva_test). Each folder's tests stay a CTest test of their own: CTest
// names the folder in TOLVA_TEST_FOLDER (its path from the top of the tree)
// and only the tests defined in that folder's sources run; a --gtest_filter
// given as well still applies. Without it every test of the program runs.
//
// A folder's tests are those of the sources in it and below it, except below
// the folders named in TOLVA_TEST_FOLDERS_BELOW (separated by ':'), whose
// runs take them. TOLVA_TEST_FOLDERS (the program's folders) checks instead
// that each test lies in one of them, so that none is left out of every
// folder's run.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/str_split.h"
#include "gtest/gtest.h"

namespace {

// The directory of `file` from the top of the tree. `file` is absolute, or
// relative to the build directory it was compiled in (ccache's base_dir
// makes it so), which lies in or beside the tree.
std::string TreeDirectory(const char* file) {
  std::string dir = std::filesystem::path(file).lexically_normal().parent_path().generic_string();
  const char* root = std::getenv("TOLVA_SOURCE_DIR");
  if (root != nullptr && *root != '\0') {
    const std::string prefix =
        std::filesystem::path(root).lexically_normal().generic_string() + "/";
    if (absl::StartsWith(dir + "/", prefix)) return dir.substr(std::min(dir.size(), prefix.size()));
  }
  while (absl::StartsWith(dir, "../")) dir.erase(0, 3);
  return dir;
}

// Whether `dir` is `folder` or lies below it.
bool Under(const std::string& dir, const std::string& folder) {
  return dir == folder || absl::StartsWith(dir, folder + "/");
}

// Whether the test defined in `file` belongs to `folder`: it lies in the
// folder or below it, but not below one of `below` (folders with tests of
// their own).
bool InFolder(const char* file, const std::string& folder, const std::vector<std::string>& below) {
  const std::string dir = TreeDirectory(file);
  if (!Under(dir, folder)) return false;
  for (const std::string& other : below) {
    if (Under(dir, other)) return false;
  }
  return true;
}

std::vector<std::string> FolderList(const char* list) {
  if (list == nullptr) return {};
  return absl::StrSplit(list, ':', absl::SkipEmpty());
}

std::string FullName(const testing::TestInfo& info) {
  return std::string(info.test_suite_name()) + "." + info.name();
}

template <typename Visit>
void ForEachTest(Visit visit) {
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  for (int i = 0; i < unit.total_test_suite_count(); ++i) {
    const testing::TestSuite& suite = *unit.GetTestSuite(i);
    for (int j = 0; j < suite.total_test_count(); ++j) visit(*suite.GetTestInfo(j));
  }
}

// Adds the tests of other folders to the negative patterns of the filter.
void KeepFolder(const std::string& folder, const std::vector<std::string>& below) {
  std::string others;
  ForEachTest([&](const testing::TestInfo& info) {
    if (InFolder(info.file(), folder, below)) return;
    if (!others.empty()) others += ':';
    others += FullName(info);
  });
  if (others.empty()) return;
  std::string filter = GTEST_FLAG_GET(filter);
  filter += filter.find('-') == std::string::npos ? "-" : ":";
  GTEST_FLAG_SET(filter, filter + others);
}

int CheckFolders(const char* list) {
  const std::vector<std::string> folders = FolderList(list);
  int faults = 0;
  ForEachTest([&](const testing::TestInfo& info) {
    const std::string dir = TreeDirectory(info.file());
    for (const std::string& folder : folders) {
      if (Under(dir, folder)) return;
    }
    std::cerr << FullName(info) << " (" << info.file()
              << ") is in none of the program's folders\n";
    ++faults;
  });
  if (faults > 0) return 1;
  std::cout << "every test belongs to one of " << folders.size() << " folders\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (const char* folders = std::getenv("TOLVA_TEST_FOLDERS"); folders != nullptr) {
    return CheckFolders(folders);
  }
  if (const char* folder = std::getenv("TOLVA_TEST_FOLDER"); folder != nullptr && *folder) {
    KeepFolder(folder, FolderList(std::getenv("TOLVA_TEST_FOLDERS_BELOW")));
  }
  return RUN_ALL_TESTS();
}
