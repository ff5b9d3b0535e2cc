// Files whose contents live in memory, made without registering a name:
// read-only files over borrowed bytes, a memory block, a Cord or a
// DataBuffer, and writable files over a caller's string or character buffer.
// Each function returns a new File owned by the caller; Close() deletes it.
//
//   File* f = StringFile("rules.txt", contents, ALLOW_MMAP);
//   absl::Cord line;
//   absl::Status s = f->PRead(5, &line, 10, file::Defaults());  // OUT_OF_RANGE
//   f->Close(file::Defaults()).IgnoreError();                   // past the end
//
// Operations by name (file::Stat and the like) do not find these files.
#ifndef TOLVA_FILE_MEMFILE_MEMORY_FILE_H_
#define TOLVA_FILE_MEMFILE_MEMORY_FILE_H_

#include <cstdint>
#include <string>

#include "absl/base/thread_annotations.h"
#include "absl/status/status.h"
#include "absl/strings/cord.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "file/base/interface/file.h"
#include "file/base/options/file_stat.h"
#include "file/base/options/options.h"
#include "file/base/options/stat.pb.h"
#include "iobuffer/databuffer.h"
#include "strings/bytes/cord_reader.h"
#include "strings/pieces/memblock.h"

// Whether a file over borrowed bytes hands out memory blocks pointing into
// them (1) or copies (0).
enum AllowMMap : int { DISALLOW_MMAP = 0, ALLOW_MMAP = 1 };
// Whether the file frees the block, string or buffer it is given.
enum Ownership : int { DO_NOT_TAKE_OWNERSHIP = 0, TAKE_OWNERSHIP = 1 };

// The base of every read-only file: every change is refused UNIMPLEMENTED,
// and a written count is set to -1.
class ReadOnlyFile : public File {
 public:
  explicit ReadOnlyFile(absl::string_view name) : File(name) {}

  absl::Status Write(const absl::Cord& data, int64_t* written,
                     const file::Options& options) override;
  absl::Status Flush(const file::Options& options) override;
  absl::Status PWrite(int64_t position, const absl::Cord& data, int64_t* written,
                      const file::Options& options) override;
  absl::Status Truncate(int64_t length, const file::Options& options) override;
};

// Borrowed bytes, or the bytes of a memory block it may own. The position is
// locked, so one file may be read from several threads.
class MemFile : public ReadOnlyFile {
 public:
  MemFile(absl::string_view name, const char* data, int64_t size,
          const TOLVAx_strings::MemBlock* owned_block, AllowMMap allow_mmap);
  ~MemFile() override;

  absl::Status Close(const file::Options& options) override;
  absl::Status Read(absl::Cord* out, int64_t n, const file::Options& options) override;
  absl::Status Seek(int64_t position, const file::Options& options) override;
  absl::Status Tell(int64_t* position, const file::Options& options) override;
  bool eof() override;
  using File::PRead;
  absl::Status PRead(int64_t position, absl::Cord* out, int64_t n,
                     const file::Options& options) override;
  absl::Status Stat(tech::file::StatProto* out, const file::Options& options) override;
  absl::Status Stat(FileStat* out, const file::Options& options) override;
  TOLVAx_strings::MemBlock* GetMemBlock(int64_t position, int64_t size,
                                        int64_t mlock_bytes) override;
  // A block over the bytes themselves when mapping is allowed and the range
  // lies inside the file; otherwise null.
  TOLVAx_strings::MemBlock* TryMMap(int64_t position, int64_t size) override;
  bool Open() override { return false; }

  // The bytes the file reads, where they lie.
  const char* data() const { return data_; }
  int64_t size() const { return size_; }

 private:
  absl::Mutex mutex_;
  const char* const data_;
  const int64_t size_;
  int64_t position_ ABSL_GUARDED_BY(mutex_) = 0;
  const TOLVAx_strings::MemBlock* const owned_block_;
  const AllowMMap allow_mmap_;
};

// A shared copy of a Cord, read through a Cord reader whose count of
// consumed bytes is the position; going back restarts the reader.
class CordMemFile : public ReadOnlyFile {
 public:
  CordMemFile(absl::string_view name, const absl::Cord& contents);

  absl::Status Close(const file::Options& options) override;
  absl::Status Read(absl::Cord* out, int64_t n, const file::Options& options) override;
  absl::Status Seek(int64_t position, const file::Options& options) override;
  absl::Status Tell(int64_t* position, const file::Options& options) override;
  bool eof() override;
  absl::Status PRead(int64_t position, absl::Cord* out, int64_t n,
                     const file::Options& options) override;
  // -1 for a negative position or count, 0 past the end, else the bytes
  // copied; the position does not move.
  int64_t PRead(int64_t position, void* buffer, int64_t n) override;
  absl::Status Stat(tech::file::StatProto* out, const file::Options& options) override;
  absl::Status Stat(FileStat* out, const file::Options& options) override;
  bool Open() override { return false; }

