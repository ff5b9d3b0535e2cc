/*
 * Runs the file helpers against real directories under the test temp directory and checks results,
 * errors, log lines and what is left on disk. The fixture gives each test an empty root of its
 * own, and UrlOf() and Write() take paths relative to it. Leftovers of a killed process are
 * imitated by writing directories with staging prefixes that nobody has locked, while directories
 * made through the helpers stay locked as long as their objects live. Tests that count log lines
 * put a sink into the system log and take it out again right after the call.
 */
#include "sdk/files/tlv_file_manager.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "gtest/gtest.h"
#include "platform/foundation/error.h"
#include "platform/foundation/url.h"
#include "platform/system_log/system_log.h"
#include "testing/fixtures/deep_tree.h"

namespace {

namespace fs = std::filesystem;
using platform::foundation::ErrorPtr;
using platform::foundation::Url;

class TLVFileManagerTest : public ::testing::Test {
 protected:
  // The process id and the test's name keep runs side by side apart, and the first removal clears
  // what an aborted run under the same name left.
  void SetUp() override {
    root_ = fs::path(::testing::TempDir()) /
            ("tlv_file_manager_" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  Url UrlOf(const std::string& relative) const { return Url::FileUrl((root_ / relative).string()); }
  // Creates missing parents, so one call lays out a whole leftover such as
  // ".tlv-old.it_en.Zx34Cv/item/dict/a.bin".
  void Write(const std::string& relative, const std::string& data) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative) << data;
  }

  fs::path root_;
};

TEST_F(TLVFileManagerTest, RemovingWhatIsMissingSucceedsWithoutError) {
  ErrorPtr error;
  EXPECT_TRUE(TLVFileManager::removeItemIfExistsAtURL(UrlOf("missing"), &error));
  EXPECT_EQ(error, nullptr);

  Write("dir/file", "x");
  EXPECT_TRUE(TLVFileManager::isFileReachableAtURL(UrlOf("dir")));
  EXPECT_TRUE(TLVFileManager::removeItemIfExistsAtURL(UrlOf("dir"), &error));
  EXPECT_FALSE(TLVFileManager::isFileReachableAtURL(UrlOf("dir")));
}

TEST_F(TLVFileManagerTest, RemovesTreesDeeperThanTheDescriptorsAllowed) {
  // The tree is 2100 levels deep against a limit of 32 set below. The limit lives only in the
  // inner block, so it is gone before the check and TearDown() need descriptors.
  ASSERT_TRUE(tolva_testing::MakeDeepTree((root_ / "de_en").string(), 2100));
  {
    // A walk that keeps one descriptor per level fails here.
    tolva_testing::DescriptorLimit limit(32);
    ErrorPtr error;
    EXPECT_TRUE(TLVFileManager::removeItemIfExistsAtURL(UrlOf("de_en"), &error));
    EXPECT_EQ(error, nullptr);
  }
  EXPECT_FALSE(fs::exists(root_ / "de_en"));
}

TEST_F(TLVFileManagerTest, RemovesOnlyEmptyDirectories) {
  Write("full/file", "x");
  ErrorPtr error;
  EXPECT_FALSE(TLVFileManager::removeEmptyDirectoryAtURL(UrlOf("full"), &error));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain(), "com.ostrand.tolva");
  // 13 is the number of absl::StatusCode::kInternal; a POSIX error would carry another domain and
  // an errno value.
  EXPECT_EQ(error->code(), 13);
  EXPECT_EQ(error->LocalizedDescription(),
            "Directory " + UrlOf("full").absolute_string() + " is not empty");
  EXPECT_TRUE(fs::exists(root_ / "full/file"));

  fs::create_directories(root_ / "empty");
  error = nullptr;
  EXPECT_TRUE(TLVFileManager::removeEmptyDirectoryAtURL(UrlOf("empty"), &error));
  EXPECT_FALSE(fs::exists(root_ / "empty"));
  EXPECT_FALSE(TLVFileManager::removeEmptyDirectoryAtURL(UrlOf("empty"), &error));
  EXPECT_NE(error, nullptr);
}

