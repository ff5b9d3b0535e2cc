// The streams and memory region of the POSIX backend, and IOError, which
// turns a failed system call's errno into a status.
//
//   if (fsync(fd) != 0) return IOError(uri.ToString(), errno);
//   // e.g. NOT_FOUND "file:/a: No such file or directory"
//
// The streams keep the file's URI for their messages. The descriptor backend
// hands out the same classes over descriptors it duplicated.
#ifndef TOLVA_MOBSTORE_FILE_BACKENDS_POSIX_FILE_H_
#define TOLVA_MOBSTORE_FILE_BACKENDS_POSIX_FILE_H_

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <optional>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "mobstore/file/backend.h"
#include "mobstore/file/stream.h"
#include "search/common/ostrand_uri/uri.h"

namespace mobstore {
namespace backends {

// `message`, ": " and the system's text for `errno_value`, with the canonical
// code of the error number; OK for 0.
absl::Status IOError(absl::string_view message, int errno_value);

// A file of no bytes cannot be mapped (the system would answer EINVAL):
// INVALID_ARGUMENT "The file is empty", after `name` and ": " when a name
// is given.
absl::Status EmptyFileError(absl::string_view name);

// Size, whole-second modification time and directory flag of a stat record.
FileStatistics FileStatisticsFromStat(const struct stat& st);

// Reads through a stdio stream, which it owns.
class PosixInputStream : public InputStream {
 public:
  PosixInputStream(const search_common::ostrand_uri::Uri& uri, FILE* file);
  ~PosixInputStream() override;

  // OUT_OF_RANGE "Read fewer bytes than requested" at the end of the file;
  // a read error of the stream is IOError(URI text, errno), so it is never
  // taken for the end.
  absl::Status Read(uint64_t n, absl::string_view* result, char* scratch) override;
  // INVALID_ARGUMENT (and back at the start) when fewer than `n` bytes were
  // read so far.
  absl::Status Backup(uint64_t n) override;

 private:
  search_common::ostrand_uri::Uri uri_;
  FILE* file_;
};

// Positioned reads on a descriptor, which it owns; the size is taken at open.
class PosixRandomAccessFile : public RandomAccessFile {
 public:
  PosixRandomAccessFile(const search_common::ostrand_uri::Uri& uri, int fd, uint64_t size);
  ~PosixRandomAccessFile() override;

  absl::Status Read(uint64_t offset, uint64_t n, absl::string_view* result,
                    char* scratch) const override;
  absl::StatusOr<uint64_t> size() const override { return size_; }

 private:
  search_common::ostrand_uri::Uri uri_;
  int fd_;
  uint64_t size_;
};

// Writes through a stdio stream, which it owns; the destructor closes a
// stream still open and drops the result.
class PosixOutputStream : public OutputStream {
 public:
  PosixOutputStream(const search_common::ostrand_uri::Uri& uri, FILE* file);
  ~PosixOutputStream() override;

  absl::Status Append(absl::string_view data) override;
  // A failed flush leaves the stream open; fclose releases it either way.
  absl::Status Close() override;
  absl::Status Flush() override;
  absl::Status Sync() override;

 private:
  absl::Status ClosedError() const;

  search_common::ostrand_uri::Uri uri_;
  FILE* file_;
};

// A whole-file mapping; the destructor closes the descriptor, if any, and
// unmaps.
class PosixReadOnlyMemoryRegion : public ReadOnlyMemoryRegion {
 public:
  PosixReadOnlyMemoryRegion(const void* address, uint64_t length, std::optional<int> fd);
  ~PosixReadOnlyMemoryRegion() override;

  const void* data() const override { return address_; }
  uint64_t length() const override { return length_; }
  std::optional<int> fd() const override { return fd_; }

 private:
  const void* address_;
  uint64_t length_;
  std::optional<int> fd_;
};

}  // namespace backends
}  // namespace mobstore

#endif  // TOLVA_MOBSTORE_FILE_BACKENDS_POSIX_FILE_H_
