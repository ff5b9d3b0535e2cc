// FakeAsyncFile: a File held in memory that supports asynchronous writes,
// for tests of writers over such files. PWriteAsync completes inline (inside
// the call) or later on a thread of the file's own, in order:
//
//   auto state = std::make_shared<FakeAsyncFile::State>();
//   File* file = new FakeAsyncFile("/fake/out", state, FakeAsyncFile::kInline);
//   ... write through `file`, close it (which deletes it) ...
//   EXPECT_EQ(state->contents(), "...");
//
// The state outlives the file, so a test reads the bytes after the close.
#ifndef TOLVA_TESTING_FAKE_ASYNC_FILE_H_
#define TOLVA_TESTING_FAKE_ASYNC_FILE_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "absl/base/thread_annotations.h"
#include "absl/status/status.h"
#include "absl/strings/cord.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "file/base/file.h"

class FakeAsyncFile : public File {
 public:
  enum CompletionMode { kInline, kThread };

  class State {
   public:
    std::string contents() const;
    void set_contents(absl::string_view contents);
    // Every write fails from now on: synchronous ones with DATA_LOSS,
    // asynchronous ones complete with error ENOSPC and 0 bytes.
    void set_fail_writes(bool fail);
    // PWriteAsync answers false without completing.
    void set_refuse_async_writes(bool refuse);
    // Size() answers this instead of the length of the bytes; -1 to stop.
    void set_reported_size(int64_t size);
    void set_tell_fails(bool fail);
    int async_writes() const;
    int sync_writes() const;
    int flushes() const;
    // Bytes of stack between the deepest and the shallowest PWriteAsync call.
    int64_t async_stack_span() const;

   private:
    friend class FakeAsyncFile;
    mutable absl::Mutex mu_;
    std::string contents_ ABSL_GUARDED_BY(mu_);
    bool fail_writes_ ABSL_GUARDED_BY(mu_) = false;
    bool refuse_async_ ABSL_GUARDED_BY(mu_) = false;
    bool tell_fails_ ABSL_GUARDED_BY(mu_) = false;
    int64_t reported_size_ ABSL_GUARDED_BY(mu_) = -1;
    int async_writes_ ABSL_GUARDED_BY(mu_) = 0;
    int sync_writes_ ABSL_GUARDED_BY(mu_) = 0;
    int flushes_ ABSL_GUARDED_BY(mu_) = 0;
    uintptr_t lowest_stack_ ABSL_GUARDED_BY(mu_) = UINTPTR_MAX;
    uintptr_t highest_stack_ ABSL_GUARDED_BY(mu_) = 0;
  };

  FakeAsyncFile(absl::string_view name, std::shared_ptr<State> state, CompletionMode mode);
  // Waits for the completions still queued.
  ~FakeAsyncFile() override;

  absl::Status Close(const file::Options& options) override;
  absl::Status Read(absl::Cord* out, int64_t n, const file::Options& options) override;
  absl::Status Write(const absl::Cord& data, int64_t* written,
                     const file::Options& options) override;
  absl::Status Flush(const file::Options& options) override;
  absl::Status Seek(int64_t position, const file::Options& options) override;
  absl::Status Tell(int64_t* position, const file::Options& options) override;
  bool eof() override;
  absl::Status PRead(int64_t position, absl::Cord* out, int64_t n,
                     const file::Options& options) override;
  using File::PRead;
  absl::Status PWrite(int64_t position, const absl::Cord& data, int64_t* written,
                      const file::Options& options) override;
  absl::Status Truncate(int64_t length, const file::Options& options) override;
  int64_t Size() override;
  bool SupportsAsyncWrite() const override { return true; }
  bool PWriteAsync(int64_t position, IOBuffer* data, int64_t* written, AsyncIO* done) override;

 private:
  void RunCompletions();

  const std::shared_ptr<State> state_;
  const CompletionMode mode_;
  int64_t position_ = 0;
  absl::Mutex queue_mu_;
  std::deque<std::function<void()>> queue_ ABSL_GUARDED_BY(queue_mu_);
  bool stopping_ ABSL_GUARDED_BY(queue_mu_) = false;
  std::thread completer_;
};

#endif  // TOLVA_TESTING_FAKE_ASYNC_FILE_H_
