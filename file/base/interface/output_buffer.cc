/*
 * Collects written bytes in one buffer and passes them to a File, either synchronously or through
 * an AIOPipe when the file and the budget allow it. WriteBuffer hands the buffer to WriteToFile,
 * which calls WriteSync or StartAsyncWrite; asynchronous completions come back through AIO::Finish
 * to AsyncWriteDone, which keeps the first error for later calls to find. file_offset_ is the file
 * position of start_[0], cur_ is the write point and filled_ counts the bytes to be written, so
 * moving cur_ back does not shorten the data. Closing or releasing flushes first and then drops
 * the file pointer.
 */
#include "file/base/interface/output_buffer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "absl/flags/flag.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/str_cat.h"
#include "file/base/interface/aio_pipe.h"
#include "file/base/interface/helpers.h"
#include "file/base/options/options.h"
#include "file/base/interface/transfers.h"
#include "util/status/file_op_error_space.h"
#include "util/status/status.h"

ABSL_FLAG(bool, use_freelists, true, "Keep spare objects of free lists for reuse");

namespace {

constexpr int kMaxPipeOps = 10;
constexpr int kFreeAioCapacity = 10;
// The automatic split keeps single buffers in this range where it can, and
// at one eleventh of budgets above kLargestSplitBudget.
constexpr int32_t kSmallestSplitBuffer = 131072;
constexpr int32_t kLargestSplitBuffer = 524288;
// Equal to 11 * 524288, the largest budget for which an eleventh still fits under
// kLargestSplitBuffer.
constexpr int32_t kLargestSplitBudget = 5767168;
constexpr int kMostBuffers = 11;

// Tries divisors from 2 upward, so the first fit is the largest buffer in range: 2097152 gives
// 1048576 and 699050, both too large, then 524288 at a quarter.
int32_t AutomaticBufferSize(int32_t memory_budget) {
  if (memory_budget > kLargestSplitBudget) return memory_budget / kMostBuffers;
  for (int i = 2; i <= kMostBuffers; ++i) {
    const int32_t size = memory_budget / i;
    if (size >= kSmallestSplitBuffer && size <= kLargestSplitBuffer) return size;
  }
  // Budgets too small to split end here. 200000 / 2 is already below the minimum, so the buffer
  // takes everything, nothing is left for asynchronous writes, and no pipe is made.
  return memory_budget;
}

// Keeps the status code, so callers can still branch on it; payloads are not carried over.
absl::Status Prepend(absl::string_view prefix, const absl::Status& status) {
  return absl::Status(status.code(), absl::StrCat(prefix, ": ", status.message()));
}

}  // namespace

OutputBufferOptions::OutputBufferOptions() : file_options_(file::Defaults()) {}

OutputBufferOptions& OutputBufferOptions::set_memory_budget(int32_t budget) {
  CHECK(budget > 0) << "memory_budget > 0";
  memory_budget_ = budget;
  return *this;
}

