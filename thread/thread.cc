/*
 * Starts pthreads from Options and runs Thread::Run on them. Start fixes the settings, turns them
 * into pthread attributes, records the starter's stack and calls CreatePthread; the new thread
 * enters ThreadBody, which builds its LiveThread, waits for tid_set_sem_, registers and calls Run.
 * That semaphore holds the new thread back until the creator has finished with the object, which
 * matters because a detached thread deletes itself. Name and joinability must be set before Start,
 * and a joinable thread should be joined before its object is destroyed.
 */
#include "thread/thread.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/base/attributes.h"
#include "absl/base/const_init.h"
#include "absl/base/internal/raw_logging.h"
#include "absl/base/internal/spinlock.h"
#include "absl/base/internal/thread_identity.h"
#include "absl/flags/flag.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/escaping.h"
#include "absl/strings/str_cat.h"
#include "base/context/context.h"
#include "base/logging/failure_callbacks.h"
#include "base/memory/malloc_extension.h"
#include "base/init/ostrand_initializer.h"
#include "base/scheduling/downcalls.h"
#include "thread/closure_thread.h"
#include "thread/live_thread.h"
#include "thread/thread_control.h"
#include "thread/thread_stacks.h"

ABSL_FLAG(int32_t, default_thread_stack_size, 0,
          "Stack size in bytes of threads whose options leave it 0; 0: 1998848.");
ABSL_FLAG(int32_t, default_thread_stack_guard, 0,
          "Stack guard size in bytes of threads whose options leave it 0; 0: 1 MiB.");

namespace thread {
namespace {

constexpr size_t kDefaultStackSize = 0x1E8000;  // 1998848: not 2 MiB
constexpr size_t kDefaultGuardSize = 1 << 20;
constexpr size_t kMinimumStackSize = 16384;

// Rounds up to whole pages: with 4096-byte pages, 16385 becomes 20480, while 16384 stays as it is.
size_t RoundUpToPages(size_t size) {
  const size_t page = static_cast<size_t>(getpagesize());
  return (size + page - 1) / page * page;
}

}  // namespace

// The flags are read when an Options object is built, so a later change does not reach existing
// objects. A negative flag becomes 0, which stands for the built-in default; without the clamp the
// cast would make it a huge size.
Options::Options()
    : stack_size_(static_cast<size_t>(std::max(0, absl::GetFlag(FLAGS_default_thread_stack_size)))),
      guard_size_(
          static_cast<size_t>(std::max(0, absl::GetFlag(FLAGS_default_thread_stack_guard)))) {}

bool StackShouldIncludeGuardSize() { return false; }

namespace internal {

// Before the minimum and the rounding.
size_t RequiredStackSize(size_t option) {
  size_t multiplier = 1;
  // A missing property or a multiplier of 0 counts as 1, since multiplying by 0 would erase the
  // requested size.
  if (!MallocExtension::GetNumericProperty("dynamic_tool.stack_size_multiplier", &multiplier) ||
      multiplier == 0) {
    multiplier = 1;
  }
  return (option == 0 ? kDefaultStackSize : option) * multiplier;
}

// The minimum is applied before rounding. With a multiplier of 1 and 4096-byte pages, 1000 is
// raised to 16384, 20000 becomes 20480, and 0 gives the default 1998848, already 488 whole pages.
size_t StackSizeToSet(size_t option) {
  return RoundUpToPages(std::max(RequiredStackSize(option), kMinimumStackSize));
}

}  // namespace internal

// An empty prefix passes. "worker-2" is accepted, while "2nd" fails on its leading digit and "a/b"
// on the slash, which separates prefix and id in the full name.
bool IsValidThreadNamePrefix(absl::string_view prefix) {
  for (size_t i = 0; i < prefix.size(); ++i) {
    const char c = prefix[i];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool digit = c >= '0' && c <= '9';
    if (digit && i == 0) return false;
    if (!letter && !digit && c != '-' && c != '_') return false;
  }
  return true;
}

}  // namespace thread

namespace {

// The exit handlers run under this lock, in registration order.
ABSL_CONST_INIT absl::base_internal::SpinLock exit_handlers_lock(
    absl::kConstInit, absl::base_internal::SCHEDULE_KERNEL_ONLY);
// Allocated at the first registration and held by a plain pointer, so no static destructor takes
// the list away while threads may still use it.
std::vector<std::function<void()>>* exit_handlers = nullptr;  // guarded by the lock

// The detached thread behind StartDetachedThread: runs its callable inside
// the starter's context, then deletes itself.
class DetachedThread : public Thread {
 public:
  DetachedThread(const thread::Options& options, absl::string_view name_prefix,
                 absl::AnyInvocable<void() &&> fn)
      : Thread(options, name_prefix), fn_(std::move(fn)), context_(base::Context::kThread) {}

