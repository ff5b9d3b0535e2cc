// InputBuffer: reads a File sequentially through a memory buffer — lines,
// fixed-size runs, strings, 32-bit varints — and seeks within and beyond the
// buffered window. With a memory budget larger than the buffer and a file
// that reads asynchronously, it keeps reads ahead of the position (and
// prefetches on request) in a cache bounded by the budget.
//
//   InputBuffer in(file::OpenOrDie("/memfile/rules/a.txt", "r", file::Defaults()));
//   std::string line;
//   while (in.ReadLine(&line)) Use(line);
//   // the destructor closes the file
//
// Read failures and misuse are fatal. One thread at a time.
#ifndef TOLVA_FILE_BASE_INTERFACE_INPUT_BUFFER_H_
#define TOLVA_FILE_BASE_INTERFACE_INPUT_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "file/base/streams/async_io.h"
#include "file/base/interface/file.h"

struct InputBufferOptions {
  // Bytes for the buffer and the read-ahead cache together; above 0.
  int32_t memory_budget = 524288;
  // 0 or less: the whole budget. At most memory_budget.
  int32_t buffer_size = 0;
  // Bytes kept read ahead of the position; at most the cache capacity
  // (memory_budget - buffer_size).
  int32_t lookahead = 0;
  // Bound read-ahead by the file's size, taken once.
  bool use_file_size = true;
  // Start the read-ahead at construction.
  bool start_read_ahead = true;
};

class InputBuffer {
 public:
  // Takes ownership of `file` (null allowed until SetFile).
  explicit InputBuffer(File* file);
  InputBuffer(File* file, int memory_budget);
  InputBuffer(File* file, int memory_budget, int buffer_size);
  InputBuffer(File* file, int memory_budget, int buffer_size, int lookahead);
  InputBuffer(File* file, int memory_budget, int buffer_size, int lookahead, bool use_file_size);
  InputBuffer(File* file, const InputBufferOptions& options);
  InputBuffer(const InputBuffer&) = delete;
  InputBuffer& operator=(const InputBuffer&) = delete;
  // Closes an owned file; pending reads are waited for and dropped.
  ~InputBuffer();

  // The next line without its "\n" (a "\r" before it stays); false at the
  // end when nothing was read.
  bool ReadLine(std::string* line);
  // The next line with its "\n", at most size - 1 characters, NUL-ended;
  // null when nothing was stored.
  char* ReadLine(char* buf, size_t size);
  // The next line with its "\n", at most max_length - 1 bytes (0: no limit).
  std::string ReadLineAsString(size_t max_length);
  // Up to n bytes; fewer only at the end of the file.
  int64_t Read(void* dst, size_t n);
  // Up to n bytes; with `sync` false it stops at a read still running and
  // `alert` (until the first byte) is finished when data arrives.
  absl::StatusOr<int64_t> ReadExpensive(char* dst, size_t n, bool sync, AsyncIO* alert);
  // Exactly n bytes or a fatal error.
  int64_t ReadOrDie(void* dst, uint64_t n);
  // Replaces *out with up to max_length bytes; -1: the rest of the file.
  void ReadToString(std::string* out, int64_t max_length);
  // Up to five bytes; false when a byte cannot be read.
  bool ReadVarint32(uint32_t* out);

  int64_t Tell() const { return filepos_ - (limit_ - pos_); }
  // Within the buffered window only the read position moves; elsewhere the
  // buffer is emptied. A negative position is fatal.
  bool Seek(int64_t pos);
  bool eof() const;
  int64_t Size() const { return file_->Size(); }
  const std::string& filename() const { return file_->filename(); }

  // Reads `file` from `pos`; the previous file is neither closed nor
  // released, and ownership stays as it was.
  void SetFile(File* file, int64_t pos);
  bool CloseFile() { return CloseFileWithStatus().ok(); }
  absl::Status CloseFileWithStatus();
  // The file stays open when the buffer goes.
  void RelinquishFileOwnership() { owns_file_ = false; }

  // Starts asynchronous reads of [pos, pos + len); `alert` (may be null)
  // is finished when the first of them completes.
  void Prefetch(int64_t pos, int64_t len, AsyncIO* alert);
  // Drops the reads lying wholly inside [pos, pos + len).
  void Unfetch(int64_t pos, int64_t len);

  bool AsyncReadEnabled() const { return aios_ != nullptr && async_read_enabled_; }
  void set_async_read_enabled(bool enabled) { async_read_enabled_ = enabled; }

 private:
  class AIO;
  class UnseekableFileHelper;
  friend class UnseekableFileHelper;
  enum AIOType : int { kReadAhead = 0, kPrefetch = 1, kDemand = 2 };

  void InitInternal(File* file, const InputBufferOptions& options);
  // Makes or drops the read-ahead map for a new file.
  void SetUpAsync(File* file);
  void EmptyBuffer() { pos_ = limit_ = buf_; }
  void FillBuffer(bool sync, AsyncIO* alert);
  absl::StatusOr<int64_t> Fetch(int64_t pos, int64_t len, char* dst, bool sync, AsyncIO* alert);
  void StartAIOs(int64_t pos, int64_t len, AIOType type, AsyncIO* alert);
  // The record with the smallest end above `pos`, its short read (if any)
  // accounted for; with `wait` a running record is waited for.
  AIO* LookupAIO(int64_t pos, bool wait);
  void InsertAIO(AIO* aio);
  void AbandonAIO(AIO* aio);
  // Waits for running reads (they write into their records) and drops all.
  void AbandonAllAIOs();
  void ReclaimAIOs();
  void IssueAIO(int64_t start, int64_t limit, AIOType type, AsyncIO* alert);

  File* file_ = nullptr;
  int64_t filepos_ = 0;
  int64_t alloc_size_ = 0;
  int64_t read_size_ = 0;
  std::unique_ptr<char[]> buffer_;
  char* buf_ = nullptr;
  char* pos_ = nullptr;
  char* limit_ = nullptr;
  int32_t lookahead_ = 0;
  int32_t cache_capacity_ = 0;
  int64_t file_size_ = 0;
  // By end offset; present only with a cache and a file that reads
  // asynchronously.
  std::unique_ptr<std::map<int64_t, AIO*>> aios_;
  bool use_file_size_ = true;
  bool async_read_enabled_ = true;
  bool owns_file_ = true;
  bool unseekable_ = false;
};

#endif  // TOLVA_FILE_BASE_INTERFACE_INPUT_BUFFER_H_