// A positive aio_budget is carved out of memory_budget, 0 turns asynchronous writing off, and a
// negative one asks for the automatic split. For example, 1048576 with -1 on a capable file gives
// a buffer and a write budget of 524288 each. The budget can stay above zero without a pipe, so
// the other methods test pipe_ to tell the modes apart.
OutputBuffer::OutputBuffer(File* file, int memory_budget, int aio_budget,
                           const file::Options& options)
    : file_(file), options_(options) {
  CHECK(memory_budget > 0);
  const bool supports_async = file->SupportsAsyncWrite();
  if (aio_budget == 0) {
    buf_size_ = memory_budget;
    aio_budget_ = 0;
  } else if (aio_budget > 0) {
    buf_size_ = memory_budget - aio_budget;
    CHECK(buf_size_ > 0);
    aio_budget_ = aio_budget;
  } else if (supports_async) {
    buf_size_ = AutomaticBufferSize(memory_budget);
    aio_budget_ = memory_budget - buf_size_;
  } else {
    buf_size_ = memory_budget;
    aio_budget_ = 0;
  }
  CHECK(aio_budget_ >= 0);
  if (aio_budget_ > 0) {
    if (!supports_async) {
      VLOG(2) << "OutputBuffer with AIO budget " << aio_budget_
              << " does not write asynchronously because " << file->filename()
              << " does not support it";
    } else if (aio_budget_ < buf_size_) {
      // One full buffer has to fit in the pipe while the next one fills, so a write budget of 40
      // beside a buffer of 60 falls back to synchronous writes.
      LOG(WARNING) << "OutputBuffer with AIO budget " << aio_budget_
                   << " does not write asynchronously because "
                   << " budget is not enough for double buffering ";
    } else {
      pipe_ = std::make_unique<AIOPipe>(file, kMaxPipeOps, aio_budget_);
      free_aios_ = std::make_unique<ThreadSafeFreeList<AIO>>(kFreeAioCapacity,
                                                             TrivialFactory<AIO>::Instance());
    }
  }
  start_ = new char[buf_size_];
  cur_ = start_;
  end_ = start_ + buf_size_;
  int64_t offset = -1;
  if (!file->Tell(&offset, options_).ok() || offset < 0) {
    LOG(WARNING) << "Failed to get current position in File. Assuming 0";
    offset = 0;
  }
  file_offset_ = offset;
  // Needed only with a pipe, where seeks are checked against this number instead of moving the
  // file.
  if (pipe_ != nullptr) file_size_ = file->Size();
}

OutputBuffer* OutputBuffer::OpenWithOptions(absl::string_view name, const char* mode,
                                            const OutputBufferOptions& options) {
  // The permissions and group go into a copy used just for opening; the buffer itself receives the
  // caller's options without them.
  file::Options file_options = options.file_options();
  tech::file::StatProto* created = file_options.mutable_open_file()->mutable_stat();
  if (options.file_permissions() != OutputBufferOptions::kPermissionsUnset) {
    created->set_mode(options.file_permissions());
  }
  if (options.file_group() != nullptr && options.file_group()[0] != '\0') {
    created->set_group(options.file_group());
  }
  File* file = nullptr;
  absl::Status status = file::Open(name, mode, &file, file_options);
  if (!status.ok()) {
    LOG(ERROR) << status;
    return nullptr;
  }
  return new OutputBuffer(file, options.memory_budget(), options.aio_budget(),
                          options.file_options());
}

OutputBuffer* OutputBuffer::OpenWithFile(File* file, const OutputBufferOptions& options) {
  return new OutputBuffer(file, options.memory_budget(), options.aio_budget(),
                          options.file_options());
}

// Errors here are logged but cannot be returned, so a caller who needs the result closes or
// releases the file first; the call below then finds no file and does nothing. The pipe is already
// closed when free_aios_ goes, as completions hand their records back to that list.
OutputBuffer::~OutputBuffer() {
  if (owns_file_) {
    CloseFile();
  } else {
    ReleaseFile();
  }
  delete[] start_;
  free_aios_.reset();
  pipe_.reset();
}

// Callers wrap and report again on the way up, so last_error_ ends with the outermost message and
// one failure may be logged more than once.
absl::Status OutputBuffer::Failed(absl::Status status) {
  LOG(ERROR) << status;
  last_error_ = status;
  return status;
}

int64_t OutputBuffer::WriteOrDie(const void* data, uint64_t n) {
  const int64_t retval = static_cast<int64_t>(Write(data, n));
  CHECK(retval == static_cast<int64_t>(n))
      << "Write of " << n << " bytes failed (" << strerror(errno) << ")";
  return retval;
}

// Writes out the buffered bytes first to keep file order. Data up to buf_size_ is then copied into
// the empty buffer, possibly filling it exactly; anything larger bypasses it. If the first flush
// fails, none of the new data is taken.
absl::Status OutputBuffer::WriteExpensive(const void* data, size_t n) {
  CHECK(n != 0u) << "length != 0u";
  if (absl::Status status = WriteBuffer(true); !status.ok()) return status;
  if (n <= static_cast<size_t>(buf_size_)) {
    memcpy(start_, data, n);
    cur_ = start_ + n;
    filled_ = static_cast<int64_t>(n);
    return absl::OkStatus();
  }
  // An owned size of 0 says the memory remains the caller's: it is neither freed nor modified,
  // which makes the const_cast acceptable.
  absl::Status status = WriteToFile(static_cast<char*>(const_cast<void*>(data)), n, 0);
  if (!status.ok()) {
    return Failed(util::Annotate(status, absl::StrCat("writing ", n, " bytes directly to file")));
  }
  return absl::OkStatus();
}

