#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "mobstore/model_files/file_utils.h"
#include "testing/fixtures/read_file.h"
#include "testing/fixtures/scratch_dir.h"
#include "testing/packages/zip_writer.h"

namespace translating {
namespace offline {
namespace mobstore {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using tolva_testing::ScratchDir;
using tolva_testing::WriteZipFile;
using tolva_testing::ZipEntries;

std::string UnzipStatusText(const absl::Status& status) {
  return absl::StatusCodeToString(status.code()) + ": " + std::string(status.message());
}

// Every path below `root`, relative to it, sorted.
std::vector<std::string> TreeBelow(const fs::path& root) {
  std::vector<std::string> paths;
  if (!fs::exists(root)) return paths;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    paths.push_back(fs::relative(entry.path(), root).string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

class UnzipTest : public ::testing::Test {
 protected:
  absl::StatusOr<std::vector<std::string>> Unzip(const ZipEntries& entries,
                                                 bool compress = true) {
    EXPECT_TRUE(WriteZipFile(zip_, entries, compress).ok());
    return FileUtils::GetInstance()->Unzip(zip_, out_);
  }

  ScratchDir dir_;
  const std::string zip_ = dir_.Path("package.zip");
  const std::string out_ = dir_.Path("out");
};

TEST_F(UnzipTest, WritesEveryEntryAndListsThemInArchiveOrder) {
  std::string big(100000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7919 % 251);
  absl::StatusOr<std::vector<std::string>> names =
      Unzip({{"d/", ""}, {"d/f.bin", big}, {"e/", ""}, {"top", "t"}, {"a//b", "ab"}});
  ASSERT_TRUE(names.ok()) << names.status();
  EXPECT_THAT(*names, ElementsAre("d/", "d/f.bin", "e/", "top", "a//b"));
  EXPECT_THAT(TreeBelow(out_), ElementsAre("a", "a/b", "d", "d/f.bin", "e", "top"));
  EXPECT_EQ(ReadFileBytes(fs::path(out_) / "d" / "f.bin"), big);
  EXPECT_EQ(ReadFileBytes(fs::path(out_) / "a" / "b"), "ab");
}

TEST_F(UnzipTest, HonestNamesWithDotsAreFiles) {
  absl::StatusOr<std::vector<std::string>> names =
      Unzip({{"a..b.bin", "1"}, {"...", "2"}, {"dict..v2/..x", "3"}});
  ASSERT_TRUE(names.ok()) << names.status();
  EXPECT_EQ(ReadFileBytes(fs::path(out_) / "a..b.bin"), "1");
  EXPECT_EQ(ReadFileBytes(fs::path(out_) / "..."), "2");
  EXPECT_EQ(ReadFileBytes(fs::path(out_) / "dict..v2" / "..x"), "3");
}

// A refused entry after good ones leaves nothing of the archive behind, and
// what was there before stays.
TEST_F(UnzipTest, RefusesArchivesAllOrNothing) {
  std::string deep;
  for (int i = 0; i < 2100; ++i) deep += "d/";
  struct Case {
    std::string name;
    absl::StatusCode code;
  };
  const std::vector<Case> cases = {
      {"../x", absl::StatusCode::kInvalidArgument},
      {"/etc/x", absl::StatusCode::kInvalidArgument},
      {"d/../../x", absl::StatusCode::kInvalidArgument},
      {"fd:3", absl::StatusCode::kInvalidArgument},
      {"", absl::StatusCode::kInvalidArgument},
      {deep + "f", absl::StatusCode::kResourceExhausted},
      {std::string(1025, 'n'), absl::StatusCode::kResourceExhausted},
  };
  fs::create_directories(out_);
  std::ofstream(out_ + "/kept") << "k";
  for (const Case& c : cases) {
    absl::StatusOr<std::vector<std::string>> names = Unzip({{"ok", "1"}, {c.name, "bad"}});
    EXPECT_EQ(names.status().code(), c.code) << c.name.substr(0, 20) << ": " << names.status();
    EXPECT_THAT(TreeBelow(out_), ElementsAre("kept")) << c.name.substr(0, 20);
  }
  EXPECT_FALSE(fs::exists(dir_.Path("x")));
}

TEST_F(UnzipTest, ReplacesFilesOfAnEarlierExtraction) {
  ASSERT_TRUE(Unzip({{"m/a", "first version, longer"}}).ok());
  ASSERT_TRUE(Unzip({{"m/a", "second"}}).ok());
  EXPECT_EQ(ReadFileBytes(fs::path(out_) / "m" / "a"), "second");
}

TEST_F(UnzipTest, RefusesLinkEntriesAndNeverWritesThroughALink) {
  EXPECT_EQ(Unzip({{"link", "/etc/passwd", S_IFLNK | 0777}}).status().code(),
            absl::StatusCode::kInvalidArgument);
  EXPECT_FALSE(fs::exists(fs::symlink_status(fs::path(out_) / "link")));

  const std::string outside = dir_.Path("outside.txt");
  std::ofstream(outside) << "outside";
  fs::create_directories(out_);
  fs::create_symlink(outside, fs::path(out_) / "full");
  ASSERT_TRUE(Unzip({{"full", "from the archive"}}).ok());
  EXPECT_EQ(ReadFileBytes(outside), "outside");
  EXPECT_FALSE(fs::is_symlink(fs::path(out_) / "full"));
  EXPECT_EQ(ReadFileBytes(fs::path(out_) / "full"), "from the archive");
}

TEST_F(UnzipTest, ReportsArchivesThatCannotBeOpenedOrRead) {
  std::ofstream(zip_) << "just text";
  absl::Status status = FileUtils::GetInstance()->Unzip(zip_, out_).status();
  EXPECT_EQ(UnzipStatusText(status), "NOT_FOUND: Could not open \"package.zip\" as a zip archive.");
  status = FileUtils::GetInstance()->Unzip("file:" + dir_.Path("none.zip"), out_).status();
  EXPECT_EQ(UnzipStatusText(status), "NOT_FOUND: Could not open \"none.zip\" as a zip archive.");

  EXPECT_EQ(UnzipStatusText(FileUtils::GetInstance()->Unzip("fd:3", out_).status()),
            "INTERNAL: Could not convert fd:3 to posix path");
  // The zip file's name is checked first, then the destination, before
  // anything is opened.
  EXPECT_EQ(UnzipStatusText(FileUtils::GetInstance()->Unzip("rel.zip", "rel").status()),
            "INTERNAL: Could not convert rel.zip to posix path");
  EXPECT_EQ(UnzipStatusText(FileUtils::GetInstance()->Unzip(dir_.Path("none.zip"), "rel").status()),
            "INTERNAL: Could not convert rel to posix path");
}

TEST_F(UnzipTest, ADamagedEntryLeavesNothingBehind) {
  const std::string data = "DAMAGED-ENTRY-CONTENT";
  absl::StatusOr<std::string> bytes =
      tolva_testing::ZipBytes({{"good", "g"}, {"bad", data}}, /*compress=*/false);
  ASSERT_TRUE(bytes.ok());
  const size_t at = bytes->find(data);
  ASSERT_NE(at, std::string::npos);
  (*bytes)[at] = 'X';
  std::ofstream(zip_, std::ios::binary) << *bytes;

  absl::Status status = FileUtils::GetInstance()->Unzip(zip_, out_).status();
  EXPECT_EQ(UnzipStatusText(status), "DATA_LOSS: Zip entry \"bad\" is corrupt (bad CRC).");
  EXPECT_FALSE(fs::exists(out_));
}

TEST_F(UnzipTest, ClosesTheArchiveOnEveryWayOut) {
  const int before = tolva_testing::OpenDescriptorCount();
  EXPECT_TRUE(Unzip({{"a", "1"}}).ok());
  EXPECT_FALSE(Unzip({{"a", "1"}, {"../b", "2"}}).ok());
  fs::remove_all(out_);
  std::ofstream(out_) << "a file where the destination should be";
  EXPECT_FALSE(Unzip({{"a", "1"}}).ok());
  EXPECT_EQ(tolva_testing::OpenDescriptorCount(), before);
}

}  // namespace
}  // namespace mobstore
}  // namespace offline
}  // namespace translating
