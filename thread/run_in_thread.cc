/*
 * Carries one request at a time to another thread by means of a signal. Run and TryRun serialise
 * callers on request_mu_, publish the request under lock_, signal the target and wait on sem_. The
 * handler, on the target, runs the function under lock_, sets done_ and posts sem_. The semaphore
 * merely wakes the caller; done_ is what tells whether the function ran.
 */
#include "thread/run_in_thread.h"

#include <cerrno>
#include <csignal>

#include "absl/log/check.h"
#include "base/logging/signal_handler_settings.h"

RunInThread* RunInThread::instance_ = nullptr;
pthread_once_t RunInThread::instance_init_once_ = PTHREAD_ONCE_INIT;

RunInThread::RunInThread() { CHECK(0 == thread::internal::OsSemaphoreInit(&sem_)); }

int RunInThread::SignalNumber() { return RunInThreadSignalNumber(); }

void RunInThread::InitInstance() {
  instance_ = new RunInThread;
  if (ShouldInstallDefaultSignalHandler("runinthread", SignalNumber())) {
    instance_->InstallSignalHandler();
  }
}

RunInThread* RunInThread::Instance() {
  pthread_once(&instance_init_once_, InitInstance);
  return instance_;
}

void RunInThread::InstallSignalHandlerForTesting() {
  RunInThread* instance = Instance();
  absl::MutexLock lock(&instance->request_mu_);
  if (!instance->installed_) instance->InstallSignalHandler();
}

void RunInThread::InstallSignalHandler() {
  const int signo = SignalNumber();
  struct sigaction action = {};
  action.sa_sigaction = SignalHandler;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  if (UseAlternateStackForSignal(signo)) action.sa_flags |= SA_ONSTACK;
  // Other signals are held back while the handler runs, except those removed below, so that a
  // fault inside the requested function is still delivered.
  sigfillset(&action.sa_mask);
  for (int kept : {SIGILL, SIGTRAP, SIGABRT, SIGFPE, SIGBUS, SIGSEGV, SIGTERM, SIGPROF}) {
    sigdelset(&action.sa_mask, kept);
  }
  sigaction(signo, &action, nullptr);
  // Counts as installed even when sigaction failed: no second attempt.
  installed_ = true;
}

bool RunInThread::IsRegistered() {
  struct sigaction current;
  if (sigaction(SignalNumber(), nullptr, &current) != 0) return false;
  return (current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == SignalHandler;
}

bool RunInThread::Run(const LiveThread* t, Function fn, void* arg, int ms) {
  absl::MutexLock lock(&request_mu_);
  return RunLocked(t, fn, arg, ms);
}

bool RunInThread::TryRun(const LiveThread* t, Function fn, void* arg, int ms) {
  if (!request_mu_.TryLock()) return false;
  const bool ran = RunLocked(t, fn, arg, ms);
  request_mu_.Unlock();
  return ran;
}

bool RunInThread::RunLocked(const LiveThread* t, Function fn, void* arg, int ms) {
  if (!installed_) return false;
  {
    // The lock is dropped again before signalling, because the handler takes it, possibly on this
    // very thread when a caller targets itself.
    absl::base_internal::SpinLockHolder holder(&lock_);
    fn_ = fn;
    arg_ = arg;
    target_ = t;
    done_ = false;
  }
  NotifyThread(t, ms);
  absl::base_internal::SpinLockHolder holder(&lock_);
  // Withdraws the request, so a signal that arrives late finds no function to call and `arg` may
  // go away. Taking the lock first also waits out a function still running, and done_ then counts
  // it as run even after a timeout.
  fn_ = nullptr;
  return done_;
}

int RunInThread::NotifyThread(const LiveThread* t, int ms) {
  const pthread_t target = LiveThread_Pthread_TID(t);
  if (const int error = pthread_kill(target, SignalNumber()); error != 0) return error;
  while (pthread_kill(target, 0) == 0) {
    {
      absl::base_internal::SpinLockHolder holder(&lock_);
      if (done_) return 0;
    }
    // Only a timeout ends the wait here. An interrupted wait, or a post left over from an earlier
    // request, goes round again to look at done_.
    if (thread::internal::OsSemaphoreTimedWait(&sem_, ms < 0 ? 0 : ms) != 0 && errno == ETIMEDOUT) {
      return ETIMEDOUT;
    }
  }
  return ESRCH;
}

void RunInThread::SignalHandler(int /*sig*/, siginfo_t* /*info*/, void* context) {
  // The handler may interrupt code that is about to read errno, so the value is put back at the
  // end.
  const int saved_errno = errno;
  if (const LiveThread* me = Thread_GetMyLiveThread(); me != nullptr && instance_ != nullptr) {
    {
      absl::base_internal::SpinLockHolder holder(&instance_->lock_);
      if (instance_->fn_ != nullptr && instance_->target_ == me) {
        instance_->fn_(instance_->arg_, static_cast<ucontext_t*>(context), me);
        instance_->done_ = true;
      }
    }
    thread::internal::OsSemaphorePost(&instance_->sem_);
  }
  errno = saved_errno;
}
