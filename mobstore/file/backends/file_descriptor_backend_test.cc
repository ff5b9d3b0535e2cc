/*
 * Exercises descriptor URIs on real files, from parsing and ownership in ScopedFd up to the
 * streams, mappings and facts of FileDescriptorBackend. A small fixture opens a scratch file and
 * hands out its "fd:N" URI. Many tests end by probing that the fixture's descriptor is still open,
 * because the backend may close only its duplicates. Error texts are compared in full, which ties
 * each failure to the step that reports it.
 */
#include "mobstore/file/backends/file_descriptor_backend.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "mobstore/file/backends/scoped_fd.h"
#include "testing/fixtures/log_capture.h"
#include "testing/fixtures/read_file.h"
#include "testing/fixtures/scratch_dir.h"

namespace mobstore {
namespace backends {
namespace {

using search_common::ostrand_uri::Uri;
using ::testing::ElementsAre;
using tolva_testing::ScratchDir;

// F_GETFD only reads the descriptor's flags, so the probe changes neither the file nor its
// position; on a closed number it fails with -1.
bool DescriptorIsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

// A descriptor on a file of the scratch directory, closed with the object.
class OpenTestFile {
 public:
  OpenTestFile(const ScratchDir& dir, const std::string& bytes, int flags = O_RDONLY)
      : path_(dir.Write("fd_file", bytes)), fd_(open(path_.c_str(), flags)) {}
  ~OpenTestFile() { close(fd_); }
  int fd() const { return fd_; }
  Uri uri() const { return *Uri::Parse("fd:" + std::to_string(fd_)); }
  const std::string& path() const { return path_; }

 private:
  // Must stay declared before fd_: members are initialized in declaration order, and open() needs
  // the finished path.
  std::string path_;
  int fd_;
};

TEST(ScopedFdTest, ReadsTheDescriptorOfAnFdUri) {
  EXPECT_EQ(*ScopedFd::GetFd(*Uri::Parse("fd:7")), 7);
  EXPECT_EQ(*ScopedFd::GetFd(*Uri::Parse("fd:%207")), 7);  // whitespace, as SimpleAtoi takes it
  struct Case {
    std::string text, message;
  };
  // The first two fail on the scheme, which is matched case-sensitively. The rest have the scheme
  // but no usable number after it: 4294967296 is 2^32, too large for an int.
  const Case cases[] = {
      {"file:/7", "Expected fd URI"},
      {"FD:7", "Expected fd URI"},
      {"fd:x", "Bad fd URI"},
      {"fd:/7", "Bad fd URI"},
      {"fd:", "Bad fd URI"},
      {"fd:4294967296", "Bad fd URI"},
  };
  for (const Case& c : cases) {
    absl::StatusOr<int> fd = ScopedFd::GetFd(*Uri::Parse(c.text));
    EXPECT_EQ(fd.status().code(), absl::StatusCode::kInvalidArgument) << c.text;
    EXPECT_EQ(fd.status().message(), c.message) << c.text;
  }
}

TEST(ScopedFdTest, DuplicatesAndOwns) {
  ScratchDir dir;
  OpenTestFile file(dir, "abc");
  int copy_fd = -1;
  {
    absl::StatusOr<ScopedFd> copy = ScopedFd::DupFd(file.uri());
    ASSERT_TRUE(copy.ok());
    // Kept outside the block so that the number can be probed once its owner is gone.
    copy_fd = copy->Get();
    EXPECT_NE(copy_fd, file.fd());
    EXPECT_TRUE(DescriptorIsOpen(copy_fd));
    // Ownership moves along with the number, so `moved` closes the duplicate at the end of the
    // block.
    ScopedFd moved = *std::move(copy);
    EXPECT_EQ(moved.Get(), copy_fd);
  }
  EXPECT_FALSE(DescriptorIsOpen(copy_fd));
  EXPECT_TRUE(DescriptorIsOpen(file.fd()));

  // -1 parses as a number, so the refusal comes from dup with EBADF and not from the URI check.
  absl::StatusOr<ScopedFd> bad = ScopedFd::DupFd(*Uri::Parse("fd:-1"));
  EXPECT_EQ(bad.status().code(), absl::StatusCode::kFailedPrecondition);
  EXPECT_EQ(bad.status().message(), std::string("Failed to dup: ") + std::strerror(EBADF));
}

TEST(ScopedFdTest, LogsMisuseWithoutStopping) {
  LogCapture log;
  { ScopedFd invalid(-1); }
  // One bad descriptor logs twice: when it is taken, and when the destructor tries to close it.
  // Neither stops the process.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("ScopedFd ctor with invalid descriptor: -1",
                          "close failed: -1 " + std::to_string(EBADF)));