// Writes all filled_ bytes even if Seek moved cur_ back. With file_offset_ 100, filled_ 50 and
// cur_ at 20, bytes 100 to 149 are written, file_offset_ becomes 150, and restore_offset moves it
// back to 120 so Tell is unchanged. Seek passes false because it sets a position of its own.
absl::Status OutputBuffer::WriteBuffer(bool restore_offset) {
  if (filled_ == 0) return absl::OkStatus();
  const int64_t desired_file_offset = file_offset_ + (cur_ - start_);
  if (pipe_ != nullptr) {
    // The buffer memory goes with the write; a failed start keeps it here.
    if (absl::Status status = WriteToFile(start_, filled_, buf_size_); !status.ok()) {
      return Failed(status);
    }
    // The old block now belongs to the write in flight and is freed on completion, so filling
    // continues in a new one.
    start_ = new char[buf_size_];
    end_ = start_ + buf_size_;
  } else if (absl::Status status = WriteToFile(start_, filled_, 0); !status.ok()) {
    // The bytes stay buffered: nothing is lost, and a later flush may succeed.
    return Failed(status);
  }
  cur_ = start_;
  filled_ = 0;
  if (restore_offset && desired_file_offset != file_offset_) {
    CHECK(SetInternalFileOffset(desired_file_offset)) << "SetInternalFileOffset(desired_file_offset)";
  }
  return absl::OkStatus();
}

// A nonzero owned_size passes ownership of data. The synchronous branch frees it whether or not
// the write succeeds, while a failed asynchronous start leaves it with the caller. file_offset_
// advances only on success.
absl::Status OutputBuffer::WriteToFile(char* data, size_t n, size_t owned_size) {
  if (pipe_ != nullptr) {
    if (!StartAsyncWrite(file_offset_, data, n, owned_size)) {
      return absl::UnknownError("Starting async write failed");
    }
  } else {
    absl::Status status = WriteSync(data, n);
    if (owned_size != 0) delete[] data;
    if (!status.ok()) {
      return absl::DataLossError(
          absl::StrCat("Writing ", n, " bytes synchronously failed: ", status.message()));
    }
  }
  file_offset_ += static_cast<int64_t>(n);
  // Grows when a write is accepted, not when it completes, so a seek into bytes still in flight is
  // allowed.
  if (pipe_ != nullptr) file_size_ = std::max(file_size_, file_offset_);
  return absl::OkStatus();
}

bool OutputBuffer::StartAsyncWrite(int64_t position, char* data, size_t length,
                                   size_t owned_size) {
  CHECK(position >= 0);
  CHECK(data != nullptr);
  CHECK(length != 0u);
  // A write the pipe will fail to take leaves its bytes where they were.
  if (absl::Status status = AsyncError(); !status.ok()) {
    Failed(status).IgnoreError();
    return false;
  }
  char* copy = nullptr;
  if (owned_size == 0) {
    if (length > static_cast<size_t>(aio_budget_)) {
      // Too large for the pipe's budget, so the pipe is drained and the data written
      // synchronously. The buffer is already empty on this path, which keeps Flush from coming
      // back here.
      if (!Flush()) return false;
      // Pipe writes carry their own positions and seeks in that mode only change file_offset_, so
      // the file's own position must be set before WriteSync.
      if (absl::Status status = file_->Seek(file_offset_, options_); !status.ok()) {
        Failed(absl::Status(status.code(), absl::StrCat("error while seeking ", file_->filename(),
                                                        " to ", file_offset_, ": ",
                                                        status.message())))
            .IgnoreError();
        return false;
      }
      if (absl::Status status = WriteSync(data, length); !status.ok()) {
        Failed(status).IgnoreError();
        return false;
      }
      return true;
    }
    // The caller may reuse its memory as soon as the call returns, so the write gets a private
    // copy, freed on completion.
    copy = new char[length];
    memcpy(copy, data, length);
    data = copy;
    owned_size = length;
  }
  AIO* record = free_aios_->New();
  record->owned_data = data;
  record->data_.Clear();
  record->data_.AppendRawBlock(data, static_cast<int64_t>(length));
  record->length_ = length;
  record->position = position;
  record->owner = this;
  AIOPipe::ControlArgs control;
  control.memory_use = static_cast<int32_t>(owned_size);
  // The record is complete before this call because the completion may run at once and recycle it;
  // it must not be touched after a successful start.
  if (pipe_->PWriteAsync(position, &record->data_, nullptr, record, control)) return true;
  // After a refusal the record goes back without the memory. Only a copy made here is freed; a
  // block passed in stays with the caller.
  record->owned_data = nullptr;
  record->data_.Clear();
  free_aios_->Delete(record);
  delete[] copy;
  return false;
}