 protected:
  void Run() override {
    // Declared first and therefore destroyed last: the context scope closes before the object,
    // with the callable in it, is deleted. This also covers leaving by an exception.
    std::unique_ptr<DetachedThread> self(this);
    base::WithContext scope(std::move(context_));
    std::move(fn_)();
  }

 private:
  absl::AnyInvocable<void() &&> fn_;
  base::Context context_;
};

}  // namespace

Thread::Thread() {
  CHECK(0 == thread::internal::OsSemaphoreInit(&tid_set_sem_)) << (errno = EINVAL);
}

Thread::Thread(const thread::Options& options, absl::string_view name_prefix)
    : name_prefix_(name_prefix), options_(options) {
  // A bad prefix is only logged here and is kept; SetNamePrefix aborts on one instead.
  if (!thread::IsValidThreadNamePrefix(name_prefix)) {
    ABSL_RAW_LOG(ERROR,
                 "Thread name prefix \"%s\" contains a disallowed character: names may contain "
                 "only A-Z, a-z, 0-9, - and _ and may not start with a digit.",
                 absl::CEscape(name_prefix).c_str());
  }
  CHECK(0 == thread::internal::OsSemaphoreInit(&tid_set_sem_)) << (errno = EINVAL);
}

Thread::~Thread() {
  // Start sets this for joinable threads and Join clears it, so an object that was never started
  // is destroyed without a complaint.
  if (join_pending_) {
    ABSL_RAW_LOG(ERROR,
                 "Joinable thread was not joined.  This will likely leak resources associated "
                 "with the thread.");
  }
  if (thread::internal::OsSemaphoreDestroy(&tid_set_sem_) != 0) errno = EINVAL;
}

void Thread::SetJoinable(bool joinable) {
  // Start copies this option into the pthread attributes and join_pending_; a later change would
  // leave them disagreeing.
  ABSL_RAW_CHECK(!created_, "Only call SetJoinable() *before* Start!");
  options_.set_joinable(joinable);
}

void Thread::SetNamePrefix(absl::string_view name_prefix) {
  CHECK(!created_) << "Only call SetNamePrefix() *before* Start!";
  CHECK(thread::IsValidThreadNamePrefix(name_prefix))
      << "Thread name prefix " << '"' << absl::CEscape(name_prefix) << '"'
      << " contains a disallowed character.";
  name_prefix_ = std::string(name_prefix);
}

void Thread::RegisterExitHandler(std::function<void()> handler) {
  // Handlers run under a spin lock: an empty one would throw there.
  CHECK(handler != nullptr) << "An exit handler must not be empty";
  // The same lock is held while handlers run, and it is not recursive: a handler that registered
  // another one would wait on itself forever.
  absl::base_internal::SpinLockHolder lock(&exit_handlers_lock);
  if (exit_handlers == nullptr) exit_handlers = new std::vector<std::function<void()>>;
  exit_handlers->push_back(std::move(handler));
}

