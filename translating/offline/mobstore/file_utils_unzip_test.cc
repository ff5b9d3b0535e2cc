/*
 * Runs FileUtils::Unzip on small archives built for each case and compares the returned names or
 * status, and often the tree on disk as well. The fixture writes the entries to one zip file and
 * extracts them to one destination, both in a scratch directory that belongs to the test. Calls
 * within a test share that destination, so later ones see what earlier ones left. Tests that need
 * a broken or absent archive skip the helper and call FileUtils directly. Two tests compare the
 * number of open descriptors before and after, to show that failures leak none.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/read_file.h"
#include "testing/scratch_dir.h"
#include "testing/zip_writer.h"
#include "translating/offline/mobstore/file_utils.h"

namespace translating {
namespace offline {
namespace mobstore {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using tolva_testing::ScratchDir;
using tolva_testing::WriteZipFile;
using tolva_testing::ZipEntries;

// Code and message in one text, so that a single comparison checks both.
std::string UnzipStatusText(const absl::Status& status) {
  return absl::StatusCodeToString(status.code()) + ": " + std::string(status.message());
}

// Every path below `root`, relative to it, sorted.
std::vector<std::string> TreeBelow(const fs::path& root) {
  std::vector<std::string> paths;
  // The iterator below would throw for a directory that does not exist, and some tests expect that
  // none was made.
  if (!fs::exists(root)) return paths;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    paths.push_back(fs::relative(entry.path(), root).string());
  }
  // Directory iteration has no fixed order.
  std::sort(paths.begin(), paths.end());
  return paths;
}

class UnzipTest : public ::testing::Test {
 protected:
  absl::StatusOr<std::vector<std::string>> Unzip(const ZipEntries& entries,
                                                 bool compress = true) {
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
    // function has to return one.
    EXPECT_TRUE(WriteZipFile(zip_, entries, compress).ok());
    return FileUtils::GetInstance()->Unzip(zip_, out_);
  }

  // Must stay declared before zip_ and out_: members are initialized in this order, and both paths
  // come from it.
  ScratchDir dir_;
  const std::string zip_ = dir_.Path("package.zip");
  // Only a path: the fixture does not create the directory, so a test can tell whether Unzip did.
  const std::string out_ = dir_.Path("out");
};

TEST_F(UnzipTest, WritesFileEntriesAndListsEveryEntry) {
  std::string big(100000, '\0');
  // 100000 bytes take seven reads of 16384. The pattern repeats every 251 bytes, which does not
  // divide 16384, so a repeated or swapped block would show.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7919 % 251);
  absl::StatusOr<std::vector<std::string>> names =
      Unzip({{"d/", ""}, {"d/f.bin", big}, {"", ""}, {"e/", ""}, {"top", "t"}, {"a//b", "ab"}});
  ASSERT_TRUE(names.ok()) << names.status();
  EXPECT_THAT(*names, ElementsAre("d/", "d/f.bin", "", "e/", "top", "a//b"));
  // Directory entries alone create nothing; parents of files are made.
  EXPECT_THAT(TreeBelow(out_), ElementsAre("a", "a/b", "d", "d/f.bin", "top"));
  EXPECT_EQ(ReadFileBytes(fs::path(out_) / "d" / "f.bin"), big);
  EXPECT_EQ(ReadFileBytes(fs::path(out_) / "a" / "b"), "ab");
  struct stat st;
  ASSERT_EQ(stat((out_ + "/d").c_str(), &st), 0);
  // The process's umask can only be read by setting it, so the lambda sets 0 and puts the old
  // value back. With a umask of 027 the expected mode is 0755 & ~027 = 0750.
  EXPECT_EQ(st.st_mode & 0777, 0755 & ~[] { mode_t m = umask(0); umask(m); return m; }());
}

TEST_F(UnzipTest, OnlyDirectoryEntriesCreateNothing) {
  absl::StatusOr<std::vector<std::string>> names = Unzip({{"d/", ""}, {"../d/", ""}});
  ASSERT_TRUE(names.ok());
  EXPECT_THAT(*names, ElementsAre("d/", "../d/"));
  EXPECT_FALSE(fs::exists(out_));
}

TEST_F(UnzipTest, RefusesEntriesThatWouldLeaveTheDestination) {
  // The last two kinds, "a..b" and "...", would not leave the destination; they are refused
  // because they contain "..".
  for (const std::string& name : {"../x", "/etc/x", "a..b", "d/../../x", "..."}) {
    absl::StatusOr<std::vector<std::string>> names = Unzip({{"ok", "1"}, {name, "bad"}});
    EXPECT_EQ(UnzipStatusText(names.status()),
              "INTERNAL: Illegal zip path " + name + " in zip file " + zip_ +
                  ". Directory traversal is not allowed.")
        << name;
    // Entries before the illegal one stay written.
    EXPECT_THAT(TreeBelow(out_), ElementsAre("ok")) << name;
  }
  // "../x" and "d/../../x", taken from the destination, would both end here.
  EXPECT_FALSE(fs::exists(dir_.Path("x")));
}

TEST_F(UnzipTest, ReplacesFilesOfAnEarlierExtraction) {
  // The first text is the longer one, so bytes left over from it would show after the second
  // extraction.
  ASSERT_TRUE(Unzip({{"m/a", "first version, longer"}}).ok());
  ASSERT_TRUE(Unzip({{"m/a", "second"}}).ok());
  EXPECT_EQ(ReadFileBytes(fs::path(out_) / "m" / "a"), "second");
}

TEST_F(UnzipTest, WritesLinkEntriesAsPlainFiles) {
  // The mode marks the entry as a symbolic link, whose content is the target by convention. Unzip
  // does not look at the mode, so the target becomes the file's text.
  absl::StatusOr<std::vector<std::string>> names =
      Unzip({{"link", "/etc/passwd", S_IFLNK | 0777}});
  ASSERT_TRUE(names.ok());
  const fs::path link = fs::path(out_) / "link";
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(ReadFileBytes(link), "/etc/passwd");
}

TEST_F(UnzipTest, CutsNamesLongerThanTheNameBuffer) {
  std::string name;
  // Five directories of 201 bytes with their slashes make 1005, and the last name brings the total
  // to 1205. The cut at 1024 keeps 19 of the 'f's, and each segment stays within the usual limit
  // of 255 bytes.
  for (char c : std::string("abcde")) name += std::string(200, c) + "/";
  name += std::string(200, 'f');
  absl::StatusOr<std::vector<std::string>> names = Unzip({{name, "x"}});
  ASSERT_TRUE(names.ok()) << names.status();
  const std::string cut = name.substr(0, 1024);
  EXPECT_THAT(*names, ElementsAre(cut));
  EXPECT_EQ(ReadFileBytes(fs::path(out_) / cut), "x");
}

TEST_F(UnzipTest, ReportsArchivesThatCannotBeOpenedOrRead) {
  std::ofstream(zip_) << "just text";
  absl::Status status = FileUtils::GetInstance()->Unzip(zip_, out_).status();
  EXPECT_EQ(UnzipStatusText(status), "NOT_FOUND: Could not open zip file " + zip_ + ".");
  // The message repeats the name as the caller gave it, with "file:", not the converted path.
  status = FileUtils::GetInstance()->Unzip("file:" + dir_.Path("none.zip"), out_).status();
  EXPECT_EQ(UnzipStatusText(status),
            "NOT_FOUND: Could not open zip file file:" + dir_.Path("none.zip") + ".");

  EXPECT_EQ(UnzipStatusText(FileUtils::GetInstance()->Unzip("fd:3", out_).status()),
            "INTERNAL: Could not convert fd:3 to posix path");
  // The zip file's name is checked first, then the destination, before
  // anything is opened.
  EXPECT_EQ(UnzipStatusText(FileUtils::GetInstance()->Unzip("rel.zip", "rel").status()),
            "INTERNAL: Could not convert rel.zip to posix path");
  EXPECT_EQ(UnzipStatusText(FileUtils::GetInstance()->Unzip(dir_.Path("none.zip"), "rel").status()),
            "INVALID_ARGUMENT: Absolute path required.");
}

TEST_F(UnzipTest, ADamagedEntryFailsAfterItsBytesWereWritten) {
  const std::string data = "DAMAGED-ENTRY-CONTENT";
  // Stored without compression, so the content can be found in the archive's bytes. Changing one
  // of them keeps every size right and breaks only the checksum, which is compared at the end of
  // the entry.
  absl::StatusOr<std::string> bytes =
      tolva_testing::ZipBytes({{"good", "g"}, {"bad", data}}, /*compress=*/false);
  ASSERT_TRUE(bytes.ok());
  const size_t at = bytes->find(data);
  ASSERT_NE(at, std::string::npos);
  (*bytes)[at] = 'X';
  std::ofstream(zip_, std::ios::binary) << *bytes;

  absl::Status status = FileUtils::GetInstance()->Unzip(zip_, out_).status();
  EXPECT_EQ(UnzipStatusText(status),
            "INTERNAL: Could not extract entry bad in zip file " + zip_ + ".");
  EXPECT_EQ(ReadFileBytes(fs::path(out_) / "bad"), "X" + data.substr(1));
  EXPECT_EQ(ReadFileBytes(fs::path(out_) / "good"), "g");
}

