/*
 * Writes small zip archives, unpacks them with ExtractZipArchive, and checks the status and what
 * is then on disk. The fixture gives each test its own scratch directory, an archive path, and a
 * destination that does not exist until the test or the extraction makes it. That choice decides
 * what a refusal must leave: a destination the extraction created has to be gone, one that was
 * there before has to hold just its former files. Bounds are tried both at their limit and one
 * step past it, so an off-by-one in either direction fails a test.
 */
#include "file/zip/zip_extractor.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/deep_tree.h"
#include "testing/fixtures/read_file.h"
#include "testing/packages/zip_writer.h"

namespace file::zip {
namespace {

namespace fs = std::filesystem;
using tolva_testing::WriteZipFile;
using tolva_testing::ZipEntry;

// Creates missing parents, so writing one file into the destination also makes the destination
// exist. An existing file is truncated, which lets a test put an altered archive back under the
// same path.
void WriteFile(const fs::path& path, const std::string& data) {
  fs::create_directories(path.parent_path());
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the caller reads it.
  std::ofstream(path, std::ios::binary) << data;
}

// Drops the entry names and keeps the status, for tests that judge an extraction by its outcome
// and the tree it leaves.
absl::Status Extract(const std::string& archive, const std::string& destination,
                     const ExtractOptions& options = {}) {
  return ExtractZipArchive(archive, destination, options).status();
}

// Every path below `root`, relative to it, sorted.
std::vector<std::string> Tree(const fs::path& root) {
  std::vector<std::string> paths;
  // The iterator does not skip names that start with a dot, so a hidden staging directory left
  // behind would show up in the result. It lists symbolic links to directories without descending
  // into them, and it throws when `root` does not exist, so callers need an existing directory.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    paths.push_back(fs::relative(entry.path(), root).string());
  }
  // Directory order is unspecified; sorting lets callers compare with ElementsAre.
  std::sort(paths.begin(), paths.end());
  return paths;
}

class ZipExtractorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // directories.
    root_ = fs::path(::testing::TempDir()) /
            ("zip_extractor_" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a run that died before TearDown may have left a directory of this
    // name.
    fs::remove_all(root_);
    fs::create_directories(root_);
    archive_ = (root_ / "archive.zip").string();
    // Two levels below `root_` and not created here: an entry "../x" that escaped would land in
    // "out/x", still inside the scratch directory, where a test can look for it.
    destination_ = root_ / "out" / "de_en";
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
  std::string archive_;
  fs::path destination_;
};

TEST_F(ZipExtractorTest, UnpacksFilesAndDirectoriesCreatingTheDestination) {
  std::string big(300000, '\0');
  // 7919 leaves 138 modulo the prime 251, so the bytes repeat after 251 positions. That period
  // does not divide a power-of-two buffer size, so a block that was lost, repeated or swapped
  // would change the comparison below.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7919 % 251);
  ASSERT_TRUE(WriteZipFile(archive_, {{"a.txt", "alpha"},
                                         {"empty/", ""},
                                         {"./sub//b.bin", big},
                                         {"sub/deeper/c", ""},
                                         {"a..b.bin", "dots in a name"}})
                  .ok());

  absl::StatusOr<std::vector<std::string>> names =
      ExtractZipArchive(archive_, destination_.string());

  ASSERT_TRUE(names.ok()) << names.status();
  // The names come back as the archive spells them, "./sub//b.bin" included, while the tree below
  // has the cleaned path "sub/b.bin".
  EXPECT_THAT(*names, ::testing::ElementsAre("a.txt", "empty/", "./sub//b.bin", "sub/deeper/c",
                                             "a..b.bin"));
  // "sub" and "sub/deeper" have no entries of their own; the files below them imply them.
  // "a..b.bin" has dots inside a component, which is not a ".." component, so it must pass.
  EXPECT_THAT(Tree(destination_),
              ::testing::ElementsAre("a..b.bin", "a.txt", "empty", "sub", "sub/b.bin",
                                     "sub/deeper", "sub/deeper/c"));
  EXPECT_EQ(ReadFileBytes(destination_ / "a..b.bin"), "dots in a name");
  EXPECT_EQ(ReadFileBytes(destination_ / "a.txt"), "alpha");
  EXPECT_EQ(ReadFileBytes(destination_ / "sub/b.bin"), big);
}

TEST_F(ZipExtractorTest, OverwritesExistingFilesAndKeepsOthers) {
  // The old text is longer than "new", so overwriting in place without truncating would leave its
  // tail and fail the comparison.
  WriteFile(destination_ / "a.txt", "old text that is longer");
  WriteFile(destination_ / "sub/keep", "kept");
  ASSERT_TRUE(WriteZipFile(archive_, {{"a.txt", "new"}, {"sub/b", "b"}}).ok());

  ASSERT_TRUE(Extract(archive_, destination_.string()).ok());

  EXPECT_EQ(ReadFileBytes(destination_ / "a.txt"), "new");
  EXPECT_EQ(ReadFileBytes(destination_ / "sub/keep"), "kept");
  EXPECT_THAT(Tree(destination_), ::testing::ElementsAre("a.txt", "sub", "sub/b", "sub/keep"));
}

TEST_F(ZipExtractorTest, RefusesUnsafeArchivesAndLeavesNothingBehind) {
  struct Case {
    const char* label;
    std::vector<ZipEntry> entries;
  };
  // Each case puts an acceptable entry before the bad one, so an extraction that moved entries
  // into place as it went would leave "good.txt" behind.
  const std::vector<Case> cases = {
      {"parent component", {{"good.txt", "g"}, {"../x", "escaped"}}},
      {"nested parent component", {{"good.txt", "g"}, {"sub/../../x", "escaped"}}},
      {"absolute path", {{"good.txt", "g"}, {(root_ / "x").string(), "escaped"}}},
      {"symbolic link entry", {{"good.txt", "g"}, {"link", "/etc", S_IFLNK | 0777}}},
      {"storage scheme", {{"good.txt", "g"}, {"fd:3", "x"}}},
      {"nothing but the directory", {{"good.txt", "g"}, {"./", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(root_ / "out");
    // Starts each case with an existing destination, which a refusal must keep along with its
    // file.
    WriteFile(destination_ / "existing", "e");
    ASSERT_TRUE(WriteZipFile(archive_, c.entries).ok());

    absl::Status status = Extract(archive_, destination_.string());

    EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument) << status;
    // The absolute name would land here; both names with a parent component would land in "out/x",
    // checked next.
    EXPECT_FALSE(fs::exists(root_ / "x"));
    EXPECT_FALSE(fs::exists(root_ / "out" / "x"));
    EXPECT_THAT(Tree(destination_), ::testing::ElementsAre("existing"));
  }
}

TEST_F(ZipExtractorTest, TreesTooDeepNamesTooLongAndTooManyEntriesAreRefusedBeforeWriting) {
  std::string deep;
  for (int i = 0; i < 2100; ++i) deep += "d/";
  // About 8.5 KB that would make a tree 2,100 directories deep.
  ASSERT_TRUE(WriteZipFile(archive_, {{"good.txt", "g"}, {deep + "f", "x"}}).ok());
  // The name has 2,100 times two bytes plus one, 4,201 in all, and a zip file stores it twice, in
  // the local header and in the central directory. It passes both default bounds, 32 components
  // and 1,024 bytes; the cases below try each bound alone.
  ASSERT_LT(fs::file_size(archive_), 9000u);
  absl::Status status = Extract(archive_, destination_.string());
  EXPECT_EQ(status.code(), absl::StatusCode::kResourceExhausted) << status;
  EXPECT_FALSE(fs::exists(destination_));

  // Makes `depth` components, the last a file: nested(32) is 31 directories and "f", exactly the
  // default depth bound.
  auto nested = [](int depth) {
    std::string name;
    for (int i = 1; i < depth; ++i) name += "d/";
    return name + "f";
  };
  // Four components of 250 bytes and a last one: 1,024 bytes in all.
  std::string long_name;
  // Components of 250 bytes stay under the 255 that common file systems allow, so the bound on the
  // whole name decides: 4 * 251 + 20 = 1,024.
  for (int i = 0; i < 4; ++i) long_name += std::string(250, 'a') + "/";
  long_name += std::string(20, 'b');
  ASSERT_EQ(long_name.size(), 1024u);
  struct Case {
    std::vector<ZipEntry> entries;
    ExtractOptions options;
    bool refused;
  };
  // In the cases with three allowed entries, "b/" is both an entry and the parent of "b/c" but
  // counts once: "a", "b" and "b/c" make three, and "d" is the fourth.
  const std::vector<Case> cases = {
      {{{nested(32), "x"}}, {}, false},
      {{{nested(33), "x"}}, {}, true},
      {{{long_name, "x"}}, {}, false},
      {{{long_name + "b", "x"}}, {}, true},
      {{{"a", "1"}, {"b/", ""}, {"b/c", "3"}}, {.max_entries = 3}, false},
      {{{"a", "1"}, {"b/", ""}, {"b/c", "3"}, {"d", "4"}}, {.max_entries = 3}, true},
  };
  for (const Case& c : cases) {
    // The last entry is the one that reaches or passes the bound; its name is cut to keep the
    // trace short.
    SCOPED_TRACE(c.entries.back().name.substr(0, 80));
    // An accepted case leaves its destination behind, which would break the check for absence in a
    // refused case after it.
    fs::remove_all(root_ / "out");
    ASSERT_TRUE(WriteZipFile(archive_, c.entries).ok());
    status = Extract(archive_, destination_.string(), c.options);
    if (c.refused) {
      EXPECT_EQ(status.code(), absl::StatusCode::kResourceExhausted) << status;
      EXPECT_FALSE(fs::exists(destination_));
    } else {
      EXPECT_TRUE(status.ok()) << status;
      EXPECT_TRUE(fs::is_regular_file(destination_ / c.entries.back().name));
    }
  }
}

TEST_F(ZipExtractorTest, AnEntryReplacesATreeInItsWayHoweverDeep) {
  fs::create_directories(destination_);
  ASSERT_TRUE(tolva_testing::MakeDeepTree((destination_ / "model").string(), 2100));
  ASSERT_TRUE(WriteZipFile(archive_, {{"model", "a file now"}}).ok());
  {
    // Removing the old tree with one directory held open per level would need about 2,100
    // descriptors. The block ends the limit's lifetime before the result is read back.
    tolva_testing::DescriptorLimit limit(32);
    absl::Status status = Extract(archive_, destination_.string());
    EXPECT_TRUE(status.ok()) << status;
  }
  EXPECT_EQ(ReadFileBytes(destination_ / "model"), "a file now");
}

TEST_F(ZipExtractorTest, RefusedArchiveRemovesTheDestinationItCreated) {
  ASSERT_TRUE(WriteZipFile(archive_, {{"good.txt", "g"}, {"../x", "escaped"}}).ok());

  EXPECT_FALSE(Extract(archive_, destination_.string()).ok());
  EXPECT_FALSE(fs::exists(destination_));
}

TEST_F(ZipExtractorTest, NeverWritesThroughSymbolicLinksInTheDestination) {
  const fs::path outside = root_ / "outside";
  WriteFile(outside / "target.txt", "outside file");
  fs::create_directories(destination_);
  // If the extraction followed this link, the entry "dir/target.txt" would overwrite the file in
  // `outside`.
  fs::create_symlink(outside, destination_ / "dir");                  // link to a directory
  fs::create_symlink(outside / "target.txt", destination_ / "file");  // link to a file
  ASSERT_TRUE(
      WriteZipFile(archive_, {{"dir/target.txt", "from archive"}, {"file", "replaced"}}).ok());

  ASSERT_TRUE(Extract(archive_, destination_.string()).ok());

  EXPECT_EQ(ReadFileBytes(outside / "target.txt"), "outside file");
  EXPECT_THAT(Tree(outside), ::testing::ElementsAre("target.txt"));
  // is_symlink looks at the path itself without following it, so this shows that the link was
  // replaced, by a real directory in this case.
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
  // With the archive under 409,600 bytes, the bound stays under 8.2 million, far below the 300 MB
  // the entries declare.
  const ExtractOptions twenty_times{.max_total_bytes = 20 * archive_size};

  absl::Status status = Extract(archive_, destination_.string(), twenty_times);
  EXPECT_EQ(status.code(), absl::StatusCode::kResourceExhausted) << status;
  EXPECT_FALSE(fs::exists(destination_));

  // The same refusal again, now with a destination that was there before.
  WriteFile(destination_ / "existing", "e");
  EXPECT_EQ(Extract(archive_, destination_.string(), twenty_times).code(),
            absl::StatusCode::kResourceExhausted);
  EXPECT_THAT(Tree(destination_), ::testing::ElementsAre("existing"));

  // The bound counts every entry, each file a block on top of its bytes,
  // and an archive at the bound passes.
  ASSERT_TRUE(WriteZipFile(archive_, {{"a", std::string(60, 'a')}, {"b", std::string(40, 'b')}}).ok());
  // 60 + 40 bytes of data and one 4,096-byte block for each of the two files: 8,292 passes and
  // 8,291 does not. The file already in the destination does not count.
  const int64_t at_bound = 100 + 2 * 4096;
  EXPECT_EQ(Extract(archive_, destination_.string(), {.max_total_bytes = at_bound - 1}).code(),
            absl::StatusCode::kResourceExhausted);
  EXPECT_THAT(Tree(destination_), ::testing::ElementsAre("existing"));
  EXPECT_TRUE(Extract(archive_, destination_.string(), {.max_total_bytes = at_bound}).ok());
  EXPECT_THAT(Tree(destination_), ::testing::ElementsAre("a", "b", "existing"));
}

// Directories and empty files cost no bytes of their own, yet each takes a
// block and an inode: every one an archive makes counts against both bounds,
// the parents a file entry implies included, each directory once.
TEST_F(ZipExtractorTest, EveryFileAndDirectoryMadeCountsAgainstTheBounds) {
  struct Case {
    const char* label;
    std::vector<ZipEntry> entries;
    int64_t items;  // files and directories made
  };
  // Shared parents, for example: "a", "a/b", "a/b/f", "a/b/g" and "a/h" are five items, whichever
  // entry names a directory first. In the case of two spellings, both lead to "a/b", so the items
  // are "a", "a/b" and "a/b/f".
  const std::vector<Case> cases = {
      {"one file", {{"f", ""}}, 1},
      {"implied parents", {{"a/b/c/f", ""}}, 4},
      {"directory entries", {{"a/", ""}, {"a/b/", ""}, {"c/d/e/", ""}}, 5},
      {"shared parents count once", {{"a/b/f", ""}, {"a/b/g", ""}, {"a/", ""}, {"a/h/", ""}}, 5},
      {"spellings of one directory", {{"a//b/./", ""}, {"./a/b/f", ""}}, 3},
      {"same name below other parents", {{"a/x/f", ""}, {"b/x/f", ""}}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(WriteZipFile(archive_, c.entries).ok());
    for (const int64_t delta : {int64_t{-1}, int64_t{0}}) {
      fs::remove_all(root_ / "out");
      // The entries are all empty, so blocks are the whole cost: four items need 16,384 bytes, and
      // 16,383 must be refused.
      const int64_t bytes = c.items * 4096 + delta;
      // For the single file the lowered count is 0, which has to refuse the archive and not mean
      // "no bound".
      const int items = static_cast<int>(c.items + delta);
      // Each set of options tightens one bound and leaves the other at its default, so a refusal
      // can be traced to one of them.
      for (const ExtractOptions& options :
           {ExtractOptions{.max_total_bytes = bytes}, ExtractOptions{.max_entries = items}}) {
        const absl::Status status = Extract(archive_, destination_.string(), options);
        if (delta < 0) {
          EXPECT_EQ(status.code(), absl::StatusCode::kResourceExhausted) << status;
          EXPECT_FALSE(fs::exists(destination_));
        } else {
          EXPECT_TRUE(status.ok()) << status;
          // Checks the expected count itself against the tree really made.
          EXPECT_EQ(static_cast<int64_t>(Tree(destination_).size()), c.items);
          fs::remove_all(root_ / "out");
        }
      }
    }
  }
}

// A small package of entries that each make new directories would take far
// more space and inodes than its bytes: refused before anything is made.
TEST_F(ZipExtractorTest, APackageOfNewDirectoriesIsRefusedAndLeavesNothing) {
  std::vector<ZipEntry> entries;
  for (int i = 0; i < 2000; ++i) {
    // Eight directories per entry and none shared, so 2,000 entries make 16,000. That is below the
    // default bound of 65,536 items, which leaves the refusal to the byte bound.
    entries.push_back({"d" + std::to_string(i) + "/a/b/c/d/e/f/g/", ""});
  }
  ASSERT_TRUE(WriteZipFile(archive_, entries).ok());
  const int64_t archive_size = static_cast<int64_t>(fs::file_size(archive_));
  ASSERT_LT(archive_size, 300 << 10);
  WriteFile(destination_ / "existing", "e");

  // The archive is under 307,200 bytes, so the bound is under 30,720,000, while the directories
  // alone count 16,000 * 4,096 = 65,536,000.
  const absl::Status status =
      Extract(archive_, destination_.string(), {.max_total_bytes = 100 * archive_size});

  EXPECT_EQ(status.code(), absl::StatusCode::kResourceExhausted) << status;
  EXPECT_THAT(status.message(),
              ::testing::HasSubstr(absl::StrCat("would unpack to ", 16000 * 4096, " bytes")));
  EXPECT_THAT(status.message(), ::testing::HasSubstr("for each file and directory it makes"));
  EXPECT_THAT(Tree(destination_), ::testing::ElementsAre("existing"));
}

TEST_F(ZipExtractorTest, MessagesNameFilesWithoutTheirDirectories) {
  absl::Status missing = Extract((root_ / "missing.zip").string(), destination_.string());
  EXPECT_THAT(missing.message(), ::testing::HasSubstr("\"missing.zip\""));
  // A file where the destination's parent should be.
  WriteFile(root_ / "blocked", "file");
  ASSERT_TRUE(WriteZipFile(archive_, {{"a", "a"}}).ok());
  // "blocked" is a regular file, so no directory can be created below it and the extraction fails
  // on the destination, not on the archive.
  absl::Status blocked = Extract(archive_, (root_ / "blocked" / "de_en").string());
  EXPECT_FALSE(blocked.ok());
  EXPECT_THAT(blocked.message(), ::testing::HasSubstr("\"de_en\""));
  for (const absl::Status& status : {missing, blocked}) {
    EXPECT_THAT(status.message(), ::testing::Not(::testing::HasSubstr(root_.string())));
  }
}

TEST_F(ZipExtractorTest, CorruptOrMissingArchivesFail) {
  EXPECT_EQ(Extract((root_ / "missing.zip").string(), destination_.string()).code(),
            absl::StatusCode::kNotFound);

  // A file that exists but is no zip archive gives the same code as a missing one.
  WriteFile(archive_, "not a zip archive at all");
  EXPECT_EQ(Extract(archive_, destination_.string()).code(),
            absl::StatusCode::kNotFound);

  // Flip a byte of the deflated data: the CRC check at the end of the entry
  // catches it, and the partly written file does not stay.
  std::string data(5000, 'a');
  uint32_t x = 1;
  // The multiplication wraps modulo 2^32, giving the same letters on every run; the first is 'w',
  // as 1,103,527,590 % 26 is 22. A plain run of 'a' would deflate to so few bytes that the offset
  // changed below could lie past the data.
  for (char& c : data) c = static_cast<char>('a' + (x = x * 1103515245 + 12345) % 26);
  ASSERT_TRUE(WriteZipFile(archive_, {{"data.bin", data}}).ok());
  std::string bytes = ReadFileBytes(archive_);
  // A zip local header has 30 fixed bytes followed by the name, so this is 38 and the byte changed
  // is at offset 78. XOR with a nonzero value is sure to change it.
  const size_t header = 30 + std::string("data.bin").size();
  bytes[header + 40] ^= 0x55;
  WriteFile(archive_, bytes);
  // Tree needs an existing directory to walk, and the refusal must leave this one in place, empty.
  fs::create_directories(destination_);

  EXPECT_EQ(Extract(archive_, destination_.string()).code(),
            absl::StatusCode::kDataLoss);
  EXPECT_TRUE(Tree(destination_).empty());
}

}  // namespace
}  // namespace file::zip
