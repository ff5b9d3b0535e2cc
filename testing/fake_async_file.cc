/*
 * Serves reads and writes from a string in memory and finishes asynchronous writes either inside
 * the call or on a thread of the file's own. The string, the failure switches and the counters
 * live in a State that the test shares, guarded by its mutex; a second mutex guards only the queue
 * of pending completions. PWriteAsync packs the write into a closure, and the bytes change when
 * that closure runs, not when it is queued. The sequential calls move position_, while the
 * asynchronous path works from the position it is given.
 */
#include "testing/fake_async_file.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "file/base/async_io.h"
#include "iobuffer/iobuffer.h"

std::string FakeAsyncFile::State::contents() const {
  absl::MutexLock lock(&mu_);
  return contents_;
}

void FakeAsyncFile::State::set_contents(absl::string_view contents) {
  absl::MutexLock lock(&mu_);
  contents_ = std::string(contents);
}

void FakeAsyncFile::State::set_fail_writes(bool fail) {
  absl::MutexLock lock(&mu_);
  fail_writes_ = fail;
}

void FakeAsyncFile::State::set_refuse_async_writes(bool refuse) {
  absl::MutexLock lock(&mu_);
  refuse_async_ = refuse;
}

void FakeAsyncFile::State::set_reported_size(int64_t size) {
  absl::MutexLock lock(&mu_);
  reported_size_ = size;
}

void FakeAsyncFile::State::set_tell_fails(bool fail) {
  absl::MutexLock lock(&mu_);
  tell_fails_ = fail;
}

int FakeAsyncFile::State::async_writes() const {
  absl::MutexLock lock(&mu_);
  return async_writes_;
}

int FakeAsyncFile::State::sync_writes() const {
  absl::MutexLock lock(&mu_);
  return sync_writes_;
}

int FakeAsyncFile::State::flushes() const {
  absl::MutexLock lock(&mu_);
  return flushes_;
}

// The starting values, highest 0 and lowest UINTPTR_MAX, mean that no call was made, and give 0.
// Calls seen at addresses 5000 and 4200 give 800. A writer that starts its next write from inside
// an inline completion nests its calls and makes the span grow with their number; one that loops
// keeps it small.
int64_t FakeAsyncFile::State::async_stack_span() const {
  absl::MutexLock lock(&mu_);
  return highest_stack_ < lowest_stack_ ? 0 : static_cast<int64_t>(highest_stack_ - lowest_stack_);
}

FakeAsyncFile::FakeAsyncFile(absl::string_view name, std::shared_ptr<State> state,
                             CompletionMode mode)
    : File(name), state_(std::move(state)), mode_(mode) {
  // Started in the body, when the queue, its mutex and the stop flag that the thread uses are
  // already constructed.
  if (mode_ == kThread) completer_ = std::thread([this] { RunCompletions(); });
}

FakeAsyncFile::~FakeAsyncFile() {
  if (completer_.joinable()) {
    {
      // The lock must be released before the join, because the thread needs it to see the flag and
      // to take what is left in the queue.
      absl::MutexLock lock(&queue_mu_);
      stopping_ = true;
    }
    completer_.join();
  }
}

