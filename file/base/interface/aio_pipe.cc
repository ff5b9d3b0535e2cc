/*
 * Queues write operations and runs them on a file one at a time, keeping at most one in active_.
 * An operation enters through Insert, is moved to active_ by TryIssueLocked, started by
 * ExecuteActive and completed by Finish, which runs the caller's completion and then issues the
 * next. State changes under mu_, while file calls and completions run with it released. When a
 * completion arrives inside the execution loop of the same thread, Finish leaves its follow-up on
 * a per-thread stack for that loop instead of calling deeper.
 */
#include "file/base/interface/aio_pipe.h"

#include <utility>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "file/base/interface/file.h"
#include "file/base/options/options.h"
#include "iobuffer/iobuffer.h"
#include "thread/thread_local.h"

ABSL_FLAG(int32_t, aiopipe_log, 0,
          "Informational lines of the asynchronous write pipes: 1 state changes, 2 also each "
          "issue, completion and wait");

namespace {

bool LogAtLeast(int level) { return absl::GetFlag(FLAGS_aiopipe_log) >= level; }

// Follow-up work that a completion left for the execution loop running on
// its thread: a pipe to execute next, or a waiter to finish.
struct FinishStackEntry {
  AIOPipe* pipe = nullptr;
  AsyncIO* waiter = nullptr;
};

// True while ExecuteNoLock runs on this thread; Finish reads it to choose between pushing its
// follow-up and running it. The object is never deleted, so threads still alive during process
// exit can use it.
ThreadLocal<bool>& IsExecuting() {
  static auto* value = new ThreadLocal<bool>;
  return *value;
}

// One stack per thread, shared by all pipes that execute there, so a single loop can carry on with
// a different pipe than the one it started with.
ThreadLocal<std::vector<FinishStackEntry>>& FinishStack() {
  static auto* value = new ThreadLocal<std::vector<FinishStackEntry>>;
  return *value;
}

}  // namespace

int64_t AIOPipe::Op::GetMemoryUse() const {
  if (memory_use >= 0) return memory_use;
  return data == nullptr ? 0 : data->readable();
}

const char* AIOPipe::OpTypeName(OpType type) {
  switch (type) {
    case NOP:
      return "nop";
    case PWRITE:
      return "PWriteAsync";
    case APPEND:
      return "AppendAsync";
    case FLUSH:
      return "Flush";
    case CLOSE:
      return "Close";
  }
  return "unknown";
}

AIOPipe::AIOPipe(File* file, int max_ops, int64_t memory_budget)
    : file_(file), memory_budget_(memory_budget), max_ops_(max_ops) {
  int64_t position = 0;
  if (file->Tell(&position, file::Defaults()).ok()) {
    absl::MutexLock lock(&mu_);
    position_ = position;
  }
  // Zero is allowed: such a pipe admits only FORCE and FRONT insertions, which skip the limit.
  CHECK(max_ops_ >= 0);
  CHECK(file->SupportsAsyncWrite());
}

AIOPipe::~AIOPipe() {
  if (IsOpen()) Close(true, nullptr);
}

bool AIOPipe::PWriteAsync(int64_t position, IOBuffer* data, int64_t* bytes, AsyncIO* done,
                          const ControlArgs& control) {
  CHECK(data != nullptr);
  CHECK(position >= 0);
  Op op;
  op.type = PWRITE;
  op.position = position;
  op.data = data;
  op.bytes = bytes;
  op.done = done;
  return Insert(&op, control);
}

bool AIOPipe::AppendAsync(IOBuffer* data, int64_t* offset, AsyncIO* done,
                          const ControlArgs& control) {
  CHECK(data != nullptr);
  CHECK(!data->IsEmpty());
  Op op;
  op.type = APPEND;
  op.data = data;
  op.offset = offset;
  op.done = done;
  return Insert(&op, control);
}

void AIOPipe::Close(bool wait, AsyncIO* done) {
  Sync(wait, done, CLOSE);
  absl::MutexLock lock(&mu_);
  open_ = false;
}

