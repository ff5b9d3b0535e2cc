/*
 * Runs ExtractZipArchive on real archives built in a temporary directory. The fixture gives each
 * test its own root, which holds the archive and the path of a destination that does not exist
 * until a test or the extractor makes it. A typical test writes an archive, extracts it, then
 * compares the returned status, the resulting tree and the file contents. Refusals are tried both
 * on a destination that existed, whose earlier files must remain, and on a new one, which must be
 * gone afterwards.
 */
#include "platform/zip/zip_extractor.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/read_file.h"
#include "testing/zip_writer.h"

namespace platform::zip {
namespace {

namespace fs = std::filesystem;
using tolva_testing::WriteZipFile;
using tolva_testing::ZipEntry;

// Makes missing parent directories first, since an ofstream does not create them. The stream is a
// temporary, so it is flushed and closed when the statement ends and the extractor can read the
// file at once. An existing file is truncated.
void WriteFile(const fs::path& path, const std::string& data) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << data;
}

// Every path below `root`, relative to it, sorted.
std::vector<std::string> Tree(const fs::path& root) {
  std::vector<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    paths.push_back(fs::relative(entry.path(), root).string());
  }
  // Directory iteration order is unspecified; sorting lets the tests compare with ElementsAre.
  std::sort(paths.begin(), paths.end());
  return paths;
}

class ZipExtractorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(::testing::TempDir()) /
            ("zip_extractor_" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A crashed run may have left files under the same name; remove_all does not fail when there
    // are none.
    fs::remove_all(root_);
    fs::create_directories(root_);
    archive_ = (root_ / "archive.zip").string();
    // Not created here, so a test can tell a destination the extractor made from one that existed.
    // It lies two levels down, so "../x" resolves to out/x, still inside root_, where TearDown
    // removes it.
    destination_ = root_ / "out" / "de_en";
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
  std::string archive_;
  fs::path destination_;
};

TEST_F(ZipExtractorTest, UnpacksFilesAndDirectoriesCreatingTheDestination) {
  std::string big(300000, '\0');
  // The values run 0, 138, 25 and so on, and repeat only after 251 bytes. 251 is an odd prime, so
  // data shifted by a power of two does not match and a lost or repeated buffer shows up.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7919 % 251);
  // "./sub//b.bin" must land at sub/b.bin. No entry names sub/deeper, so the extractor has to make
  // that parent itself, while the trailing slash makes "empty/" a directory.
  ASSERT_TRUE(WriteZipFile(archive_, {{"a.txt", "alpha"},
                                         {"empty/", ""},
                                         {"./sub//b.bin", big},
                                         {"sub/deeper/c", ""}})
                  .ok());

  ASSERT_TRUE(ExtractZipArchive(archive_, destination_.string()).ok());

  EXPECT_THAT(Tree(destination_), ::testing::ElementsAre("a.txt", "empty", "sub", "sub/b.bin",
                                                          "sub/deeper", "sub/deeper/c"));
  EXPECT_EQ(ReadFileBytes(destination_ / "a.txt"), "alpha");
  EXPECT_EQ(ReadFileBytes(destination_ / "sub/b.bin"), big);
}

TEST_F(ZipExtractorTest, OverwritesExistingFilesAndKeepsOthers) {
  // Longer than the new content: without truncation the file would read "new text that is longer".
  WriteFile(destination_ / "a.txt", "old text that is longer");
  WriteFile(destination_ / "sub/keep", "kept");
  ASSERT_TRUE(WriteZipFile(archive_, {{"a.txt", "new"}, {"sub/b", "b"}}).ok());

  ASSERT_TRUE(ExtractZipArchive(archive_, destination_.string()).ok());

  EXPECT_EQ(ReadFileBytes(destination_ / "a.txt"), "new");
  EXPECT_EQ(ReadFileBytes(destination_ / "sub/keep"), "kept");
  EXPECT_THAT(Tree(destination_), ::testing::ElementsAre("a.txt", "sub", "sub/b", "sub/keep"));
}

