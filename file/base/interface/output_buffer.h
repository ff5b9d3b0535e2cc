// OutputBuffer: writes a File through a memory buffer of fixed size. When the
// file supports asynchronous writes and the memory budget allows, a full
// buffer is handed to an AIOPipe and writing goes on into a fresh one.
//
//   OutputBufferOptions options;
//   options.set_memory_budget(1 << 20).set_aio_budget(-1);   // split automatically
//   std::unique_ptr<OutputBuffer> out(OutputBuffer::OpenWithOptions(name, "w", options));
//   if (out == nullptr) ...;
//   if (out->Write(data, n) != n) return out->last_error();
//   RETURN_IF_ERROR(out->CloseFile(file::Defaults()));
//
// Failures of the file (a full disk) come back as false, 0 or a status and
// are logged; only misuse ends the process. A writer is used by one thread.
#ifndef TOLVA_FILE_BASE_INTERFACE_OUTPUT_BUFFER_H_
#define TOLVA_FILE_BASE_INTERFACE_OUTPUT_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "absl/base/thread_annotations.h"
#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "file/base/streams/async_io.h"
#include "file/base/interface/file.h"
#include "file/base/options/file_options.pb.h"
#include "file/base/interface/free_list.h"
#include "iobuffer/iobuffer.h"

class AIOPipe;

class OutputBufferOptions {
 public:
  static constexpr uint16_t kPermissionsUnset = 0xFFFF;

  OutputBufferOptions();

  const char* file_group() const { return file_group_; }
  uint16_t file_permissions() const { return file_permissions_; }
  int32_t aio_budget() const { return aio_budget_; }
  int32_t memory_budget() const { return memory_budget_; }
  const file::Options& file_options() const { return file_options_; }

  // Not owned: must outlive the options.
  OutputBufferOptions& set_file_group(const char* group) {
    file_group_ = group;
    return *this;
  }
  OutputBufferOptions& set_file_permissions(uint16_t permissions) {
    file_permissions_ = permissions;
    return *this;
  }
  // 0: synchronous writes; negative: split the memory budget automatically.
  OutputBufferOptions& set_aio_budget(int32_t budget) {
    aio_budget_ = budget;
    return *this;
  }
  // Must be positive.
  OutputBufferOptions& set_memory_budget(int32_t budget);
  OutputBufferOptions& set_file_options(const file::Options& options) {
    file_options_ = options;
    return *this;
  }

 private:
  const char* file_group_ = nullptr;
  uint16_t file_permissions_ = kPermissionsUnset;
  int32_t aio_budget_ = 0;
  int32_t memory_budget_ = 524288;
  file::Options file_options_;
};

class OutputBuffer {
 public:
  // One asynchronous write of a buffer (or a copy of the caller's bytes).
  class AIO : public AsyncIO {
   public:
    AIO() : data_(1024, 16, 0) {}
    ~AIO() override { delete[] owned_data; }
    void Finish(int error, int64_t nbytes) override;

    OutputBuffer* owner = nullptr;
    char* owned_data = nullptr;
    IOBuffer data_;
    uint64_t length_ = 0;
    int64_t position = 0;
  };

  OutputBuffer(File* file, int memory_budget, int aio_budget, const file::Options& options);
  // Null, logged, when the file cannot be opened. A set permission or group
  // is asked of a file that the open creates.
  static OutputBuffer* OpenWithOptions(absl::string_view name, const char* mode,
                                       const OutputBufferOptions& options);
  static OutputBuffer* OpenWithFile(File* file, const OutputBufferOptions& options);
  // Closes an owned file; flushes and leaves open a relinquished one.
  ~OutputBuffer();
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  // n, or 0 when the bytes could not be written (last_error() says why).
  size_t Write(const void* data, size_t n) {
    if (static_cast<size_t>(end_ - cur_) >= n) {
      memcpy(cur_, data, n);
      cur_ += n;
      if (cur_ - start_ > filled_) filled_ = cur_ - start_;
      return n;
    }
    return WriteExpensive(data, n).ok() ? n : 0;
  }
  size_t Write(absl::string_view data) { return Write(data.data(), data.size()); }
  // Fatal unless every byte is taken.
  int64_t WriteOrDie(const void* data, uint64_t n);
  // The slow path of Write: the buffer is written out first.
  absl::Status WriteExpensive(const void* data, size_t n);

  // Writes out the buffer, waits for asynchronous writes and flushes the file.
  bool Flush();
  absl::Status Flush(const file::Options& options);

  int64_t Tell() const { return file_offset_ + (cur_ - start_); }
  // Inside the buffered bytes only the write position moves.
  bool Seek(int64_t pos);
  // Counts the buffered bytes.
  int64_t Size();
  bool Truncate(int64_t length);
  // Grows the file to `length` with bytes of value 0.
  absl::Status Extend(int64_t length);
  // Writes `fill` until Tell() is a multiple of n; n of 0 or less writes
  // nothing.
  bool Align(int n, char fill);
  bool AlignDefault(char fill) { return Align(8, fill); }

  // Only for an owned file.
  bool CloseFile();
  absl::Status CloseFile(const file::Options& options);
  // Only after RelinquishFileOwnership(): flushes, leaves the file open.
  bool ReleaseFile();
  absl::Status ReleaseFile(const file::Options& options);
  void RelinquishFileOwnership() { owns_file_ = false; }

  std::string filename() const { return file_ == nullptr ? "" : file_->filename(); }
  // The file's own error state; OK without a file.
  absl::Status GetCurrentStatus();
  // The most recent failure of a write, flush, seek or close; OK when none.
  absl::Status last_error() const { return last_error_; }
  file::Options FromMachineOptions() const;

  int32_t buffer_size() const { return buf_size_; }
  int32_t aio_budget() const { return aio_budget_; }
  bool writes_asynchronously() const { return pipe_ != nullptr; }

 private:
  absl::Status WriteBuffer(bool restore_offset);
  absl::Status WriteToFile(char* data, size_t n, size_t owned_size);
  bool StartAsyncWrite(int64_t position, char* data, size_t length, size_t owned_size);
  absl::Status WriteSync(const void* data, size_t n);
  bool SetInternalFileOffset(int64_t offset);
  absl::Status ReleaseFileInternal(const file::Options& options);
  // Logs and remembers a failure; returns it.
  absl::Status Failed(absl::Status status);
  // Called by a finished asynchronous write.
  void AsyncWriteDone(AIO* record, int error, int64_t nbytes);
  // The first asynchronous write failure: its bytes are lost, so every later
  // write-out and flush fails with it.
  absl::Status AsyncError();

  File* file_;
  int32_t buf_size_ = 0;
  int32_t aio_budget_ = 0;
  int64_t file_offset_ = 0;
  char* start_ = nullptr;
  char* cur_ = nullptr;
  char* end_ = nullptr;
  int64_t filled_ = 0;
  bool owns_file_ = true;
  std::unique_ptr<AIOPipe> pipe_;
  std::unique_ptr<ThreadSafeFreeList<AIO>> free_aios_;
  file::Options options_;
  int64_t file_size_ = -1;
  absl::Status last_error_;
  absl::Mutex async_mu_;
  absl::Status async_error_ ABSL_GUARDED_BY(async_mu_);
};

#endif  // TOLVA_FILE_BASE_INTERFACE_OUTPUT_BUFFER_H_