// Queues a marker that writes nothing. Operations finish in queue order, so its completion means
// that those ahead of it are done. FORCE lets it into a full or sealed pipe, and memory_use 0
// keeps it out of the byte budget. The waiting form uses its own watcher and does not finish
// `done`.
void AIOPipe::Sync(bool wait, AsyncIO* done, OpType type) {
  Op op;
  op.type = type;
  ControlArgs control;
  control.memory_use = 0;
  control.action = BACK;
  control.mode = FORCE;
  if (!wait) {
    op.done = done;
    CHECK(Insert(&op, control));
    return;
  }
  auto* watcher = new AsyncIOWatcher;
  op.done = watcher;
  CHECK(Insert(&op, control));
  watcher->Wait();
  watcher->Abandon();
}

bool AIOPipe::IsOpen() {
  absl::MutexLock lock(&mu_);
  return open_;
}

bool AIOPipe::Insert(Op* op, const ControlArgs& control) {
  CHECK(IsOpen() || (control.mode == FORCE));
  op->memory_use = control.memory_use;
  const int64_t size = op->GetMemoryUse();
  // Only a warning: an operation larger than the whole budget can still be admitted once no bytes
  // are pending.
  if (memory_budget_ < size) {
    LOG(WARNING) << "Operation " << OpTypeName(op->type) << " alone requiring " << size
                 << " bytes, exceeding memory budget " << memory_budget_;
  }
  bool issued;
  {
    absl::MutexLock lock(&mu_);
    // FRONT skips the admission test whatever the mode is.
    if (control.action == FRONT) {
      queue_.push_front(*op);
    } else if (control.action != BACK) {
      LOG(FATAL) << "unexpected AIOPipe action " << static_cast<int>(control.action);
    } else if (control.mode == FORCE) {
      queue_.push_back(*op);
    } else {
      for (;;) {
        // The count covers queued operations, not the active one, while pending_bytes_ covers
        // both. With a budget of 4, a 6-byte operation enters at 0 pending bytes; a 1-byte one is
        // then refused, as 6 + 1 exceeds 4.
        const bool admitted =
            accepting_ && static_cast<int64_t>(queue_.size()) + 1 <= max_ops_ &&
            (pending_bytes_ <= 0 || pending_bytes_ + size <= memory_budget_);
        if (admitted) {
          queue_.push_back(*op);
          break;
        }
        if (control.mode == NONBLOCKING) {
          if (control.notify != nullptr) waiters_.insert(control.notify);
          return false;
        }
        if (LogAtLeast(2)) {
          LOG(INFO) << "AIOPipe " << this << " waits at queue size " << queue_.size()
                    << ", pending bytes " << pending_bytes_;
        }
        // Wakeups go to all blocked callers, and another may take the room first, so the loop
        // tests admission again after each one.
        cv_.Wait(&mu_);
      }
    }
    pending_bytes_ += size;
    issued = TryIssueLocked();
  }
  // Runs after mu_ is released, because execution locks it again and absl::Mutex is not reentrant.
  if (issued) ExecuteNoLock();
  return true;
}

// Moves the queue's head to active_ if nothing is active, finishing or suspended. On true the
// caller must release mu_ and call ExecuteNoLock; otherwise the operation stays active without
// being started and holds up the queue.
bool AIOPipe::TryIssueLocked() {
  if (!issuing_ || finishing_ || active_.type != NOP || queue_.empty()) return false;
  active_ = queue_.front();
  queue_.pop_front();
  if (LogAtLeast(2)) {
    LOG(INFO) << "AIOPipe " << this << " issues op " << OpTypeName(active_.type) << " @ "
              << active_.done;
  }
  return true;
}

// Hands the waiters to the caller, which finishes them after unlocking, since they may call back
// into the pipe. The set is emptied, so a waiter must register again for another notice.
void AIOPipe::SignalAndGetCallbacksLocked(std::vector<AsyncIO*>* callbacks) {
  cv_.SignalAll();
  callbacks->insert(callbacks->end(), waiters_.begin(), waiters_.end());
  waiters_.clear();
}