void Thread::Start() {
  CHECK(!created_) << "Thread is not restartable! Do not call Start() more than once.";
  created_ = true;
  // Set before the thread exists, as a detached object may be gone by the time CreatePthread
  // returns.
  join_pending_ = options_.joinable();

  Thread_InitStacksIfNecessary();
  thread::internal::StartWatchersIfNecessary();

  pthread_attr_t attr;
  CHECK_EQ(pthread_attr_init(&attr), 0);
  pthread_attr_setscope(&attr, PTHREAD_SCOPE_SYSTEM);
  const int detach = options_.joinable() ? PTHREAD_CREATE_JOINABLE : PTHREAD_CREATE_DETACHED;
  CHECK(pthread_attr_setdetachstate(&attr, detach) == 0);

  const size_t required = thread::internal::RequiredStackSize(options_.stack_size());
  if (VLOG_IS_ON(2)) ABSL_RAW_LOG(INFO, "Thread stack size: %ld", static_cast<long>(required));
  if (const int error =
          pthread_attr_setstacksize(&attr, thread::internal::StackSizeToSet(options_.stack_size()));
      error != 0) {
    ABSL_RAW_LOG(FATAL,
                 "pthread_attr_setstacksize: (%s) required_stack = %zu, PTHREAD_STACK_MIN= %zu",
                 strerror(error), required, thread::kMinimumStackSize);
  }
  // 0 selects the default of 1 MiB, so it cannot be used to ask for no guard at all.
  const size_t guard =
      options_.stack_guard_size() == 0 ? thread::kDefaultGuardSize : options_.stack_guard_size();
  if (const int error = pthread_attr_setguardsize(&attr, thread::RoundUpToPages(guard));
      error != 0) {
    ABSL_RAW_LOG(FATAL, "pthread_attr_setguardsize: (%s)", strerror(error));
  }

  if (options_.scheduling_policy() == thread::Options::kFifoScheduling) {
    CHECK(subcontainer_ == nullptr);
    // Without explicit scheduling, pthread_create would ignore the policy and priority set here
    // and copy the starter's.
    pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attr, SCHED_FIFO);
    sched_param param = {};
    // A negative priority means one below the highest: on Linux, where the FIFO maximum is 99,
    // that is 98.
    param.sched_priority =
        options_.priority() < 0 ? sched_get_priority_max(SCHED_FIFO) - 1 : options_.priority();
    pthread_attr_setschedparam(&attr, &param);
  }

  // Must precede creation: the new thread copies this stack before it waits on the semaphore.
  creator_stack_.CreateCurrent(0);
  CreatePthread(&attr);
  // Only the local attributes are used from here on, since a detached thread may already have
  // deleted this object.
  ABSL_RAW_CHECK(pthread_attr_destroy(&attr) == 0, "pthread_attr_destroy failed");
}

void Thread::CreatePthread(pthread_attr_t* attr) {
  int error = pthread_create(&handle_, attr, &Thread::ThreadBody, this);
  // Real-time scheduling needs privileges. Without root the thread is created with ordinary
  // scheduling instead; for root a refusal is unexpected and fatal. The priority goes back to 0,
  // the only value SCHED_OTHER accepts on Linux.
  if (error == EPERM && options_.scheduling_policy() == thread::Options::kFifoScheduling) {
    if (geteuid() == 0) ABSL_RAW_LOG(FATAL, "pthread_create: %s", strerror(error));
    ABSL_RAW_LOG(INFO, "###### Warning: not running as root -- can't use high-priority threads");
    pthread_attr_setinheritsched(attr, PTHREAD_INHERIT_SCHED);
    pthread_attr_setschedpolicy(attr, SCHED_OTHER);
    sched_param param = {};
    pthread_attr_setschedparam(attr, &param);
    error = pthread_create(&handle_, attr, &Thread::ThreadBody, this);
  }
  // Shortage of resources may pass, so up to 20 further attempts are made with growing pauses: 0.1
  // s after the first, 1.1 s after the second, 19.1 s after the last. That adds up to about 192 s
  // of waiting before the fatal error.
  for (int retry = 0; error == EAGAIN; ++retry) {
    if (retry == 20) {
      ABSL_RAW_LOG(FATAL,
                   "pthread_create failed due to being unable to allocate resources (e.g. memory, "
                   "tid) to construct the thread. This generally indicates that you are trying to "
                   "create too many threads; either by implementation error (leaking threads, "
                   "unbounded thread creation) or specification error (memory or address space "
                   "limits).");
    }
    error = pthread_create(&handle_, attr, &Thread::ThreadBody, this);
    if (error == EAGAIN) {
      ABSL_RAW_LOG(INFO, "pthread_create returned EAGAIN, trying again.");
      timespec pause = {retry, 100 * 1000 * 1000};
      // nanosleep writes the remaining time back into `pause`, so an interrupted sleep resumes
      // instead of starting over.
      while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
      }
    }
  }
  if (error != 0) ABSL_RAW_LOG(FATAL, "pthread_create: %s", strerror(error));
  // Lets ThreadBody go on. By now handle_ is stored, which pthread_create does not promise before
  // the new thread starts running. It must stay the last use of the object here.
  thread::internal::OsSemaphorePost(&tid_set_sem_);
}

