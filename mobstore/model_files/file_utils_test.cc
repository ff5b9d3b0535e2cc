/*
 * Exercises FileUtils against real files in scratch directories, through the shared instance that
 * production callers get. The tests pin exact error texts as well as codes, because those texts
 * are part of the interface, and cover both spellings of a file URI, plain paths and descriptors.
 * Two of them watch resources: mappings must not consume descriptors, and a descriptor lent by the
 * caller must stay open.
 */
#include "mobstore/model_files/file_utils.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "testing/fixtures/scratch_dir.h"

namespace translating {
namespace offline {
namespace mobstore {
namespace {

namespace fs = std::filesystem;
using tolva_testing::ScratchDir;

// Joins code and message, so that one comparison checks both and a mismatch prints both.
std::string StatusText(const absl::Status& status) {
  return absl::StatusCodeToString(status.code()) + ": " + std::string(status.message());
}

TEST(FileUtilsTest, ExistsTellsFilesFromDirectories) {
  ScratchDir dir;
  const std::string file = dir.Write("m/a.bin", "abc");
  FileUtils* utils = FileUtils::GetInstance();
  // The flag starts as the opposite of the expected answer, here and before the later calls that
  // check it, so a call that forgot to write it would fail the test.
  bool is_directory = true;
  EXPECT_TRUE(utils->Exists(file, &is_directory).ok());
  EXPECT_FALSE(is_directory);
  EXPECT_TRUE(utils->Exists(dir.Path("m"), &is_directory).ok());
  EXPECT_TRUE(is_directory);
  is_directory = false;
  EXPECT_TRUE(utils->Exists("file://" + dir.Path("m"), &is_directory).ok());
  EXPECT_TRUE(is_directory);
  EXPECT_TRUE(utils->Exists(file, nullptr).ok());
  EXPECT_TRUE(utils->Exists("file:" + file).ok());

  absl::Status missing = utils->Exists(dir.Path("none"), &is_directory);
  EXPECT_EQ(missing.code(), absl::StatusCode::kNotFound);
  // The error names the file as a URI even though a plain path was passed, because the path is
  // converted before the storage sees it.
  EXPECT_EQ(missing.message(), "file:" + dir.Path("none") + ": " + std::strerror(ENOENT));
}

TEST(FileUtilsTest, ExistsRefusesEmptyAndRelativeNames) {
  FileUtils* utils = FileUtils::GetInstance();
  bool is_directory = true;
  EXPECT_EQ(StatusText(utils->Exists("", &is_directory)), "NOT_FOUND: Empty path or uri");
  EXPECT_TRUE(is_directory);  // untouched
  // Only "fd:" and "file:/" (exact bytes) make a URI; the rest are paths.
  for (const char* relative : {"models/a.bin", "FILE:/x", "file:x", "mem:/x"}) {
    EXPECT_EQ(StatusText(utils->Exists(relative, &is_directory)),
              "INVALID_ARGUMENT: Absolute path required.")
        << relative;
  }
  // This starts with "file:/", so it reaches the URI parser and gets the parser's error rather
  // than the one for relative paths.
  EXPECT_EQ(StatusText(utils->Exists("file://host")),
            "INVALID_ARGUMENT: Invalid URI (missing absolute path)");
  EXPECT_EQ(StatusText(utils->Exists("fd:x")), "INVALID_ARGUMENT: Bad fd URI");
}

TEST(FileUtilsTest, PathFromUriStringTakesFileUrisAndAbsolutePaths) {
  struct Case {
    std::string text, result;
  };
  // `result` is either the path or the status text. The second case shows that "%20" is decoded
  // and the fragment dropped; the third, that a plain path keeps its doubled and trailing slashes.
  // With an empty text the message has two spaces in a row.
  const Case cases[] = {
      {"file:///a/b", "/a/b"},
      {"file:/a%20b/c#transform=x", "/a b/c"},
      {"/a//b/", "/a//b/"},
      {"fd:3", "INTERNAL: Could not convert fd:3 to posix path"},
      {"", "INTERNAL: Could not convert  to posix path"},
      {"a/b", "INTERNAL: Could not convert a/b to posix path"},
      {"file://h/x", "INVALID_ARGUMENT: Authority must be empty: h"},
  };
  for (const Case& c : cases) {
    absl::StatusOr<std::string> path = FileUtils::PathFromUriString(c.text);
    EXPECT_EQ(path.ok() ? *path : StatusText(path.status()), c.result) << c.text;
  }
}

TEST(FileUtilsTest, ReadsWholeFilesThroughAMapping) {
  ScratchDir dir;
  std::string bytes(70000, '\0');
  // 131 is odd, so the pattern 0, 131, 6, 137... passes through all 256 byte values before
  // repeating, zero bytes included. With 4 KiB pages, 70000 bytes fill 17 and leave 368 in the
  // last, so a length rounded to whole pages would be noticed.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 % 256);
  const std::string file = dir.Write("model.bin", bytes);
  FileUtils* utils = FileUtils::GetInstance();
  absl::StatusOr<std::vector<uint8_t>> read = utils->Read(file);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(std::string(read->begin(), read->end()), bytes);

  absl::StatusOr<std::unique_ptr<::mobstore::ReadOnlyMemoryRegion>> region =
      utils->ReadMemoryMap("file:" + file);
  ASSERT_TRUE(region.ok());
  EXPECT_EQ(std::string(static_cast<const char*>((*region)->data()), (*region)->length()), bytes);

  // An empty file exists but has nothing to map, so Read reports an error instead of returning an
  // empty vector.
  const std::string empty = dir.Write("empty", "");
  EXPECT_EQ(StatusText(utils->Read(empty).status()),
            "INVALID_ARGUMENT: file:" + empty + ": The file is empty");
  EXPECT_EQ(utils->Read(dir.Path("none")).status().code(), absl::StatusCode::kNotFound);

  // FileUtils registers no transforms, so a fragment naming one is refused rather than ignored,
  // which would hand back untransformed bytes.
  absl::Status transform = utils->ReadMemoryMap("file:/a/b#transform=x").status();
  EXPECT_EQ(StatusText(transform), "UNIMPLEMENTED: Transform x not implemented");
}

// Each mapped model costs address space, not a descriptor.
TEST(FileUtilsTest, MappedFilesHoldNoDescriptors) {
  ScratchDir dir;
  std::vector<std::string> files;
  for (int i = 0; i < 200; ++i) files.push_back(dir.Write("m" + std::to_string(i), "model"));
  FileUtils* utils = FileUtils::GetInstance();
  // Counted after GetInstance, so anything opened by creating the instance is already included.
  const int before = tolva_testing::OpenDescriptorCount();
  std::vector<std::unique_ptr<::mobstore::ReadOnlyMemoryRegion>> regions;
  for (const std::string& file : files) {
    absl::StatusOr<std::unique_ptr<::mobstore::ReadOnlyMemoryRegion>> region =
        utils->ReadMemoryMap(file);
    ASSERT_TRUE(region.ok());
    regions.push_back(*std::move(region));
  }
  // `regions` still holds all 200 mappings here; counting after their release would prove nothing.
  EXPECT_EQ(tolva_testing::OpenDescriptorCount(), before);
}

TEST(FileUtilsTest, ServesOpenDescriptorsThroughFdUris) {
  ScratchDir dir;
  const std::string file = dir.Write("three", "xyz");
  const int fd = open(file.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  const std::string uri = "fd:" + std::to_string(fd);
  FileUtils* utils = FileUtils::GetInstance();
  absl::StatusOr<std::unique_ptr<::mobstore::ReadOnlyMemoryRegion>> region =
      utils->ReadMemoryMap(uri);
  ASSERT_TRUE(region.ok()) << region.status();
  EXPECT_EQ((*region)->length(), 3u);
  // Destroys the region inside the StatusOr. The fcntl call then shows that this did not close the
  // descriptor, which still belongs to the test.
  region->reset();
  EXPECT_NE(fcntl(fd, F_GETFD), -1);  // still open
  bool is_directory = true;
  EXPECT_TRUE(utils->Exists(uri, &is_directory).ok());
  EXPECT_FALSE(is_directory);
  // Reading again through the same URI returns the whole file: the earlier mapping neither used up
  // the descriptor nor moved its starting point.
  absl::StatusOr<std::vector<uint8_t>> bytes = utils->Read(uri);
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "xyz");
  close(fd);
}

TEST(FileUtilsTest, OneInstanceForAllThreads) {
  // Sized in advance, so each thread writes its own element and the vector never reallocates under
  // them.
  std::vector<FileUtils*> seen(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    // `i` is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&seen, i] { seen[i] = FileUtils::GetInstance(); });
  }
  // Joining first makes the threads' writes visible to the comparison below.
  for (std::thread& thread : threads) thread.join();
  for (FileUtils* utils : seen) EXPECT_EQ(utils, FileUtils::GetInstance());
}

}  // namespace
}  // namespace mobstore
}  // namespace offline
}  // namespace translating