// The loop replaces recursion: an inline completion pushes its pipe and returns, and the pipe is
// executed from here at the same stack depth.
void AIOPipe::ExecuteNoLock() {
  bool& executing = IsExecuting().get();
  const bool saved = executing;
  executing = true;
  std::vector<FinishStackEntry>& stack = FinishStack().get();
  AIOPipe* current = this;
  while (current != nullptr) {
    current->ExecuteActive();
    current = nullptr;
    while (!stack.empty()) {
      const FinishStackEntry entry = stack.back();
      // Popped before it is acted on, because the waiter or pipe may push more entries or run a
      // nested loop over this same stack.
      stack.pop_back();
      if (entry.waiter != nullptr) {
        entry.waiter->Finish(0, 0);
      } else if (entry.pipe != nullptr) {
        current = entry.pipe;
        break;
      } else {
        LOG(FATAL) << "unexpected stack type";
      }
    }
  }
  // A nested call restores true, so the outer loop on this thread keeps receiving follow-up work.
  executing = saved;
}

void AIOPipe::ExecuteActive() {
  Op op;
  File* file;
  int64_t position;
  {
    absl::MutexLock lock(&mu_);
    // Copied under the lock, so the file and append position belong together even if Redirect runs
    // concurrently.
    op = active_;
    file = file_;
    position = position_;
  }
  // Nothing of this pipe is touched after the call below: the completion may
  // let its owner destroy it.
  switch (op.type) {
    case FLUSH:
    case CLOSE:
      Finish(0, 0);
      return;
    case PWRITE:
      break;
    case APPEND:
      if (op.offset != nullptr) *op.offset = position;
      op.position = position;
      break;
    default:
      LOG(FATAL) << "Unexpected op type " << static_cast<int>(op.type);
  }
  // A refused write gets no completion from the file, so the pipe finishes it here with error -1
  // and 0 bytes.
  if (!file->PWriteAsync(op.position, op.data, op.bytes, this)) Finish(-1, 0);
}

void AIOPipe::Finish(int error, int64_t bytes) {
  int64_t size;
  AsyncIO* done;
  OpType type;
  {
    absl::MutexLock lock(&mu_);
    if (LogAtLeast(2)) {
      LOG(INFO) << "AIOPipe " << this << " finishes op " << OpTypeName(active_.type) << " @ "
                << active_.done;
    }
    if (active_.type == NOP) return;
    if (active_.type == APPEND) position_ += bytes;
    // Taken before `done` runs, since the caller may free the data from then on.
    size = active_.GetMemoryUse();
    done = active_.done;
    type = active_.type;
    active_.Clear();
    // Keeps TryIssueLocked from starting the next operation while `done` runs unlocked, so
    // completions keep queue order.
    finishing_ = true;
  }
  if (done != nullptr) done->Finish(error, bytes);
  // The completion of a CLOSE may let the owner destroy the pipe, so no member is touched after
  // it. finishing_ stays true, and nothing queued behind the CLOSE is issued.
  if (type == CLOSE) return;
  std::vector<AsyncIO*> waiters;
  bool issued;
  {
    absl::MutexLock lock(&mu_);
    finishing_ = false;
    pending_bytes_ -= size;
    issued = TryIssueLocked();
    SignalAndGetCallbacksLocked(&waiters);
  }
  if (IsExecuting().get()) {
    if (LogAtLeast(2)) {
      LOG(INFO) << "Finish called inside ExecuteNoLock. Pushing follow-up "
                << "actions to aio_finish_stack.";
    }
    std::vector<FinishStackEntry>& stack = FinishStack().get();
    for (AsyncIO* waiter : waiters) stack.push_back({nullptr, waiter});
    // Pushed last and so popped first: the next operation runs before the waiters are told.
    if (issued) stack.push_back({this, nullptr});
    return;
  }
  if (issued) ExecuteNoLock();
  for (AsyncIO* waiter : waiters) waiter->Finish(0, 0);
}

void AIOPipe::Seal() {
  absl::MutexLock lock(&mu_);
  accepting_ = false;
  if (LogAtLeast(1)) LOG(INFO) << "AIOPipe " << this << " sealed";
}