TEST_F(ZipExtractorTest, RefusesUnsafeArchivesAndLeavesNothingBehind) {
  struct Case {
    const char* label;
    std::vector<ZipEntry> entries;
  };
  // Each archive puts good.txt before the bad entry, so a refusal must not leave the good file
  // either. The first two bad names resolve to out/x and the third to x directly under root_, the
  // two places checked below.
  const std::vector<Case> cases = {
      {"parent component", {{"good.txt", "g"}, {"../x", "escaped"}}},
      {"nested parent component", {{"good.txt", "g"}, {"sub/../../x", "escaped"}}},
      {"absolute path", {{"good.txt", "g"}, {(root_ / "x").string(), "escaped"}}},
      {"symbolic link entry", {{"good.txt", "g"}, {"link", "/etc", S_IFLNK | 0777}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case starts from a destination with one earlier file, so leftovers of the previous case
    // cannot blur the result.
    fs::remove_all(root_ / "out");
    WriteFile(destination_ / "existing", "e");
    ASSERT_TRUE(WriteZipFile(archive_, c.entries).ok());

    absl::Status status = ExtractZipArchive(archive_, destination_.string());

    EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument) << status;
    EXPECT_FALSE(fs::exists(root_ / "x"));
    EXPECT_FALSE(fs::exists(root_ / "out" / "x"));
    EXPECT_THAT(Tree(destination_), ::testing::ElementsAre("existing"));
  }
}

// Unlike in the cases above, the destination does not exist beforehand, so the directory itself
// has to be gone after the refusal.
TEST_F(ZipExtractorTest, RefusedArchiveRemovesTheDestinationItCreated) {
  ASSERT_TRUE(WriteZipFile(archive_, {{"good.txt", "g"}, {"../x", "escaped"}}).ok());

  EXPECT_FALSE(ExtractZipArchive(archive_, destination_.string()).ok());
  EXPECT_FALSE(fs::exists(destination_));
}

TEST_F(ZipExtractorTest, NeverWritesThroughSymbolicLinksInTheDestination) {
  const fs::path outside = root_ / "outside";
  WriteFile(outside / "target.txt", "outside file");
  fs::create_directories(destination_);
  fs::create_symlink(outside, destination_ / "dir");                  // link to a directory
  fs::create_symlink(outside / "target.txt", destination_ / "file");  // link to a file
  ASSERT_TRUE(
      WriteZipFile(archive_, {{"dir/target.txt", "from archive"}, {"file", "replaced"}}).ok());

  // Links in the destination are no reason to refuse: the call succeeds and puts a real directory
  // and a real file in their place.
  ASSERT_TRUE(ExtractZipArchive(archive_, destination_.string()).ok());

  EXPECT_EQ(ReadFileBytes(outside / "target.txt"), "outside file");
  EXPECT_THAT(Tree(outside), ::testing::ElementsAre("target.txt"));
  // is_symlink looks at the link itself, whereas the reads below would also succeed through a
  // link.
  EXPECT_FALSE(fs::is_symlink(destination_ / "dir"));
  EXPECT_FALSE(fs::is_symlink(destination_ / "file"));
  EXPECT_EQ(ReadFileBytes(destination_ / "dir/target.txt"), "from archive");
  EXPECT_EQ(ReadFileBytes(destination_ / "file"), "replaced");
}

TEST_F(ZipExtractorTest, ArchivesExpandingPastTheBoundAreRefusedAndLeaveNothing) {
  // About 300 KB that would unpack to 300 MB.
  ASSERT_TRUE(WriteZipFile(archive_, {{"dict/a.bin", "a"},
                                      {"dict/zeros.bin", std::string(1 << 20, '\0'), 0, 300}})
                  .ok());
  const int64_t archive_size = static_cast<int64_t>(fs::file_size(archive_));
  ASSERT_LT(archive_size, 400 << 10);
  // The second entry is 1 MiB repeated 300 times, 314,572,800 bytes. With the archive under
  // 409,600 bytes, the bound stays below 8,192,000, so it must be hit.
  const ExtractOptions twenty_times{.max_total_bytes = 20 * archive_size};

  absl::Status status = ExtractZipArchive(archive_, destination_.string(), twenty_times);
  EXPECT_EQ(status.code(), absl::StatusCode::kResourceExhausted) << status;
  EXPECT_FALSE(fs::exists(destination_));

  WriteFile(destination_ / "existing", "e");
  EXPECT_EQ(ExtractZipArchive(archive_, destination_.string(), twenty_times).code(),
            absl::StatusCode::kResourceExhausted);
  EXPECT_THAT(Tree(destination_), ::testing::ElementsAre("existing"));

  // The bound counts every entry, and an archive at the bound passes.
  ASSERT_TRUE(WriteZipFile(archive_, {{"a", std::string(60, 'a')}, {"b", std::string(40, 'b')}}).ok());
  // 60 + 40 = 100: each entry alone fits into 99 bytes, only their sum does not.
  EXPECT_EQ(ExtractZipArchive(archive_, destination_.string(), {.max_total_bytes = 99}).code(),
            absl::StatusCode::kResourceExhausted);
  EXPECT_THAT(Tree(destination_), ::testing::ElementsAre("existing"));
  EXPECT_TRUE(ExtractZipArchive(archive_, destination_.string(), {.max_total_bytes = 100}).ok());
  EXPECT_THAT(Tree(destination_), ::testing::ElementsAre("a", "b", "existing"));
}

TEST_F(ZipExtractorTest, MessagesNameFilesWithoutTheirDirectories) {
  absl::Status missing = ExtractZipArchive((root_ / "missing.zip").string(), destination_.string());
  EXPECT_THAT(missing.message(), ::testing::HasSubstr("\"missing.zip\""));
  // A file where the destination's parent should be.
  WriteFile(root_ / "blocked", "file");
  ASSERT_TRUE(WriteZipFile(archive_, {{"a", "a"}}).ok());
  absl::Status blocked = ExtractZipArchive(archive_, (root_ / "blocked" / "de_en").string());
  EXPECT_FALSE(blocked.ok());
  EXPECT_THAT(blocked.message(), ::testing::HasSubstr("\"de_en\""));
  // Both calls were given paths below root_, so finding it in a message would mean a full path was
  // printed.
  for (const absl::Status& status : {missing, blocked}) {
    EXPECT_THAT(status.message(), ::testing::Not(::testing::HasSubstr(root_.string())));
  }
}

TEST_F(ZipExtractorTest, CorruptOrMissingArchivesFail) {
  EXPECT_EQ(ExtractZipArchive((root_ / "missing.zip").string(), destination_.string()).code(),
            absl::StatusCode::kNotFound);

  WriteFile(archive_, "not a zip archive at all");
  // Content that is no zip archive gives the same code as a missing file, so the code alone does
  // not tell the two apart.
  EXPECT_EQ(ExtractZipArchive(archive_, destination_.string()).code(),
            absl::StatusCode::kNotFound);

  // Flip a byte of the deflated data: the CRC check at the end of the entry
  // catches it, and the partly written file does not stay.
  std::string data(5000, 'a');
  uint32_t x = 1;
  // Unsigned arithmetic wraps, so the letters are the same on every run, starting with 'w'
  // (1103527590 % 26 = 22). Varied letters keep the deflated data long enough to have a byte at
  // offset 40; 5000 equal ones would shrink to very little.
  for (char& c : data) c = static_cast<char>('a' + (x = x * 1103515245 + 12345) % 26);
  ASSERT_TRUE(WriteZipFile(archive_, {{"data.bin", data}}).ok());
  std::string bytes = ReadFileBytes(archive_);
  // A local file header has 30 fixed bytes followed by the name, here 30 + 8 = 38, so the changed
  // byte is number 78 of the archive.
  const size_t header = 30 + std::string("data.bin").size();
  bytes[header + 40] ^= 0x55;
  WriteFile(archive_, bytes);
  // Made beforehand because Tree throws on a missing directory, and a failed extraction removes a
  // destination it created itself.
  fs::create_directories(destination_);

  EXPECT_EQ(ExtractZipArchive(archive_, destination_.string()).code(),
            absl::StatusCode::kDataLoss);
  EXPECT_TRUE(Tree(destination_).empty());
}

}  // namespace
}  // namespace platform::zip