TEST_F(TLVFileManagerTest, MoveCreatesParentsAndNeverReplaces) {
  Write("a.zip", "package");
  ErrorPtr error;
  ASSERT_TRUE(TLVFileManager::moveItemFromURL(UrlOf("a.zip"), UrlOf("x/y/z/a.zip"), &error));
  EXPECT_FALSE(fs::exists(root_ / "a.zip"));
  EXPECT_EQ(TLVFileManager::fileSizeAtURL(UrlOf("x/y/z/a.zip")), 7);

  // The content is 5 bytes against the 7 of "package", so a size of 7 afterwards shows that the
  // destination was not overwritten.
  Write("b.zip", "other");
  EXPECT_FALSE(TLVFileManager::moveItemFromURL(UrlOf("b.zip"), UrlOf("x/y/z/a.zip"), &error));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), EEXIST);
  EXPECT_TRUE(fs::exists(root_ / "b.zip"));
  EXPECT_EQ(TLVFileManager::fileSizeAtURL(UrlOf("x/y/z/a.zip")), 7);
}

TEST_F(TLVFileManagerTest, ReplacingKeepsTheOldItemUntilTheNewOneIsInPlace) {
  Write("slot/model.bin", "old");
  Write("staged/model.bin", "new");
  ErrorPtr error;
  ASSERT_TRUE(TLVFileManager::replaceItemAtURL(UrlOf("slot"), UrlOf("staged"), &error));
  EXPECT_EQ(TLVFileManager::fileSizeAtURL(UrlOf("slot/model.bin")), 3);
  EXPECT_FALSE(fs::exists(root_ / "staged"));

  // A replacement that cannot be moved leaves the target as it was.
  EXPECT_FALSE(TLVFileManager::replaceItemAtURL(UrlOf("slot"), UrlOf("missing"), &error));
  ASSERT_NE(error, nullptr);
  // "old" and "new" are both three bytes long, so the content is read to tell them apart; the slot
  // had been moved aside and came back by a rename.
  std::ifstream in(root_ / "slot/model.bin");
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "new");
  // Nothing parked is left behind, and a missing target is simply filled.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);
  Write("other/a", "x");
  ASSERT_TRUE(TLVFileManager::replaceItemAtURL(UrlOf("fresh"), UrlOf("other"), &error));
  EXPECT_TRUE(fs::exists(root_ / "fresh/a"));
}

TEST_F(TLVFileManagerTest, ErrorsNameTheFileButNotItsDirectories) {
  Write("blocker", "a file where a directory should be");
  ErrorPtr error;
  Write("a.zip", "x");
  // create_directories() fails because "blocker" is a file, before a rename is tried. The
  // description names the destination, whose last component is a.zip.
  EXPECT_FALSE(TLVFileManager::moveItemFromURL(UrlOf("a.zip"), UrlOf("blocker/sub/a.zip"), &error));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain(), TLVPOSIXErrorDomain);
  EXPECT_NE(error->LocalizedDescription().find("\"a.zip\""), std::string::npos)
      << error->LocalizedDescription();
  EXPECT_EQ(error->LocalizedDescription().find(root_.string()), std::string::npos)
      << error->LocalizedDescription();
}

// What a process killed while staging leaves: a scratch directory, a holder
// whose replacement had already landed, and one whose target is missing.
TEST_F(TLVFileManagerTest, StaleScratchDirectoriesGoAndHeldOnesStay) {
  const std::string root = root_.string();
  std::unique_ptr<TLVScratchDirectory> live =
      TLVFileManager::makeScratchDirectoryIn(root, "de_en", nullptr);
  ASSERT_NE(live, nullptr);
  EXPECT_EQ(fs::path(live->path()).filename().string().rfind(".tlv-scratch.de_en.", 0), 0u);
  Write(fs::path(live->path()).filename().string() + "/dict/a.bin", "unpacking");

  // The suffixes have mkdtemp()'s six characters because the sweep cuts a fixed 7, dot included,
  // off the end to find the target's name.
  Write(".tlv-scratch.de_en.Ab3dEf/dict/a.bin", "half unpacked");
  Write("fr_en/dict/a.bin", "new");
  Write(".tlv-old.fr_en.Qw12Er/item/dict/a.bin", "old");
  Write(".tlv-old.it_en.Zx34Cv/item/dict/a.bin", "only copy");
  Write(".hidden_but_not_ours/a", "kept");

  // The three are the scratch directory, the fr_en holder and the emptied it_en holder. The live
  // directory has a matching prefix too, but its lock is held, and flock() conflicts between two
  // openings even in one process.
  EXPECT_EQ(TLVFileManager::removeStaleScratchDirectoriesIn(root), 3);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(root_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".hidden_but_not_ours", fs::path(live->path()).filename().string(),
                                             "fr_en", "it_en"}));
  std::ifstream in(root_ / "it_en/dict/a.bin");
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "only copy");

  // Once let go, a scratch directory and what it holds are gone.
  const std::string live_path = live->path();
  // The path was copied first, since path() returns a reference into the object that goes here.
  live.reset();
  EXPECT_FALSE(fs::exists(live_path));
}

