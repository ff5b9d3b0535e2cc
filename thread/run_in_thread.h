// Makes another live thread run a function inside a signal handler, with
// that thread's signal context: how the stacks of other threads are taken.
//
//   if (!RunInThread::Instance()->Run(target, CaptureStack, &trace, 10)) ...
//
// The handler is installed only when the process base allows a default
// handler for the signal (ShouldInstallDefaultSignalHandler); where it does
// not, every Run and TryRun answers false at once.
#ifndef TOLVA_THREAD_RUN_IN_THREAD_H_
#define TOLVA_THREAD_RUN_IN_THREAD_H_

#include <pthread.h>
#include <signal.h>
#include <ucontext.h>

#include "absl/base/internal/spinlock.h"
#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "thread/live_thread.h"
#include "thread/os_semaphore.h"

class RunInThread {
 public:
  using Function = void (*)(void* arg, ucontext_t* context, const LiveThread* thread);

  static RunInThread* Instance();

  // Runs `fn(arg, context, t)` in `t`'s signal handler, waiting at most `ms`
  // milliseconds for an answer; true when it ran. One request at a time.
  bool Run(const LiveThread* t, Function fn, void* arg, int ms);
  // The same, but false at once when another request is in progress.
  bool TryRun(const LiveThread* t, Function fn, void* arg, int ms);

  // Whether the signal's handler is this facility's.
  static bool IsRegistered();

  // The signal used: a real-time signal nothing else in the process handles.
  static int SignalNumber();

  // Installs the handler even where the process base would not; for tests
  // of the signalling itself.
  static void InstallSignalHandlerForTesting();

 private:
  RunInThread();
  static void InitInstance();
  static void SignalHandler(int sig, siginfo_t* info, void* context);
  void InstallSignalHandler();

  bool RunLocked(const LiveThread* t, Function fn, void* arg, int ms)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(request_mu_);
  // Signals `t` and waits for its answer; 0 or an error number.
  int NotifyThread(const LiveThread* t, int ms);

  static RunInThread* instance_;
  static pthread_once_t instance_init_once_;

  thread::internal::OsSemaphore sem_;
  absl::Mutex request_mu_;
  Function fn_ = nullptr;
  void* arg_ = nullptr;
  const LiveThread* target_ = nullptr;
  absl::base_internal::SpinLock lock_;  // guards the request and done_
  bool done_ = false;
  bool installed_ = false;
};

#endif  // TOLVA_THREAD_RUN_IN_THREAD_H_
