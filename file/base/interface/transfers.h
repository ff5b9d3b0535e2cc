// Moving bytes between an open File and something other than a plain
// string: another open file (copying under a bandwidth limit), fill bytes,
// an IOBuffer, and byte sources and sinks.
//
//   RETURN_IF_ERROR(file::ExtendToSize(file, "\xff", 1 << 20, file::Defaults()));
//   RETURN_IF_ERROR(file::CopyBytesToEnd(from, to, /*limit=*/nullptr, file::Defaults()));
//   std::unique_ptr<file::FileByteSource> source(file::NewFileByteSource(file));
//
// Files are never owned here. The IOBuffer forms answer a bool and log why
// they failed.
#ifndef TOLVA_FILE_BASE_INTERFACE_TRANSFERS_H_
#define TOLVA_FILE_BASE_INTERFACE_TRANSFERS_H_

#include <cstdint>

#include "absl/flags/declare.h"
#include "absl/status/status.h"
#include "absl/strings/cord.h"
#include "absl/strings/string_view.h"
#include "file/base/interface/file.h"
#include "file/base/options/file_options.pb.h"
#include "strings/bytes/byte_sink.h"
#include "strings/bytes/byte_source.h"
#include "strings/bytes/cord_reader.h"

ABSL_DECLARE_FLAG(int32_t, mbs_to_copy_at_a_time);
ABSL_DECLARE_FLAG(int32_t, mbs_to_flush_at_a_time);

class BandwidthLimit;
class IOBuffer;

namespace file {

// false, logged, for a file of 2^31 bytes or more.
bool ReadFileToIOBuffer(File* file, IOBuffer* buffer);
bool ReadFileToIOBuffer(absl::string_view name, IOBuffer* buffer);
bool ReadFileToIOBufferOrDie(absl::string_view name, IOBuffer* buffer);
// Consumes the buffer's unread bytes into the file.
bool WriteIOBufferToFile(IOBuffer* buffer, File* file);
bool WriteIOBufferToFile(IOBuffer* buffer, absl::string_view name);
bool WriteIOBufferToFileOrDie(IOBuffer* buffer, absl::string_view name);
bool AppendIOBufferToFile(IOBuffer* buffer, absl::string_view name);
bool AppendIOBufferToFileOrDie(IOBuffer* buffer, absl::string_view name);

// Grows the file to `size` with `fill` repeated (bytes of value 0 when
// empty), cut to end exactly there; a file that long already is left alone.
absl::Status ExtendToSize(absl::string_view name, absl::string_view fill, int64_t size,
                          const Options& options);
absl::Status ExtendToSize(File* file, absl::string_view fill, int64_t size,
                          const Options& options);

// Copies from `from`'s position, in chunks of options.copy() or of the
// process settings. Chunks written before a failure stay written. `limit`
// may be null.
absl::Status CopyBytes(File* from, File* to, int64_t nbytes, BandwidthLimit* limit,
                       const Options& options);
absl::Status CopyBytesToEnd(File* from, File* to, BandwidthLimit* limit, const Options& options);

// `target` with `source`'s user token when it has one.
Options AddUserTokenTo(const Options& source, Options target);

// Reads an open file in pieces of `buffer_size` bytes.
class FileByteSource : public TOLVAx_strings::ByteSource {
 public:
  // `status` (may be null) receives the status of every read.
  FileByteSource(File* file, int buffer_size, absl::Status* status, const Options& options);

  size_t Available() const override;
  absl::string_view Peek() override;
  void Skip(size_t n) override;

 private:
  void GetNextBuffer();

  File* const file_;
  absl::Status* const status_;
  const Options options_;
  absl::Cord buffer_;
  TOLVAx_CordReader reader_;
  int64_t remaining_ = 0;
  const int buffer_size_;
};

// Writes an open file; the first failure is kept in `status` (may be null).
class FileByteSink : public TOLVAx_strings::ByteSink {
 public:
  FileByteSink(File* file, absl::Status* status, const Options& options);

  void Append(const char* data, size_t n) override;
  using TOLVAx_strings::ByteSink::Append;
  void Flush() override;

 private:
  void Keep(const absl::Status& status, absl::string_view what);

  File* const file_;
  absl::Status* const status_;
  const Options options_;
};

// Owned by the caller; the short forms read 512 KiB at a time with the
// defaults and no status.
FileByteSource* NewFileByteSource(File* file);
FileByteSource* NewFileByteSource(File* file, int buffer_size);
FileByteSource* NewFileByteSource(File* file, int buffer_size, absl::Status* status,
                                  const Options& options);
FileByteSink* NewFileByteSink(File* file);
FileByteSink* NewFileByteSink(File* file, absl::Status* status, const Options& options);

}  // namespace file

#endif  // TOLVA_FILE_BASE_INTERFACE_TRANSFERS_H_
