/*
 * Picks the process's default executor on first use and keeps it in one pointer guarded by
 * set_lock. DefaultExecutor() runs InitModule() once, which asks ChooseDefaultExecutor() unless
 * SetDefaultExecutor() has stored an executor already. A later SetDefaultExecutor() still changes
 * what following calls return, and the executor it replaces is not deleted.
 */
#include "thread/default_executor.h"

#include <algorithm>
#include <atomic>

#include "absl/base/const_init.h"
#include "absl/flags/flag.h"
#include "absl/log/log.h"
#include "absl/synchronization/mutex.h"
#include "base/sync/call_once.h"
#include "base/system/sysinfo.h"
#include "thread/thread_pool.h"

ABSL_FLAG(std::string, default_executor, "threadpool", "");
ABSL_FLAG(int32_t, default_executor_threads, 0, "");

namespace thread {
namespace {

ABSL_CONST_INIT absl::Mutex set_lock(absl::kConstInit);
Executor* default_executor ABSL_GUARDED_BY(set_lock) = nullptr;
std::atomic<uint32_t> module_init{0};

void InitModule() {
  absl::MutexLock lock(&set_lock);
  // The choice is made with set_lock held, so nothing it calls may use DefaultExecutor() or
  // SetDefaultExecutor().
  if (default_executor == nullptr) default_executor = thread_internal::ChooseDefaultExecutor();
}

}  // namespace

Executor* Executor::DefaultExecutor() {
  // Must come before the lock: InitModule() takes set_lock itself, and the mutex is not reentrant.
  base::CallOnce(&module_init, InitModule);
  absl::MutexLock lock(&set_lock);
  return default_executor;
}

void Executor::SetDefaultExecutor(Executor* e) {
  absl::MutexLock lock(&set_lock);
  default_executor = e;
}

}  // namespace thread

namespace thread_internal {

thread::Executor* DefaultThreadPoolExecutor() {
  static ThreadPool* const pool = [] {
    int threads = absl::GetFlag(FLAGS_default_executor_threads);
    // With the flag below 1, 8 processors give 8 threads, 64 give 32, and a count of 0 would still
    // give 1.
    if (threads < 1) threads = std::max(1, std::min(base::AvailableCPUs(), 32));
    auto* p = new ThreadPool("DefaultExecutor", threads);
    p->StartWorkers();
    return p;
  }();
  return pool;
}

thread::Executor* DefaultEventManager2Executor() { return nullptr; }

thread::Executor* ChooseDefaultExecutor() {
  const std::string choice = absl::GetFlag(FLAGS_default_executor);
  if (choice == "threadpool") {
    VLOG(1) << "Using thread pool as default executor, as requested";
    return DefaultThreadPoolExecutor();
  }
  if (choice == "eventmanager2") {
    if (thread::Executor* em2 = DefaultEventManager2Executor()) return em2;
    VLOG(1) << "EM2 not linked in; using thread pool as default executor";
    return DefaultThreadPoolExecutor();
  }
  LOG(FATAL) << "Unexpected value for --default_executor: \"" << choice << "\"";
  return nullptr;
}

}  // namespace thread_internal
