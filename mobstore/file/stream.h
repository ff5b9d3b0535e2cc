// The kinds of opened file that storage backends hand out: sequential input,
// positioned input, output, and a read-only memory region of a whole file.
// Each is owned by its caller (std::unique_ptr) and releases the file when
// destroyed; one thread uses an object at a time.
//
//   char scratch[4096];
//   absl::string_view got;
//   absl::Status s = stream->Read(sizeof(scratch), &got, scratch);
//   // OK: all bytes came; OUT_OF_RANGE: the end came first (got holds the
//   // tail); anything else: a failure (got holds what came before it).
#ifndef TOLVA_MOBSTORE_FILE_STREAM_H_
#define TOLVA_MOBSTORE_FILE_STREAM_H_

#include <cstdint>
#include <optional>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"

namespace mobstore {

class InputStream {
 public:
  virtual ~InputStream() = default;
  // Reads up to `n` bytes into `scratch` (room for `n`); `*result` views the
  // bytes obtained, starting at `scratch`.
  virtual absl::Status Read(uint64_t n, absl::string_view* result, char* scratch) = 0;
  // Moves the read position back by `n` bytes.
  virtual absl::Status Backup(uint64_t n) = 0;
};

class RandomAccessFile {
 public:
  virtual ~RandomAccessFile() = default;
  // As InputStream::Read, from `offset`; moves no shared position.
  virtual absl::Status Read(uint64_t offset, uint64_t n, absl::string_view* result,
                            char* scratch) const = 0;
  virtual absl::StatusOr<uint64_t> size() const = 0;
};

class OutputStream {
 public:
  virtual ~OutputStream() = default;
  // Writes all of `data` or fails.
  virtual absl::Status Append(absl::string_view data) = 0;
  // Flushes and releases the file; nothing is accepted afterwards.
  virtual absl::Status Close() = 0;
  // Hands buffered bytes to the system.
  virtual absl::Status Flush() = 0;
  // Flush(), then forces the bytes to stable storage.
  virtual absl::Status Sync() = 0;
};

// The bytes stay valid and unchanged until the region is destroyed.
class ReadOnlyMemoryRegion {
 public:
  virtual ~ReadOnlyMemoryRegion() = default;
  virtual const void* data() const = 0;
  virtual uint64_t length() const = 0;
  // The descriptor behind the mapping, when the region keeps one.
  virtual std::optional<int> fd() const = 0;
};

}  // namespace mobstore

#endif  // TOLVA_MOBSTORE_FILE_STREAM_H_
