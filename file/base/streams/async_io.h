// Completions of asynchronous file operations. An operation calls Finish
// exactly once, on whatever thread completes it (possibly inside the call
// that started it).
//
//   auto* watcher = new AsyncIOWatcher;
//   file->AsyncWrite(data, watcher);
//   if (!watcher->WaitWithTimeout(absl::Seconds(5))) { watcher->Abandon(); return; }
//   int64_t written = watcher->Bytes();
//   watcher->Abandon();   // frees it once its HandleFinish step is over
#ifndef TOLVA_FILE_BASE_STREAMS_ASYNC_IO_H_
#define TOLVA_FILE_BASE_STREAMS_ASYNC_IO_H_

#include <cstdint>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "base/context/callback.h"

class AsyncIO {
 public:
  virtual ~AsyncIO() = default;
  // `error` 0 is success; `bytes` the count transferred.
  virtual void Finish(int error, int64_t bytes) = 0;
  // This completion cannot be abandoned: the callback is deleted unrun.
  virtual void SetAbandonCallback(Callback1<bool>* callback) { delete callback; }
};

// Records the outcome and lets threads wait for it. The owner ends its
// interest with Abandon() or Detach(), and whichever of owner and completion
// comes last deletes the watcher; deleting it directly is allowed only after
// Finish has ended.
class AsyncIOWatcher : public AsyncIO {
 public:
  AsyncIOWatcher() = default;
  ~AsyncIOWatcher() override;

  void Wait();
  // True if finished within about the timeout; below a millisecond left it
  // stops waiting.
  bool WaitWithTimeout(absl::Duration timeout);
  bool WaitWithTimeout(int milliseconds) {
    return WaitWithTimeout(absl::Milliseconds(milliseconds));
  }
  bool IsFinished();
  // Meaningful once finished.
  int Error() const ABSL_NO_THREAD_SAFETY_ANALYSIS { return error_; }
  int64_t Bytes() const ABSL_NO_THREAD_SAFETY_ANALYSIS { return bytes_; }

  void Finish(int error, int64_t bytes) override;
  // Before Finish: runs the abandon callback with false, and the completion
  // skips HandleFinish and deletes the watcher. Otherwise waits for a running
  // HandleFinish step and deletes the watcher.
  void Abandon();
  // The completion runs HandleFinish and deletes the watcher; after Finish
  // has ended, deletes it at once.
  void Detach();
  // Replaces the held callback; the previous one is deleted unrun.
  void SetAbandonCallback(Callback1<bool>* callback) override;

 protected:
  // Runs once per completion, without the lock, unless abandoned.
  virtual void HandleFinish() {}

 private:
  absl::Mutex mu_;
  absl::CondVar cv_;
  Callback1<bool>* abandon_callback_ ABSL_GUARDED_BY(mu_) = nullptr;
  int64_t bytes_ ABSL_GUARDED_BY(mu_) = -1;
  int32_t error_ ABSL_GUARDED_BY(mu_) = 0;
  bool finished_ ABSL_GUARDED_BY(mu_) = false;
  bool handled_ ABSL_GUARDED_BY(mu_) = false;
  bool abandoned_ ABSL_GUARDED_BY(mu_) = false;
  bool detached_ ABSL_GUARDED_BY(mu_) = false;
};

#endif  // TOLVA_FILE_BASE_STREAMS_ASYNC_IO_H_