// A failed write keeps its code and names the entry and the archive.
TEST_F(UnzipTest, AFailedWriteNamesTheEntry) {
  fs::create_directories(out_);
  // Linux fails every write to /dev/full for lack of space. Opening the entry follows the link
  // that is already there, so the error comes from writing.
  fs::create_symlink("/dev/full", fs::path(out_) / "full");
  const int before = tolva_testing::OpenDescriptorCount();
  absl::Status status = Unzip({{"full", std::string(100000, 'z')}}).status();
  EXPECT_EQ(UnzipStatusText(status),
            "RESOURCE_EXHAUSTED: file:" + out_ + "/full: " + std::strerror(ENOSPC) +
                "; Could not extract entry  full in zip file " + zip_ + ".");
  EXPECT_EQ(tolva_testing::OpenDescriptorCount(), before);
}

TEST_F(UnzipTest, ClosesTheArchiveOnEveryWayOut) {
  const int before = tolva_testing::OpenDescriptorCount();
  EXPECT_TRUE(Unzip({{"a", "1"}}).ok());
  EXPECT_FALSE(Unzip({{"a", "1"}, {"../b", "2"}}).ok());
  fs::remove_all(out_);
  // With a plain file at the destination's path nothing can be created below it, so this call
  // fails after the archive was opened.
  std::ofstream(out_) << "a file where the destination should be";
  EXPECT_EQ(Unzip({{"a", "1"}}).status().code(), absl::StatusCode::kFailedPrecondition);
  EXPECT_EQ(tolva_testing::OpenDescriptorCount(), before);
}

}  // namespace
}  // namespace mobstore
}  // namespace offline
}  // namespace translating
