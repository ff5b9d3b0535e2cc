// The runtime's own operating-system threads. A subclass supplies Run();
// the thread is started once with its options and a name prefix, registers
// itself as a live thread named "<prefix>/<OS thread id>", remembers its
// creator's stack, and is joined when it was made joinable.
//
//   class Decoder : public Thread {
//    public:
//     Decoder() : Thread(JoinableOptions(), "decoder") {}
//     void Run() override { ... }
//   };
//   Decoder decoder;
//   decoder.Start();
//   decoder.Join();
//
//   StartDetachedThread("flusher", [] { Flush(); });   // deletes itself
//
// Setters take effect only before Start; a second Start, Join of a thread
// that is not joinable or not started, and a late SetJoinable or
// SetNamePrefix are fatal.
#ifndef TOLVA_THREAD_THREAD_H_
#define TOLVA_THREAD_THREAD_H_

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "absl/flags/declare.h"
#include "absl/functional/any_invocable.h"
#include "absl/strings/string_view.h"
#include "base/logging/stack_trace.h"
#include "thread/os_semaphore.h"

ABSL_DECLARE_FLAG(int32_t, default_thread_stack_size);   // 0: 1998848 bytes
ABSL_DECLARE_FLAG(int32_t, default_thread_stack_guard);  // 0: 1 MiB

namespace thread {

class CpuSubContainer;

class Options {
 public:
  static constexpr int kNormalScheduling = 1;
  static constexpr int kFifoScheduling = 3;  // first-in-first-out real time

  // Stack and guard sizes from their flags; normal scheduling, priority -1,
  // nice level 0, not joinable.
  Options();

  // 0: 1998848 bytes at start.
  size_t stack_size() const { return stack_size_; }
  Options& set_stack_size(size_t size) {
    stack_size_ = size;
    return *this;
  }
  // 0: 1 MiB at start.
  size_t stack_guard_size() const { return guard_size_; }
  Options& set_stack_guard_size(size_t size) {
    guard_size_ = size;
    return *this;
  }
  int scheduling_policy() const { return policy_; }
  Options& set_scheduling_policy(int policy) {
    policy_ = policy;
    return *this;
  }
  // Real-time priority; below 0: one below the policy's highest.
  int priority() const { return priority_; }
  Options& set_priority(int priority) {
    priority_ = priority;
    return *this;
  }
  // Applied by the new thread itself when not 0.
  int nice_priority_level() const { return nice_level_; }
  Options& set_nice_priority_level(int level) {
    nice_level_ = level;
    return *this;
  }
  bool joinable() const { return joinable_; }
  Options& set_joinable(bool joinable) {
    joinable_ = joinable;
    return *this;
  }

 private:
  size_t stack_size_;
  size_t guard_size_;
  int policy_ = kNormalScheduling;
  int priority_ = -1;
  int nice_level_ = 0;
  bool joinable_ = false;
};

// False: the stack size never includes the guard.
bool StackShouldIncludeGuardSize();

// A-Z, a-z, 0-9, '-' and '_', not starting with a digit; "" is valid.
bool IsValidThreadNamePrefix(absl::string_view prefix);

namespace internal {
// The stack size a start gives a thread whose stack-size option is
// `option`: 1998848 for 0, times the allocator's multiplier, at least 16384
// bytes, in whole pages.
size_t StackSizeToSet(size_t option);
}  // namespace internal

}  // namespace thread

class Thread {
 public:
  Thread();
  // A prefix that breaks the name rule is kept and logged.
  Thread(const thread::Options& options, absl::string_view name_prefix);
  virtual ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  void SetJoinable(bool joinable);
  // Fatal for a prefix that breaks the name rule.
  void SetNamePrefix(absl::string_view name_prefix);
  void SetStackSize(size_t size) { options_.set_stack_size(size); }
  void SetFIFOScheduling() { options_.set_scheduling_policy(thread::Options::kFifoScheduling); }
  void set_nice_priority_level(int level) { options_.set_nice_priority_level(level); }
  // Not owned.
  void SetInitialCpuSubContainer(thread::CpuSubContainer* subcontainer) {
    subcontainer_ = subcontainer;
  }

  void Start();
  void Join();

  const thread::Options& options() const { return options_; }
  const std::string& name_prefix() const { return name_prefix_; }
  // Valid once Start has returned.
  pthread_t tid() const { return handle_; }

  // Adds a handler run, in registration order, when any of these threads
  // ends inside Run() through thread exit or cancellation. Fatal for an
  // empty handler.
  static void RegisterExitHandler(std::function<void()> handler);

 protected:
  virtual void Run() = 0;

 private:
  static void* ThreadBody(void* arg);
  static void ThreadExitHandler(void* arg);
  void CreatePthread(pthread_attr_t* attr);

  pthread_t handle_{};
  thread::internal::OsSemaphore tid_set_sem_;
  bool created_ = false;
  bool join_pending_ = false;
  std::string name_prefix_;
  thread::Options options_;
  thread::CpuSubContainer* subcontainer_ = nullptr;
  base::SavedStackTrace creator_stack_;
};

// Starts a thread that runs `fn` inside the caller's execution context and
// then deletes itself. The options must not be joinable.
void StartDetachedThread(absl::string_view name_prefix, absl::AnyInvocable<void() &&> fn);
void StartDetachedThread(const thread::Options& options, absl::string_view name_prefix,
                         absl::AnyInvocable<void() &&> fn);

#endif  // TOLVA_THREAD_THREAD_H_