void* Thread::ThreadBody(void* arg) {
  Thread* self = static_cast<Thread*>(arg);
  // The handler runs when the thread is ended by pthread_exit or cancellation, not on an ordinary
  // return from Run.
  pthread_cleanup_push(&Thread::ThreadExitHandler, self);
  // The record is owned by the thread's slot once live, and deleted when
  // the thread ends.
  auto* live = new LiveThread(self->name_prefix_);
  live->SetCreatorStack(const_cast<const void* const*>(self->creator_stack_.stack),
                        self->creator_stack_.depth);
  // A signal can interrupt the wait, which is then repeated; going on early could let Run delete
  // the object while the creator still uses it.
  while (thread::internal::OsSemaphoreWait(&self->tid_set_sem_) != 0 && errno == EINTR) {
  }
  // Linux refuses OS thread names longer than 15 bytes.
  char os_name[16];
  // Keeps the first 15 bytes: "translate/123456" becomes "translate/12345". strncpy adds no
  // terminator when it fills its limit, hence the next line.
  std::strncpy(os_name, LiveThread_Name(live), sizeof(os_name) - 1);
  os_name[sizeof(os_name) - 1] = '\0';
  pthread_setname_np(pthread_self(), os_name);
  live->MakeLive();

  if (const int level = self->options_.nice_priority_level(); level != 0) {
    // -1 is also a valid new nice value, so errno is cleared first and decides whether the call
    // failed.
    errno = 0;
    if (nice(level) == -1 && errno != 0) {
      LOG(ERROR) << "Error : " << strerror(errno) << "\n"
                 << "Could not change the nice priority level by " << level;
    } else {
      LOG(INFO) << "Changed the nice priority level by " << level;
    }
  }
  self->Run();
  // Removes the handler without running it. `self` must not be touched after Run, since a
  // DetachedThread has deleted itself by then. Push and pop are macros that have to stay paired in
  // the same block.
  pthread_cleanup_pop(0);
  return nullptr;
}

void Thread::ThreadExitHandler(void* /*arg*/) {
  // The report goes straight to stderr first and is then built again as a string for the log, so
  // it is already out if allocation or logging does not get through.
  base::DumpStackTrace(1, base::DebugWriteToStderr, nullptr);
  base::DumpAddressMap(base::DebugWriteToStderr, nullptr);
  thread::internal::WriteInterpreterLockHolder(base::DebugWriteToStderr, nullptr);
  std::string text;
  base::DumpStackTrace(1, base::DebugWriteToString, &text);
  base::DumpAddressMap(base::DebugWriteToString, &text);
  thread::internal::WriteInterpreterLockHolder(base::DebugWriteToString, &text);
  LOG(ERROR) << text;
  absl::base_internal::SpinLockHolder lock(&exit_handlers_lock);
  if (exit_handlers == nullptr) return;
  for (const std::function<void()>& handler : *exit_handlers) handler();
}

void Thread::Join() {
  CHECK(options_.joinable());
  CHECK(created_) << "Thread was not started before attempting to join";
  absl::base_internal::ThreadIdentity* identity =
      absl::base_internal::CurrentThreadIdentityIfPresent();
  // A thread without an identity has no counter to raise. Otherwise the count is one higher for
  // the duration of the join, marking this thread as blocked.
  std::atomic<int>* blocked = identity != nullptr ? identity->blocked_count_ptr : nullptr;
  if (blocked != nullptr) blocked->fetch_add(1, std::memory_order_relaxed);
  int result;
  {
    base::scheduling::ConditionalPotentiallyBlockingRegion region(true);
    result = pthread_join(handle_, nullptr);
  }
  if (blocked != nullptr) blocked->fetch_sub(1, std::memory_order_relaxed);
  // Any failure is fatal, including EDEADLK from a thread that joins itself; join_pending_ is
  // cleared only after a successful join.
  CHECK(0 == result) << ": Error code returned was " << result << ". "
                     << (result == EDEADLK ? "(Maybe thread tries to join itself?) " : "")
                     << "See the pthread_join man page for error codes.";
  join_pending_ = false;
}

void StartDetachedThread(absl::string_view name_prefix, absl::AnyInvocable<void() &&> fn) {
  StartDetachedThread(thread::Options(), name_prefix, std::move(fn));
}

void StartDetachedThread(const thread::Options& options, absl::string_view name_prefix,
                         absl::AnyInvocable<void() &&> fn) {
  // Nobody keeps a pointer to the object, so nobody could join it; it belongs to the new thread,
  // which deletes it after running `fn`.
  CHECK(!options.joinable()) << "A detached thread cannot be joinable";
  (new DetachedThread(options, name_prefix, std::move(fn)))->Start();
}

// The allocator's background thread; this system's allocator never asks for
// one.
REGISTER_MODULE_INITIALIZER(malloc_memory_release_thread, {
  if (thread::DeprecatedThreadControl::BackgroundThreadsAllowed() &&
      MallocExtension::NeedsProcessBackgroundActions()) {
    (new ClosureThread(thread::Options(), "MemoryReleaser", [] {
      MallocExtension::ProcessBackgroundActions();
    }))->Start();
  }
});