void FakeAsyncFile::RunCompletions() {
  for (;;) {
    std::function<void()> next;
    {
      absl::MutexLock lock(&queue_mu_);
      // absl::Mutex checks the condition again whenever the lock is released, so neither
      // PWriteAsync nor the destructor has to signal.
      queue_mu_.Await(absl::Condition(
          +[](FakeAsyncFile* f) ABSL_EXCLUSIVE_LOCKS_REQUIRED(f->queue_mu_) {
            return f->stopping_ || !f->queue_.empty();
          },
          this));
      // An empty queue here means that stopping_ woke the thread. While entries remain the loop
      // goes on even after the stop, so each queued write gets its completion.
      if (queue_.empty()) return;
      next = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs without queue_mu_, because a completion may call PWriteAsync again, which takes that
    // lock, and the mutex is not reentrant.
    next();
  }
}

absl::Status FakeAsyncFile::Close(const file::Options&) {
  // The destructor joins the completion thread, so in kThread mode Close must not be called from a
  // completion running on it.
  delete this;
  return absl::OkStatus();
}

absl::Status FakeAsyncFile::Read(absl::Cord* out, int64_t n, const file::Options& options) {
  int64_t before = static_cast<int64_t>(out->size());
  absl::Status status = PRead(position_, out, n, options);
  // PRead appends, so the growth of `out` is what was read; bytes the caller already had in it do
  // not count.
  position_ += static_cast<int64_t>(out->size()) - before;
  return status;
}

absl::Status FakeAsyncFile::PRead(int64_t position, absl::Cord* out, int64_t n,
                                  const file::Options& options) {
  absl::MutexLock lock(&state_->mu_);
  int64_t to_read = 0;
  absl::Status status = ValidatePReadBounds(
      position, n, static_cast<int64_t>(state_->contents_.size()), &to_read, options);
  // Appends whatever the bounds check allowed, whatever the status, so a read can deliver bytes
  // along with an error.
  if (to_read > 0) out->Append(absl::string_view(state_->contents_).substr(position, to_read));
  return status;
}

absl::Status FakeAsyncFile::Write(const absl::Cord& data, int64_t* written,
                                  const file::Options& options) {
  absl::Status status = PWrite(position_, data, written, options);
  // PWrite stores the whole of `data` or none of it, so the position moves by the full size or
  // stays.
  if (status.ok()) position_ += static_cast<int64_t>(data.size());
  return status;
}

absl::Status FakeAsyncFile::PWrite(int64_t position, const absl::Cord& data, int64_t* written,
                                   const file::Options& options) {
  absl::MutexLock lock(&state_->mu_);
  // Counted before the checks, so refused and failing writes are included.
  ++state_->sync_writes_;
  int64_t ignored;
  if (written == nullptr) written = &ignored;
  if (state_->fail_writes_) {
    *written = -1;
    return absl::DataLossError("no space left on the fake device");
  }
  std::string& contents = state_->contents_;
  if (absl::Status s = ValidatePWriteBounds(position, static_cast<int64_t>(contents.size()), data,
                                            written, options);
      !s.ok()) {
    return s;
  }
  const std::string bytes(data);
  // Grows but never shrinks: 5 bytes at position 8 of a 10-byte file make it 13 long, and the
  // replace then covers bytes 8 to 12.
  contents.resize(std::max<size_t>(contents.size(), position + bytes.size()));
  contents.replace(position, bytes.size(), bytes);
  *written = static_cast<int64_t>(bytes.size());
  return absl::OkStatus();
}

absl::Status FakeAsyncFile::Flush(const file::Options&) {
  absl::MutexLock lock(&state_->mu_);
  ++state_->flushes_;
  if (state_->fail_writes_) return absl::DataLossError("no space left on the fake device");
  return absl::OkStatus();
}

absl::Status FakeAsyncFile::Seek(int64_t position, const file::Options&) {
  if (position < 0) return absl::InvalidArgumentError("negative position");
  position_ = position;
  return absl::OkStatus();
}

absl::Status FakeAsyncFile::Tell(int64_t* position, const file::Options&) {
  // The lock is for tell_fails_, which a test may set from another thread.
  absl::MutexLock lock(&state_->mu_);
  if (state_->tell_fails_) return absl::UnavailableError("no position");
  *position = position_;
  return absl::OkStatus();
}

bool FakeAsyncFile::eof() {
  absl::MutexLock lock(&state_->mu_);
  return position_ >= static_cast<int64_t>(state_->contents_.size());
}

absl::Status FakeAsyncFile::Truncate(int64_t length, const file::Options&) {
  absl::MutexLock lock(&state_->mu_);
  if (state_->fail_writes_) return absl::DataLossError("no space left on the fake device");
  // A length beyond the end pads with zero bytes. The position is left where it was.
  state_->contents_.resize(length);
  return absl::OkStatus();
}

int64_t FakeAsyncFile::Size() {
  absl::MutexLock lock(&state_->mu_);
  // Only Size() gives the pretended length; eof() and the bounds checks go on using the real one.
  if (state_->reported_size_ >= 0) return state_->reported_size_;
  return static_cast<int64_t>(state_->contents_.size());
}

bool FakeAsyncFile::PWriteAsync(int64_t position, IOBuffer* data, int64_t* written,
                                AsyncIO* done) {
  {
    // The address of a local stands for the stack depth of this call. It is recorded before the
    // refusal check, so refused calls widen the span although they are not counted as writes.
    const char marker = 0;
    const auto here = reinterpret_cast<uintptr_t>(&marker);
    absl::MutexLock lock(&state_->mu_);
    state_->lowest_stack_ = std::min(state_->lowest_stack_, here);
    state_->highest_stack_ = std::max(state_->highest_stack_, here);
    // On false, `done` is not finished and `written` is not set, so the caller still has to deal
    // with the data.
    if (state_->refuse_async_) return false;
    ++state_->async_writes_;
  }
  // Only pointers are captured, so `data`, `written` and `done` must stay valid until Finish is
  // called.
  auto complete = [this, position, data, written, done] {
    int error = 0;
    int64_t bytes = 0;
    {
      absl::MutexLock lock(&state_->mu_);
      std::string& contents = state_->contents_;
      if (state_->fail_writes_) {
        error = ENOSPC;
      } else if (position > static_cast<int64_t>(contents.size())) {
        error = EINVAL;
      } else {
        const std::string bytes_to_write = data->ToString();
        contents.resize(std::max<size_t>(contents.size(), position + bytes_to_write.size()));
        contents.replace(position, bytes_to_write.size(), bytes_to_write);
        bytes = static_cast<int64_t>(bytes_to_write.size());
      }
    }
    // Set before Finish, after which the caller may reuse or free its variables. The state lock is
    // already released, so what Finish runs can use the file again.
    if (written != nullptr) *written = bytes;
    done->Finish(error, bytes);
  };
  if (mode_ == kInline) {
    complete();
  } else {
    absl::MutexLock lock(&queue_mu_);
    queue_.push_back(std::move(complete));
  }
  return true;
}