// Taking the stale ones moves them out of the way at once, into one held
// holder whose removal may come later: a sweep meanwhile takes nothing, not
// even that holder.
TEST_F(TLVFileManagerTest, StaleScratchDirectoriesAreTakenForALaterRemoval) {
  const std::string root = root_.string();
  Write(".tlv-deleted.de_en.Ab3dEf/item/dict/a.bin", "deleted");
  Write(".tlv-old.it_en.Zx34Cv/item/dict/a.bin", "only copy");
  auto names = [&] {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(root_)) {
      found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  };
  int taken = 0;
  std::unique_ptr<TLVScratchDirectory> holder =
      TLVFileManager::takeStaleScratchDirectoriesIn(root, &taken);
  ASSERT_NE(holder, nullptr);
  // A deletion holder is moved whole with its item, which is never put back. The it_en item
  // returns to its place first, and only its emptied holder is moved; both count, hence 2.
  EXPECT_EQ(taken, 2);
  EXPECT_TRUE(fs::exists(fs::path(holder->path()) / ".tlv-deleted.de_en.Ab3dEf/item/dict/a.bin"));
  EXPECT_TRUE(fs::exists(root_ / "it_en/dict/a.bin"));
  // The first holder matches the prefix but is locked. This sweep makes a holder of its own, which
  // is empty and goes again, so the listing below shows just the first one.
  EXPECT_EQ(TLVFileManager::takeStaleScratchDirectoriesIn(root), nullptr);
  EXPECT_EQ(names(), (std::vector<std::string>{fs::path(holder->path()).filename().string(), "it_en"}));
  // remove() deletes the content while the lock is still held; the destructor then finds nothing,
  // which is no error.
  EXPECT_TRUE(holder->remove().ok());
  holder.reset();
  EXPECT_EQ(names(), std::vector<std::string>{"it_en"});
}

// However many leftovers a killed process left, a sweep's log stays a few
// lines: counts, and only some of the names.
TEST_F(TLVFileManagerTest, SweepingManyLeftoversLogsCountsAndAFewNames) {
  const std::string root = root_.string();
  // Set in the round with 3 leftovers, then compared with 30 and 300: the number of lines must not
  // grow with the number of leftovers.
  size_t lines_for_few = 0;
  for (int leftovers : {3, 30, 300}) {
    SCOPED_TRACE(leftovers);
    fs::remove_all(root_);
    std::vector<std::string> names;
    for (int i = 0; i < leftovers; ++i) {
      const std::string n = std::to_string(i);
      // Scratch directories, deletion holders, and replaced items whose
      // target is missing, so that they are put back first.
      const std::string name = i % 3 == 0   ? ".tlv-scratch.de_en_" + n + ".Ab3dEf"
                               : i % 3 == 1 ? ".tlv-deleted.de_en_" + n + ".Ab3dEf"
                                            : ".tlv-old.fr_en_" + n + ".Qw12Er";
      Write(name + "/item/a.bin", "left");
      names.push_back(name);
    }
    std::vector<std::string> lines;
    platform::system_log::SetSinkForTesting(
        [&](const std::string& line) { lines.push_back(line); });
    int taken = 0;
    std::unique_ptr<TLVScratchDirectory> holder =
        TLVFileManager::takeStaleScratchDirectoriesIn(root, &taken);
    platform::system_log::SetSinkForTesting(nullptr);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(taken, leftovers);
    const std::string log = absl::StrJoin(lines, "\n");
    // A third of the names, where i % 3 is 2, are replaced items with no target: 1, 10 and 100 for
    // the three rounds. Their emptied holders are taken as well, so `taken` equals all leftovers.
    const int restored = leftovers / 3;
    EXPECT_TRUE(absl::StrContains(log, absl::StrCat(" ", leftovers, " "))) << log;
    EXPECT_TRUE(absl::StrContains(log, absl::StrCat(" ", restored, " "))) << log;
    // In the log a name is followed by a comma, by " and N more" or by the end. Restored items
    // appear as target paths without the holder's name, so only the up to five moved names can
    // match.
    const int named = std::count_if(names.begin(), names.end(), [&](const std::string& name) {
      return absl::StrContains(log, name + " ") || absl::StrContains(log, name + ",") ||
             absl::EndsWith(log, name);
    });
    EXPECT_GE(named, 1) << log;
    EXPECT_LE(named, 10) << log;
    if (lines_for_few == 0) lines_for_few = lines.size();
    EXPECT_EQ(lines.size(), lines_for_few) << log;
    EXPECT_LT(log.size(), 4096u) << log;
  }
}