 private:
  void RepositionLocked(int64_t position) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);

  absl::Mutex mutex_;
  const absl::Cord cord_;
  TOLVAx_CordReader reader_ ABSL_GUARDED_BY(mutex_);
  const int64_t size_;
};

// A borrowed DataBuffer; its size is the buffer's length at each call.
class DataBufFile : public ReadOnlyFile {
 public:
  DataBufFile(absl::string_view name, const DataBuffer* buffer);

  absl::Status Close(const file::Options& options) override;
  absl::Status Read(absl::Cord* out, int64_t n, const file::Options& options) override;
  absl::Status Seek(int64_t position, const file::Options& options) override;
  absl::Status Tell(int64_t* position, const file::Options& options) override;
  bool eof() override;
  using File::PRead;
  absl::Status PRead(int64_t position, absl::Cord* out, int64_t n,
                     const file::Options& options) override;
  absl::Status Stat(tech::file::StatProto* out, const file::Options& options) override;
  absl::Status Stat(FileStat* out, const file::Options& options) override;
  bool Open() override { return false; }

 private:
  int64_t PositionLocked() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);

  absl::Mutex mutex_;
  const DataBuffer* const buffer_;
  DataPosition reader_ ABSL_GUARDED_BY(mutex_);
};

// A caller's string (it grows as written) or character buffer of fixed
// capacity. Not locked: one thread at a time.
class MutableStrFile : public File {
 public:
  MutableStrFile(absl::string_view name, std::string* s, Ownership ownership, AllowMMap allow_mmap);
  MutableStrFile(absl::string_view name, char* buffer, int64_t capacity, Ownership ownership,
                 AllowMMap allow_mmap);
  ~MutableStrFile() override;

  absl::Status Close(const file::Options& options) override;
  absl::Status Read(absl::Cord* out, int64_t n, const file::Options& options) override;
  absl::Status Write(const absl::Cord& data, int64_t* written,
                     const file::Options& options) override;
  absl::Status Flush(const file::Options& options) override { return absl::OkStatus(); }
  absl::Status Seek(int64_t position, const file::Options& options) override;
  absl::Status Tell(int64_t* position, const file::Options& options) override;
  bool eof() override;
  using File::PRead;
  absl::Status PRead(int64_t position, absl::Cord* out, int64_t n,
                     const file::Options& options) override;
  absl::Status PWrite(int64_t position, const absl::Cord& data, int64_t* written,
                      const file::Options& options) override;
  absl::Status Stat(tech::file::StatProto* out, const file::Options& options) override;
  absl::Status Stat(FileStat* out, const file::Options& options) override;
  absl::Status Truncate(int64_t length, const file::Options& options) override;
  TOLVAx_strings::MemBlock* TryMMap(int64_t position, int64_t size) override;
  bool Open() override { return false; }

 private:
  int64_t size() const;
  char* bytes();
  void ClampPosition();

  const bool is_string_;
  std::string* const string_;
  char* const buffer_;
  const int64_t capacity_;
  const Ownership ownership_;
  int64_t position_;
  const AllowMMap allow_mmap_;
};

// A MemFile over the borrowed bytes of `contents`, which must outlive it.
File* StringFile(absl::string_view name, absl::string_view contents, AllowMMap allow_mmap);
// A MemFile over the block's bytes; with TAKE_OWNERSHIP the file deletes it.
File* MemBlockFile(absl::string_view name, const TOLVAx_strings::MemBlock* block,
                   Ownership ownership, AllowMMap allow_mmap);
File* CordFile(absl::string_view name, const absl::Cord& contents);
// Reads the buffer from its start; the buffer must outlive the file.
File* DataBufferFile(absl::string_view name, const DataBuffer* buffer);
// Positioned at the end of the string, so that writes append.
File* MutableStringFile(absl::string_view name, std::string* s, Ownership ownership,
                        AllowMMap allow_mmap = DISALLOW_MMAP);
// Positioned at 0; a negative capacity counts as 0. With TAKE_OWNERSHIP the
// buffer is array-deleted with the file.
File* MutableMemoryFile(absl::string_view name, char* buffer, int64_t capacity, Ownership ownership,
                        AllowMMap allow_mmap = DISALLOW_MMAP);

namespace file {
namespace memfile {

// The stat record of an in-memory file of `size` bytes: version "0", a
// regular file of mode 0666, not immutable, protected or sticky, no owner,
// group or encoding, write quantum and mtime 0.
tech::file::StatProto DefaultStatProto(int64_t size);

}  // namespace memfile
}  // namespace file

#endif  // TOLVA_FILE_MEMFILE_MEMORY_FILE_H_