void OutputBuffer::AIO::Finish(int error, int64_t nbytes) {
  owner->AsyncWriteDone(this, error, nbytes);
}

// A short count is a failure even with error 0: 60 of 100 bytes is reported as 40 unwritten, and a
// count of -1 as all 100. The error goes to async_error_ under the mutex, not to last_error_, and
// callers collect it through AsyncError. The record must not be used after Delete.
void OutputBuffer::AsyncWriteDone(AIO* record, int error, int64_t nbytes) {
  if (error != 0 || nbytes != static_cast<int64_t>(record->length_)) {
    absl::Status status = absl::DataLossError(absl::StrCat(
        "error ", error, " while writing ", record->length_ - std::max<int64_t>(nbytes, 0),
        " bytes to ", file_->filename(), " at ", record->position));
    LOG(ERROR) << status;
    absl::MutexLock lock(&async_mu_);
    if (async_error_.ok()) async_error_ = status;
  }
  record->data_.Clear();
  delete[] record->owned_data;
  record->owned_data = nullptr;
  free_aios_->Delete(record);
}

// Nothing here clears the error, so after one failed asynchronous write, later starts and flushes
// fail too.
absl::Status OutputBuffer::AsyncError() {
  absl::MutexLock lock(&async_mu_);
  return async_error_;
}

// Writes at the file's current position, which therefore has to match file_offset_.
absl::Status OutputBuffer::WriteSync(const void* data, size_t n) {
  absl::Status status =
      file::WriteString(file_, absl::string_view(static_cast<const char*>(data), n), options_);
  if (!status.ok()) return Prepend(absl::StrCat("writing to ", file_->filename()), status);
  return absl::OkStatus();
}

// The order matters: the buffer feeds the pipe, the pipe feeds the file, and the file is flushed
// last. Asynchronous errors are checked after the pipe's flush, since they arrive with the
// completions.
absl::Status OutputBuffer::Flush(const file::Options& options) {
  if (absl::Status status = WriteBuffer(true); !status.ok()) {
    return Failed(absl::DataLossError(absl::StrCat("error while writing buffer on Flush ",
                                                   file_->filename(), ": ", status.message())));
  }
  if (pipe_ != nullptr) {
    pipe_->Flush(true, nullptr);
    if (absl::Status status = AsyncError(); !status.ok()) return Failed(status);
  }
  if (absl::Status status = file_->Flush(options); !status.ok()) return Failed(status);
  return absl::OkStatus();
}

bool OutputBuffer::Flush() { return Flush(FromMachineOptions()).ok(); }

file::Options OutputBuffer::FromMachineOptions() const {
  file::Options options = options_;
  options.MergeFrom(file::FromMachine());
  return options;
}

// Call with an empty buffer, as file_offset_ also places the buffered bytes. Without a pipe the
// file itself moves; with one only the number changes, and positions past file_size_ are refused.
bool OutputBuffer::SetInternalFileOffset(int64_t offset) {
  if (pipe_ == nullptr) {
    if (!file_->Seek(offset, options_).ok()) return false;
  } else if (offset < 0 || offset > file_size_) {
    return false;
  }
  file_offset_ = offset;
  return true;
}

