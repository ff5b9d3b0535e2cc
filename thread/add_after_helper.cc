/*
 * Holds each delayed task in two places: a runner queued on the timing executor and an entry in
 * pending_, both pointing to one CancellableClosure. When the runner fires, or shutdown gets there
 * first, that closure runs CompleteAndRemoveFromMap(), which passes the task to add_. Runner and
 * entry own a reference each, so either may go first. mu_ guards the map, the counter and the
 * shutdown flag, and is not held while add_ runs.
 */
#include "thread/add_after_helper.h"

#include <memory>
#include <utility>

#include "absl/log/log.h"
#include "absl/time/clock.h"
#include "base/context/to_callback.h"
#include "base/time/walltime.h"
#include "thread/executor.h"
#include "thread/timed_call.h"
#include "util/callback/cancellable_closure.h"

namespace thread {
namespace {

// Runs everything on the timer thread, without re-establishing the
// caller's execution context.
class TimedCallExecutor : public Executor {
 public:
  void Schedule(absl::AnyInvocable<void() &&> f) override { ScheduleAt(absl::Now(), std::move(f)); }
  bool TrySchedule(absl::AnyInvocable<void() &&> f) override {
    ScheduleAt(absl::Now(), std::move(f));
    return true;
  }
  bool ScheduleIfReadyToRun(absl::AnyInvocable<void() &&> /*f*/) override { return false; }
  void ScheduleAfterForMigration(absl::Duration d, absl::AnyInvocable<void() &&> f) override {
    TimedCall::RunAt(base::ToWallTime(absl::Now() + d), std::move(f));
  }
  void ScheduleAt(absl::Time t, absl::AnyInvocable<void() &&> f) override {
    TimedCall::RunAt(base::ToWallTime(t), std::move(f));
  }
  int num_pending_closures() const override { return 0; }
};

Executor* SingletonTimedCallExecutor() {
  // Never freed, so helpers destroyed during process exit can still use it.
  static Executor* const instance = new TimedCallExecutor;
  return instance;
}

}  // namespace

AddAfterHelper::AddAfterHelper(Executor* executor, AddFunction add)
    : executor_(executor != nullptr ? executor : SingletonTimedCallExecutor()),
      add_(std::move(add)) {}

AddAfterHelper::~AddAfterHelper() {
  // An owner that has already shut down skips the hand-over here. Either way pending_ must be
  // empty below, because AddTaskForCompletion() refuses new entries once the flag is set.
  if (!IsShuttingDown()) ShutdownAndRunPendingImmediately();
  absl::MutexLock lock(&mu_);
  if (!pending_.empty()) {
    LOG(ERROR) << "Something got through AddAfterHelper::ScheduleAddAfter() after executor shut "
                  "down.";
  }
}

absl::AnyInvocable<void() &&> AddAfterHelper::RunnerTask(util::callback::CancellableClosure* cc) {
  struct Unref {
    void operator()(util::callback::CancellableClosure* c) const { c->Unref(); }
  };
  return [runner = std::unique_ptr<util::callback::CancellableClosure, Unref>(cc)]() mutable {
    // Giving up ownership before Run() leaves the deleter to the unrun case only.
    runner.release()->Run();
  };
}

void AddAfterHelper::ScheduleAddAfter(absl::Duration delay, Closure* c) {
  absl::AnyInvocable<void() &&> task;
  if (c->IsRepeatable()) {
    task = [c] { c->Run(); };
  } else {
    // A task destroyed unrun deletes its closure.
    task = [owned = std::unique_ptr<Closure>(c)]() mutable { owned.release()->Run(); };
  }
  util::callback::CancellableClosure* cc = AddTaskForCompletion(std::move(task));
  // After shutdown the task is already destroyed, and a one-shot closure with it.
  if (cc == nullptr) return;
  executor_->ScheduleAfterForMigration(delay, RunnerTask(cc));
}

void AddAfterHelper::ScheduleAddAfterAt(absl::Time when, absl::AnyInvocable<void() &&> task) {
  util::callback::CancellableClosure* cc = AddTaskForCompletion(std::move(task));
  if (cc == nullptr) return;
  executor_->ScheduleAt(when, RunnerTask(cc));
}

util::callback::CancellableClosure* AddAfterHelper::AddTaskForCompletion(
    absl::AnyInvocable<void() &&> task) {
  absl::MutexLock lock(&mu_);
  if (shutting_down_) return nullptr;
  // The counter only rises, under mu_, so n (1 for the first task) leads back to this task's
  // entry.
  const int64_t n = ++sequence_;
  Closure* complete = ToCallback([this, n, task = std::move(task)]() mutable {
    CompleteAndRemoveFromMap(n, std::move(task));
  });
  util::callback::CancellableClosure* cc = util::callback::CancellableClosure::New(complete);
  auto [it, inserted] = pending_.emplace(n, cc);
  if (!inserted) {
    LOG(ERROR) << "Sequence number re-used. AddAfterHelper may crash if it's deleted too soon "
                  "after this.";
    it->second = cc;
  }
  return cc;
}

void AddAfterHelper::CompleteAndRemoveFromMap(int64_t n, absl::AnyInvocable<void() &&> task) {
  // Called before the entry is removed and without mu_: a shutdown in the meantime still finds the
  // closure and waits for it, and add_ may itself schedule more delayed work.
  add_(std::move(task));
  util::callback::CancellableClosure* done = nullptr;
  {
    absl::MutexLock lock(&mu_);
    auto it = pending_.find(n);
    // Shutdown has taken the map over, and its loop drops the entry's reference instead.
    if (it == pending_.end()) return;
    done = it->second;
    pending_.erase(it);
  }
  done->Unref();
}

void AddAfterHelper::ShutdownAndRunPendingImmediately() {
  absl::flat_hash_map<int64_t, util::callback::CancellableClosure*> pending;
  {
    absl::MutexLock lock(&mu_);
    shutting_down_ = true;
    // Emptying the map under the same lock that sets the flag leaves no gap for a late task. The
    // closures then run without mu_, which CompleteAndRemoveFromMap() has to lock.
    pending.swap(pending_);
  }
  for (auto& [n, cc] : pending) {
    cc->WaitUntil(util::callback::CancellableClosure::kForever,
                  util::callback::CancellableClosure::kRunInCaller);
    cc->Unref();
  }
}

bool AddAfterHelper::IsShuttingDown() const {
  absl::MutexLock lock(&mu_);
  return shutting_down_;
}

}  // namespace thread
