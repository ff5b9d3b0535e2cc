// The two watcher threads a Thread::Start may start: the exit-timeout
// watcher ends a process whose exit() hangs, the liveness watcher ticks
// every thread and runs the watchdog check. Both are raw helper threads,
// not Thread objects, and both stay off unless their flags are set.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "absl/flags/flag.h"
#include "absl/log/check.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "base/logging/failure_callbacks.h"
#include "base/memory/malloc_extension.h"
#include "base/logging/stack_trace.h"
#include "thread/live_thread.h"
#include "thread/thread_stacks.h"
#include "thread/wait_state.h"
#include "thread/watchdog.h"

namespace {

// Set in the environment of a task run by the cluster's task manager, whose
// exit may take longer.
constexpr char kClusterTaskVariable[] = "OSTRAND_CLUSTER_TASK";

int32_t DefaultExitTimeoutSeconds() {
  return std::getenv(kClusterTaskVariable) != nullptr ? 180 : 30;
}

}  // namespace

ABSL_FLAG(int32_t, exit_timeout_seconds, DefaultExitTimeoutSeconds(),
          "Seconds exit() may take before the exit-timeout watcher ends the process.");
ABSL_FLAG(bool, watch_pthread_manager, false, "Start the exit-timeout watcher thread.");
ABSL_FLAG(bool, watch_thread_liveness, false,
          "Start the liveness watcher thread, which runs the watchdog checks.");

namespace {

#if defined(TOLVA_COVERAGE_BUILD)
constexpr bool kCoverageBuild = true;
#else
constexpr bool kCoverageBuild = false;
#endif

// Task migrations never happen on this platform.
int TaskMigrationCount() { return 0; }

void SleepSeconds(int seconds) { absl::SleepFor(absl::Seconds(seconds)); }

// A raw detached thread with a small stack; false when it could not start.
bool StartHelperThread(void* (*body)(void*), bool fatal) {
  pthread_attr_t attr;
  int err = pthread_attr_init(&attr);
  if (err == 0) err = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (fatal) CHECK(err == 0) << ": pthread_attr_setdetachstate " << strerror(err);
  if (err == 0) {
    const size_t page = static_cast<size_t>(getpagesize());
    err = pthread_attr_setstacksize(&attr, (28672 + page - 1) / page * page);
    if (fatal) CHECK(err == 0) << ": pthread_attr_setstacksize " << strerror(err);
  }
  pthread_t thread;
  if (err == 0) {
    err = pthread_create(&thread, &attr, body, nullptr);
    if (fatal) CHECK(err == 0) << ": can't start helper thread: " << strerror(err);
  }
  pthread_attr_destroy(&attr);
  return err == 0;
}

void* ExitKiller(void*) {
  const int timeout = absl::GetFlag(FLAGS_exit_timeout_seconds);
  const int migrations = TaskMigrationCount();
  SleepSeconds(kCoverageBuild ? 5 * timeout + 80 : timeout + 20);
  if (TaskMigrationCount() != migrations) SleepSeconds(15);
  _exit(2);
}

void* ExitTimeoutWatcher(void*) {
  Thread_RegisterExternalThread("ExitTimeoutWatcher");
  MallocExtension::MarkThreadIdle();
  {
    thread::WaitStateScope idle(thread::WaitState::kWaitingForWork);
    while (!base::ProcessIsDying()) SleepSeconds(1);
  }
  MallocExtension::MarkThreadBusy();
  const int timeout = absl::GetFlag(FLAGS_exit_timeout_seconds) * (kCoverageBuild ? 5 : 1);
  if (!StartHelperThread(ExitKiller, false)) _exit(2);
  const int migrations = TaskMigrationCount();
  SleepSeconds(timeout);
  if (TaskMigrationCount() != migrations) {
    static const char kDelayed[] = "exit() hanging: SIGTRAP delayed due to task migration\n";
    base::DebugWriteToStderr(kDelayed, nullptr);
    SleepSeconds(15);
  }
  base::DebugWriteToStderr("exit() hanging: killing process with SIGTRAP\n", nullptr);
  kill(GetMainThreadPid(), SIGTRAP);
  SleepSeconds(kCoverageBuild ? 75 : 15);
  base::DebugWriteToStderr("exit() hanging: exiting process with _exit()\n", nullptr);
  _exit(2);
}

void* LivenessWatcher(void*) {
  Thread_RegisterExternalThread("ThreadLivenessWatcher");
  MallocExtension::MarkThreadIdle();
  for (int pass = 0;; ++pass) {
    {
      thread::WaitStateScope idle(thread::WaitState::kWaitingForWork);
      SleepSeconds(1);
    }
    thread::internal::TickLiveThreads();
    if (pass % 3 == 0) WatchDog::CheckAlive();
  }
  return nullptr;
}

void SignalThatProcessIsDyingAtExit() { base::SignalThatProcessIsDying(); }

}  // namespace

namespace thread {
namespace internal {

void StartWatchersIfNecessary() {
  static std::atomic<bool> exit_watcher_started{false};
  static std::atomic<bool> liveness_watcher_started{false};
  if (absl::GetFlag(FLAGS_watch_pthread_manager) &&
      !exit_watcher_started.exchange(true, std::memory_order_acq_rel)) {
    std::atexit(SignalThatProcessIsDyingAtExit);
    StartHelperThread(ExitTimeoutWatcher, true);
  }
  if (absl::GetFlag(FLAGS_watch_thread_liveness) &&
      !liveness_watcher_started.exchange(true, std::memory_order_acq_rel)) {
    StartHelperThread(LivenessWatcher, true);
  }
}

}  // namespace internal
}  // namespace thread