TEST_F(TLVFileManagerTest, SkipBackupAttributeIsSetOnceAndKept) {
  fs::create_directories(root_ / "models");
  const std::string path = (root_ / "models").string();
  ErrorPtr error;
  ASSERT_TRUE(TLVFileManager::addSkipBackupAttributeToDirectoryAtURL(UrlOf("models"), &error))
      << (error ? error->Description() : "");
  char value[16] = {};
  // 5 is the length of "false" without a terminator; the zeroed buffer ends the string for
  // EXPECT_STREQ.
  ASSERT_EQ(getxattr(path.c_str(), "user.xdg.robots.backup", value, sizeof(value)), 5);
  EXPECT_STREQ(value, "false");
  EXPECT_TRUE(TLVFileManager::addSkipBackupAttributeToDirectoryAtURL(UrlOf("models"), &error));

  // Another value does not count as marked and is replaced, so the length goes from 4 back to 5.
  ASSERT_EQ(setxattr(path.c_str(), "user.xdg.robots.backup", "true", 4, 0), 0);
  EXPECT_TRUE(TLVFileManager::addSkipBackupAttributeToDirectoryAtURL(UrlOf("models"), &error));
  EXPECT_EQ(getxattr(path.c_str(), "user.xdg.robots.backup", value, sizeof(value)), 5);

  // getxattr() gives ENOENT for a missing path, not ENODATA, so nothing is set and the error comes
  // out.
  EXPECT_FALSE(TLVFileManager::addSkipBackupAttributeToDirectoryAtURL(UrlOf("missing"), &error));
  EXPECT_NE(error, nullptr);
}

TEST_F(TLVFileManagerTest, FreeSpaceAndFileSizes) {
  ErrorPtr error;
  std::optional<uint64_t> free = TLVFileManager::freeSpaceSizeForDirectoryAtPath(root_, &error);
  ASSERT_TRUE(free.has_value());
  EXPECT_GT(*free, 0u);
  EXPECT_EQ(TLVFileManager::freeSpaceSizeForDirectoryAtPath((root_ / "missing").string(), &error),
            std::nullopt);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain(), "com.ostrand.tolva");
  // 2 is the number of absl::StatusCode::kUnknown, which the helper uses whatever the errno was.
  EXPECT_EQ(error->code(), 2);
  EXPECT_FALSE(error->LocalizedDescription().empty());

  std::vector<std::string> lines;
  platform::system_log::SetSinkForTesting([&](const std::string& line) { lines.push_back(line); });
  EXPECT_EQ(TLVFileManager::fileSizeAtURL(UrlOf("missing")), -1);
  platform::system_log::SetSinkForTesting(nullptr);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("<Warning> tolva-sdk [Tolva][I-TLV016000] Failed to get file size at URL: " +
                          UrlOf("missing").absolute_string() + ", error: "),
            std::string::npos)
      << lines[0];

  // An empty file has a known size of 0, distinct from the -1 of a failed lookup.
  Write("empty", "");
  EXPECT_EQ(TLVFileManager::fileSizeAtURL(UrlOf("empty")), 0);
}

}  // namespace
