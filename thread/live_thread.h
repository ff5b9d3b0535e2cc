// The registry of the threads the runtime knows: threads it started, the
// main thread (registered before main() runs) and foreign threads that
// register themselves. Each LiveThread carries the thread's name (prefix,
// "/" and the OS thread id), its creator's stack and its notes: short texts
// that code pushes while doing something worth reporting.
//
//   LiveThread* me = Thread_RegisterExternalThread("decoder");
//   LOG(INFO) << thread::DebugName();           // "decoder/12345"
//   thread::Note note("loading the dictionary");  // listed while it lives
//
// Registration takes no lock; visits take the registry's lock and release it
// while each visitor runs, and a thread that ends waits until no visitor uses
// its record.
#ifndef TOLVA_THREAD_LIVE_THREAD_H_
#define TOLVA_THREAD_LIVE_THREAD_H_

#include <pthread.h>
#include <sys/types.h>
#include <ucontext.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/base/internal/spinlock.h"
#include "absl/base/internal/thread_identity.h"
#include "absl/strings/string_view.h"

namespace thread {
class Note;
namespace internal {
struct LiveThreadRegistry;

// The links of the registry's circular list.
struct LiveThreadLinks {
  LiveThreadLinks* next = nullptr;
  LiveThreadLinks* prev = nullptr;
};

}  // namespace internal
}  // namespace thread

class LiveThread : private thread::internal::LiveThreadLinks {
 public:
  static constexpr int kMaxCreatorStackDepth = 64;

  // Describes the calling thread; "unnamed" stands for an empty prefix.
  explicit LiveThread(absl::string_view name_prefix);
  // Leaves the registry, first waiting for visitors that use the record.
  ~LiveThread();
  LiveThread(const LiveThread&) = delete;
  LiveThread& operator=(const LiveThread&) = delete;

  // Registers the record and hands it to the calling thread, which must have
  // none; the record is deleted when the thread ends.
  void MakeLive();

  // The stack of the thread that started this one (at most 64 addresses).
  void SetCreatorStack(const void* const* stack, int depth);

 private:
  friend struct thread::internal::LiveThreadRegistry;
  friend class thread::Note;
  friend pid_t LiveThread_OS_TID(const LiveThread*);
  friend pthread_t LiveThread_Pthread_TID(const LiveThread*);
  friend const char* LiveThread_NamePrefix(const LiveThread*);
  friend const char* LiveThread_Name(const LiveThread*);
  friend absl::base_internal::ThreadIdentity* LiveThread_Identity(const LiveThread*);
  friend int LiveThread_CreatorStack(const LiveThread*, int, const void**);
  friend std::vector<std::string> LiveThread_GetNotes(const LiveThread*, uint64_t*);
  friend uint64_t LiveThread_NotesVersion(const LiveThread*);
  friend bool LiveThread_ForEachNoteAsyncSignalSafe(const LiveThread*, void (*)(void*, const char*),
                                                    void*);

  pthread_t pthread_id_;
  absl::base_internal::ThreadIdentity* identity_;
  pid_t os_tid_;
  int creator_stack_depth_ = 0;
  char* name_prefix_;
  char* name_;
  LiveThread* pending_next_ = nullptr;
  uint64_t list_generation_ = 0;  // guarded by the registry's mutex
  int visit_count_ = 0;           // guarded by the registry's mutex
  const void* creator_stack_[kMaxCreatorStackDepth];
  mutable absl::base_internal::SpinLock notes_lock_;
  std::vector<const thread::Note*> notes_;  // oldest first
  std::atomic<uint64_t> notes_version_{0};
};

pid_t LiveThread_OS_TID(const LiveThread* thread);
pthread_t LiveThread_Pthread_TID(const LiveThread* thread);
const char* LiveThread_NamePrefix(const LiveThread* thread);
const char* LiveThread_Name(const LiveThread* thread);
absl::base_internal::ThreadIdentity* LiveThread_Identity(const LiveThread* thread);
// Copies min(depth, max) creator addresses to `out`; returns the count.
int LiveThread_CreatorStack(const LiveThread* thread, int max, const void** out);

// The calling thread's record; null when it has none. Async-signal-safe.
LiveThread* Thread_GetMyLiveThread();
// The calling thread's record, registered under `name` when it has none.
LiveThread* Thread_RegisterExternalThread(absl::string_view name);

// The thread's note texts, oldest first; `version` (may be null) receives the
// notes version they belong to, which every push and pop changes.
std::vector<std::string> LiveThread_GetNotes(const LiveThread* thread, uint64_t* version = nullptr);
// The thread's notes version alone, without locking. Async-signal-safe.
uint64_t LiveThread_NotesVersion(const LiveThread* thread);
// For signal handlers: calls `callback(arg, text)` for each note when the
// notes lock is free at once and answers true; false without waiting
// otherwise.
bool LiveThread_ForEachNoteAsyncSignalSafe(const LiveThread* thread,
                                           void (*callback)(void* arg, const char* text),
                                           void* arg);

using ThreadPicker = bool (*)(void* arg, const LiveThread* thread);
using ThreadVisitor = void (*)(void* arg, ucontext_t* context, const LiveThread* thread);

// For every live thread that `picker` accepts (all when null), runs
// `visitor` inside that thread (RunInThread, waiting at most `ms` each);
// returns how many of those runs failed.
int Thread_ForEach(ThreadPicker picker, void* picker_arg, ThreadVisitor visitor, void* visitor_arg,
                   int ms);

namespace thread {

// The calling thread's name; "undefined" when it has no record. With a fiber
// name set (base/sync/fiber_name.h): "<fiber> (<thread>)".
std::string DebugName();

// A note on the calling thread's record for as long as it lives. Notes nest:
// the newest is destroyed first. Nothing is noted on a thread without a
// record.
class Note {
 public:
  explicit Note(absl::string_view text);
  ~Note();
  Note(const Note&) = delete;
  Note& operator=(const Note&) = delete;

  const std::string& text() const { return text_; }

 private:
  std::string text_;
  LiveThread* owner_;
};

namespace internal {

// Visits every registered thread, the registry lock released around each
// call; threads registered meanwhile are not visited.
void VisitLiveThreads(void (*visitor)(void* arg, const LiveThread* thread), void* arg);
// The same without releasing the lock, for signal handlers: false, with
// nothing visited, when the registry is busy.
bool VisitLiveThreadsSignalSafe(void (*visitor)(void* arg, const LiveThread* thread), void* arg);
// The liveness tick of every thread's synchronisation state.
void TickLiveThreads();

}  // namespace internal
}  // namespace thread

#endif  // TOLVA_THREAD_LIVE_THREAD_H_