void AIOPipe::Unseal() {
  std::vector<AsyncIO*> waiters;
  {
    absl::MutexLock lock(&mu_);
    accepting_ = true;
    SignalAndGetCallbacksLocked(&waiters);
    if (LogAtLeast(1)) LOG(INFO) << "AIOPipe " << this << " unsealed";
  }
  for (AsyncIO* waiter : waiters) waiter->Finish(0, 0);
}

void AIOPipe::Suspend() {
  absl::MutexLock lock(&mu_);
  issuing_ = false;
  if (LogAtLeast(1)) LOG(INFO) << "AIOPipe " << this << " suspended";
}

void AIOPipe::Resume() {
  bool issued;
  {
    absl::MutexLock lock(&mu_);
    issuing_ = true;
    issued = TryIssueLocked();
    if (LogAtLeast(1)) LOG(INFO) << "AIOPipe " << this << " resumed";
  }
  if (issued) ExecuteNoLock();
}

void AIOPipe::Clear() {
  std::vector<AsyncIO*> waiters;
  {
    absl::MutexLock lock(&mu_);
    // Frees room, so blocked inserters and registered waiters are woken below as they are after a
    // completion.
    queue_.clear();
    pending_bytes_ = active_.type == NOP ? 0 : active_.GetMemoryUse();
    SignalAndGetCallbacksLocked(&waiters);
    if (LogAtLeast(1)) LOG(INFO) << "AIOPipe " << this << " cleared";
  }
  for (AsyncIO* waiter : waiters) waiter->Finish(0, 0);
}

void AIOPipe::Redirect(File* outfile) {
  CHECK(outfile != nullptr);
  CHECK(outfile->SupportsAsyncWrite());
  int64_t start = 0;
  outfile->Tell(&start, file::Defaults()).IgnoreError();
  CHECK(start >= 0);
  if (LogAtLeast(1)) {
    LOG(INFO) << "AIOPipe " << this << " redirected to " << outfile->filename()
              << " starting at " << start;
  }
  absl::MutexLock lock(&mu_);
  file_ = outfile;
  position_ = start;
}

// A queued append takes its offset only when it runs, so moving the position under one would
// change where it lands.
void AIOPipe::AdvanceAppendPosition(int64_t pos) {
  absl::MutexLock lock(&mu_);
  CHECK(pos >= position_);
  CHECK(active_.type == NOP) << ": has active operation";
  CHECK(queue_.empty()) << ": has pending operation(s)";
  position_ = pos;
}

// Takes all values under one lock, so they agree with each other. pending_count leaves out the
// active operation, while bytes_to_write includes it. The active and queue pointers are optional
// and receive copies.
void AIOPipe::GetStatus(Stat* stat) {
  absl::MutexLock lock(&mu_);
  if (stat->active != nullptr) *stat->active = active_;
  if (stat->queue != nullptr) *stat->queue = queue_;
  stat->bytes_to_write = pending_bytes_;
  stat->pending_count = static_cast<int32_t>(queue_.size());
  stat->issuing = issuing_;
  stat->accepting = accepting_;
  stat->has_active_op = active_.type != NOP;
}

bool AIOPipe::Issuing() {
  Stat stat;
  GetStatus(&stat);
  return stat.issuing;
}

bool AIOPipe::HasActiveOp() {
  Stat stat;
  GetStatus(&stat);
  return stat.has_active_op;
}

int AIOPipe::PendingCount() {
  Stat stat;
  GetStatus(&stat);
  return stat.pending_count;
}

int64_t AIOPipe::BytesToWrite() {
  Stat stat;
  GetStatus(&stat);
  return stat.bytes_to_write;
}

int AIOPipe::Validate() {
  absl::MutexLock lock(&mu_);
  // Issuing is on and nothing is active or finishing, yet work is queued: some change missed its
  // TryIssueLocked call.
  if (issuing_ && !finishing_ && active_.type == NOP && !queue_.empty()) return 1;
  int64_t sum = active_.type == NOP ? 0 : active_.GetMemoryUse();
  for (const Op& op : queue_) sum += op.GetMemoryUse();
  if (sum == pending_bytes_) return 0;
  if (finishing_) return sum >= pending_bytes_ ? 0 : 2;
  return 3;
}