// Positions from file_offset_ through the end of the filled bytes only move cur_: with offset 100
// and 50 bytes filled, 150 stays in the buffer and 151 forces a write. If the new position is
// refused, the old one is restored, and failing at that is fatal.
bool OutputBuffer::Seek(int64_t pos) {
  if (pos >= file_offset_ && pos <= file_offset_ + filled_) {
    cur_ = start_ + (pos - file_offset_);
    return true;
  }
  const int64_t old_seek_offset = Tell();
  if (!WriteBuffer(false).ok()) return false;
  if (SetInternalFileOffset(pos)) return true;
  if (old_seek_offset != file_offset_) {
    CHECK(SetInternalFileOffset(old_seek_offset)) << "SetInternalFileOffset(old_seek_offset)";
  }
  return false;
}

// Buffered bytes count only where they pass the file's end: a 100-byte file with 30 bytes buffered
// at 90 reports 120, but at 20 it reports 100.
int64_t OutputBuffer::Size() { return std::max(file_->Size(), file_offset_ + filled_); }

// Flushes first so no earlier write can land after the cut. file_size_ is updated before the
// offset because the offset is checked against it; an offset of 150 cut to 100 becomes 100, while
// 40 stays.
bool OutputBuffer::Truncate(int64_t length) {
  if (!Flush()) return false;
  if (absl::Status status = file_->Truncate(length, file::Defaults()); !status.ok()) {
    Failed(status).IgnoreError();
    return false;
  }
  if (pipe_ != nullptr) file_size_ = length;
  return SetInternalFileOffset(std::min(file_offset_, length));
}

absl::Status OutputBuffer::Extend(int64_t length) {
  if (absl::Status status = Flush(options_); !status.ok()) return status;
  return file::ExtendToSize(file_, "", length, options_);
}

bool OutputBuffer::Align(int n, char fill) {
  if (n <= 0) return true;
  // The outer modulo turns a full step into none: for n = 8, position 13 needs 3 bytes and
  // position 16 needs 8 % 8 = 0.
  const int64_t count = (n - Tell() % n) % n;
  for (int64_t i = 0; i < count; ++i) {
    if (Write(&fill, 1) != 1) return false;
  }
  return true;
}

absl::Status OutputBuffer::GetCurrentStatus() {
  if (file_ == nullptr) return absl::OkStatus();
  return util::MakeStatus(file::ErrorSpace(), file_->GetCurrentErrorCode(),
                          file_->GetCurrentErrorMessage());
}

// A failed flush does not stop the release: the pipe and an owned file are still closed, and file_
// becomes null, which makes a second call a successful no-op. If closing fails as well, its error
// is the one returned.
absl::Status OutputBuffer::ReleaseFileInternal(const file::Options& options) {
  if (file_ == nullptr) return absl::OkStatus();
  absl::Status result = Flush(options);
  if (!result.ok()) {
    result = Failed(util::Annotate(
        result, absl::StrCat("Error while flushing on release of File ", file_->filename())));
  }
  if (pipe_ != nullptr) {
    pipe_->Close(true, nullptr);
    pipe_.reset();
  }
  if (owns_file_) {
    int64_t position = -1;
    // Position and name are taken before Close because the error message needs them when the file
    // can no longer be asked.
    file_->Tell(&position, options).IgnoreError();
    const std::string name = file_->filename();
    absl::Status closed = file_->Close(options);
    file_ = nullptr;
    if (!closed.ok()) {
      return Failed(util::Annotate(closed, absl::StrCat("Error while closing ", name, " at ",
                                                         position)));
    }
  }
  file_ = nullptr;
  return result;
}

absl::Status OutputBuffer::CloseFile(const file::Options& options) {
  CHECK(owns_file_) << "Do not call CloseFile() after "
                    << "OutputBuffer::RelinquishFileOwnership()";
  return ReleaseFileInternal(options);
}

bool OutputBuffer::CloseFile() { return CloseFile(FromMachineOptions()).ok(); }

absl::Status OutputBuffer::ReleaseFile(const file::Options& options) {
  CHECK(!owns_file_) << "Do not call ReleaseFile() if you haven't "
                     << "called OutputBuffer::RelinquishFileOwnership().";
  return ReleaseFileInternal(options);
}

bool OutputBuffer::ReleaseFile() { return ReleaseFile(FromMachineOptions()).ok(); }
