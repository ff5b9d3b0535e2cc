// AIOPipe: an ordered pipe of write operations over a File that supports
// asynchronous writes. Callers queue positional writes, appends, flushes and
// closes; the pipe issues them to the file one at a time, in queue order,
// under a limit on queued operations and a budget on the bytes they hold.
// The pipe is itself the completion of the operation it has issued.
//
//   AIOPipe pipe(file, /*max_ops=*/10, /*memory_budget=*/1 << 20);
//   AIOPipe::ControlArgs control;               // BACK, BLOCK
//   pipe.AppendAsync(&data, &offset, done, control);
//   pipe.Flush(/*wait=*/true, nullptr);         // every earlier `done` has run
//
// Completions that a file delivers inside its own write call do not recurse:
// the thread's execution loop picks up the follow-up work, so a long queue
// over such a file runs in bounded stack depth.
#ifndef TOLVA_FILE_BASE_INTERFACE_AIO_PIPE_H_
#define TOLVA_FILE_BASE_INTERFACE_AIO_PIPE_H_

#include <cstdint>
#include <deque>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/container/flat_hash_set.h"
#include "absl/flags/declare.h"
#include "absl/synchronization/mutex.h"
#include "file/base/streams/async_io.h"

ABSL_DECLARE_FLAG(int32_t, aiopipe_log);

class File;
class IOBuffer;

class AIOPipe : public AsyncIO {
 public:
  enum OpType : uint8_t { NOP = 0, PWRITE = 1, APPEND = 2, FLUSH = 3, CLOSE = 4 };
  enum Action : uint8_t { BACK = 0, FRONT = 1 };
  // Admission behaviour of a BACK insertion.
  enum Mode : uint8_t {
    BLOCK = 0,        // wait until admitted
    NONBLOCKING = 1,  // false at once; `notify` is finished once the pipe changes
    FORCE = 2,        // queued at once, even into a closed, sealed or full pipe
  };

  struct ControlArgs {
    // Bytes held for the budget; negative: the data's unread bytes.
    int32_t memory_use = -1;
    Action action = BACK;
    uint8_t mode = BLOCK;
    AsyncIO* notify = nullptr;
  };

  struct Op {
    // memory_use when 0 or more, else the data's unread bytes (0 without data).
    int64_t GetMemoryUse() const;
    void Clear() { *this = Op(); }

    IOBuffer* data = nullptr;  // the caller's until `done` is finished
    AsyncIO* done = nullptr;
    int64_t position = -1;
    int64_t* bytes = nullptr;
    int64_t* offset = nullptr;  // where an APPEND was written
    int32_t memory_use = -1;
    OpType type = NOP;
  };

  struct Stat {
    Op* active = nullptr;
    std::deque<Op>* queue = nullptr;
    int64_t bytes_to_write = -1;
    int32_t pending_count = -1;
    bool issuing = false;
    bool accepting = false;
    bool has_active_op = false;
  };

  // The append position starts at the file's position, 0 when that cannot be
  // had.
  AIOPipe(File* file, int max_ops, int64_t memory_budget);
  // Closes an open pipe and waits; operations still queued are dropped.
  ~AIOPipe() override;
  AIOPipe(const AIOPipe&) = delete;
  AIOPipe& operator=(const AIOPipe&) = delete;

  // Each returns whether the operation was queued.
  bool PWriteAsync(int64_t position, IOBuffer* data, int64_t* bytes, AsyncIO* done,
                   const ControlArgs& control);
  bool AppendAsync(IOBuffer* data, int64_t* offset, AsyncIO* done, const ControlArgs& control);
  // Complete once every operation queued before them has; they do not flush
  // or close the file. After a Close nothing else may be queued.
  void Flush(bool wait, AsyncIO* done) { Sync(wait, done, FLUSH); }
  void Close(bool wait, AsyncIO* done);
  void Sync(bool wait, AsyncIO* done, OpType type);
  bool IsOpen();

  void Seal();
  void Unseal();
  void Suspend();
  void Resume();
  // Drops the queued operations without finishing them; the active one runs on.
  void Clear();
  // Later operations go to `outfile`, appends from its position; an append
  // in flight completes on the old file.
  void Redirect(File* outfile);
  // Only forward, and only on an idle pipe.
  void AdvanceAppendPosition(int64_t pos);

  void GetStatus(Stat* stat);
  bool Issuing();
  bool HasActiveOp();
  int PendingCount();
  int64_t BytesToWrite();
  // 0 when consistent; 1 an operation should have been issued; 2 or 3 the
  // byte count disagrees with the operations.
  int Validate();

  // The completion of the issued operation, called by the file.
  void Finish(int error, int64_t bytes) override;

  static const char* OpTypeName(OpType type);

 private:
  bool Insert(Op* op, const ControlArgs& control);
  bool TryIssueLocked() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu_);
  void SignalAndGetCallbacksLocked(std::vector<AsyncIO*>* callbacks)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu_);
  // Runs the issued operation, then whatever completions inside it left on
  // this thread's stack.
  void ExecuteNoLock();
  void ExecuteActive();

  absl::flat_hash_set<AsyncIO*> waiters_ ABSL_GUARDED_BY(mu_);
  absl::Mutex mu_;
  absl::CondVar cv_;
  File* file_ ABSL_GUARDED_BY(mu_);
  int64_t pending_bytes_ ABSL_GUARDED_BY(mu_) = 0;
  int64_t position_ ABSL_GUARDED_BY(mu_) = 0;
  std::deque<Op> queue_ ABSL_GUARDED_BY(mu_);
  Op active_ ABSL_GUARDED_BY(mu_);
  const int64_t memory_budget_;
  const int32_t max_ops_;
  bool open_ ABSL_GUARDED_BY(mu_) = true;
  bool accepting_ ABSL_GUARDED_BY(mu_) = true;
  bool issuing_ ABSL_GUARDED_BY(mu_) = true;
  bool finishing_ ABSL_GUARDED_BY(mu_) = false;
};

#endif  // TOLVA_FILE_BASE_INTERFACE_AIO_PIPE_H_