  log.Clear();
  ScratchDir dir;
  OpenTestFile file(dir, "abc");
  // The owner gets a duplicate, so the fixture's own descriptor is not involved in the release.
  const int fd = dup(file.fd());
  {
    ScopedFd owner(fd);
    EXPECT_EQ(owner.Release(), fd);
    // After a release, -2 stands in for the descriptor; asking again logs an error and returns it.
    EXPECT_EQ(owner.Release(), -2);
    EXPECT_EQ(owner.Get(), -2);
  }
  EXPECT_TRUE(DescriptorIsOpen(fd));  // released: nothing closed
  // Nobody owns the number after Release, so the test closes it.
  close(fd);
  // Two messages only: the destructor of a released owner logs nothing.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("repeated release()", "get after release()"));
}

TEST(FileDescriptorBackendTest, MapsTheFileAndLeavesTheDescriptorOpen) {
  ScratchDir dir;
  OpenTestFile file(dir, "xyz");
  FileDescriptorBackend backend;
  absl::StatusOr<std::unique_ptr<ReadOnlyMemoryRegion>> region =
      backend.OpenForReadOnlyMemoryMap(file.uri());
  ASSERT_TRUE(region.ok()) << region.status();
  EXPECT_EQ((*region)->length(), 3u);
  EXPECT_EQ(absl::string_view(static_cast<const char*>((*region)->data()), 3), "xyz");
  // The region reports no descriptor, since it was mapped from a borrowed one.
  EXPECT_EQ((*region)->fd(), std::nullopt);
  region->reset();
  EXPECT_TRUE(DescriptorIsOpen(file.fd()));

  absl::StatusOr<std::unique_ptr<ReadOnlyMemoryRegion>> closed =
      backend.OpenForReadOnlyMemoryMap(*Uri::Parse("fd:-1"));
  // Mapping makes no duplicate, so a bad number first fails in fstat, where the streams would fail
  // in dup.
  EXPECT_EQ(closed.status().message(), std::string("Failed to fstat: ") + std::strerror(EBADF));

  // A second directory, because the fixture uses one fixed file name and would overwrite the first
  // file.
  ScratchDir empty_dir;
  OpenTestFile empty(empty_dir, "");
  absl::StatusOr<std::unique_ptr<ReadOnlyMemoryRegion>> none =
      backend.OpenForReadOnlyMemoryMap(empty.uri());
  EXPECT_EQ(none.status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(none.status().message(), "The file is empty");
  EXPECT_TRUE(DescriptorIsOpen(empty.fd()));
}

TEST(FileDescriptorBackendTest, StreamsShareTheDescriptorsPosition) {
  ScratchDir dir;
  OpenTestFile file(dir, "0123456789");
  FileDescriptorBackend backend;
  // Moved on the original descriptor; the duplicate shares the position, so the stream starts at
  // byte 4.
  ASSERT_EQ(lseek(file.fd(), 4, SEEK_SET), 4);
  absl::StatusOr<std::unique_ptr<InputStream>> in = backend.OpenForRead(file.uri());
  ASSERT_TRUE(in.ok());
  char scratch[16];
  absl::string_view got;
  // Asked for 16 bytes with 6 left, Read delivers those 6 and reports the end of the file as
  // OUT_OF_RANGE.
  EXPECT_EQ((*in)->Read(16, &got, scratch).code(), absl::StatusCode::kOutOfRange);
  EXPECT_EQ(got, "456789");
  in->reset();
  EXPECT_TRUE(DescriptorIsOpen(file.fd()));

  absl::StatusOr<std::unique_ptr<RandomAccessFile>> random = backend.OpenForRandomRead(file.uri());
  ASSERT_TRUE(random.ok());
  EXPECT_EQ(*(*random)->size(), 10u);
  // Offsets here count from the start of the file, so the position left by the stream has no
  // effect: two bytes from offset 1 are "12".
  ASSERT_TRUE((*random)->Read(1, 2, &got, scratch).ok());
  EXPECT_EQ(got, "12");

  // A read-only descriptor cannot carry a write stream.
  absl::StatusOr<std::unique_ptr<OutputStream>> out = backend.OpenForWrite(file.uri());
  EXPECT_EQ(out.status().message(), std::string("Failed to fdopen: ") + std::strerror(EINVAL));
}

TEST(FileDescriptorBackendTest, WritesDoNotTruncate) {
  ScratchDir dir;
  OpenTestFile file(dir, "abcdef", O_RDWR);
  FileDescriptorBackend backend;
  absl::StatusOr<std::unique_ptr<OutputStream>> out = backend.OpenForWrite(file.uri());
  ASSERT_TRUE(out.ok());
  ASSERT_TRUE((*out)->Append("XY").ok());
  ASSERT_TRUE((*out)->Close().ok());
  // Writing began at position 0, so "XY" replaces "ab" and the other four bytes stay. The file is
  // read after Close, as stdio may buffer until then.
  EXPECT_EQ(ReadFileBytes(file.path()), "XYcdef");
  EXPECT_TRUE(DescriptorIsOpen(file.fd()));

  absl::StatusOr<std::unique_ptr<OutputStream>> tail = backend.OpenForAppend(file.uri());
  ASSERT_TRUE(tail.ok());
  ASSERT_TRUE((*tail)->Append("!").ok());
  ASSERT_TRUE((*tail)->Close().ok());
  // The first write left the shared position at 2, yet "!" lands at the end: that is the append
  // mode at work.
  EXPECT_EQ(ReadFileBytes(file.path()), "XYcdef!");
}

TEST(FileDescriptorBackendTest, StatsButHasNoDirectoryOperations) {
  ScratchDir dir;
  OpenTestFile file(dir, "12345");
  FileDescriptorBackend backend;
  absl::StatusOr<FileStatistics> stats = backend.Stat(file.uri());
  ASSERT_TRUE(stats.ok());
  EXPECT_EQ(stats->size, 5u);
  EXPECT_FALSE(stats->is_directory);
  EXPECT_EQ(*backend.GetFileSize(file.uri()), 5u);

  absl::StatusOr<int> copy = backend.OpenForReadOnlyFileDescriptor(file.uri());
  ASSERT_TRUE(copy.ok());
  EXPECT_NE(*copy, file.fd());
  // The duplicate belongs to the caller, so the test has to close it.
  close(*copy);

  EXPECT_EQ(backend.FileExists(file.uri()).message(), "FileExists unimplemented");
  // IsDirectory asks FileExists first, so that is the operation its error names.
  EXPECT_EQ(backend.IsDirectory(file.uri()).message(), "FileExists unimplemented");
  EXPECT_EQ(backend.GetChildren(file.uri()).status().message(), "GetChildren unimplemented");
  EXPECT_EQ(backend.DeleteFile(file.uri()).message(), "DeleteFile unimplemented");
  EXPECT_EQ(backend.CreateDirectory(file.uri()).message(), "CreateDir unimplemented");
  EXPECT_EQ(backend.DeleteDirectory(file.uri()).message(), "DeleteDir unimplemented");
  EXPECT_EQ(backend.RenameFile(file.uri(), file.uri()).message(), "RenameFile unimplemented");
  int64_t files = 0, dirs = 0;
  // Stops at the existence check, before anything is listed or deleted.
  EXPECT_EQ(backend.DeleteRecursively(file.uri(), &files, &dirs).message(),
            "FileExists unimplemented");
  EXPECT_TRUE(backend.RecursivelyCreateDirectory(file.uri()).ok());  // opaque: empty path
  // None of the refused operations touched the file behind the descriptor.
  EXPECT_EQ(ReadFileBytes(file.path()), "12345");
}

}  // namespace
}  // namespace backends
}  // namespace mobstore
