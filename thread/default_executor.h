// The process-wide default executor behind thread::Executor::DefaultExecutor:
// normally the thread pool "DefaultExecutor", sized to the processors.
//
//   thread::Executor::DefaultExecutor()->Schedule([] { Refresh(); });
//
// --default_executor chooses it once, at the first call: "threadpool", or
// "eventmanager2", which no executor here serves, so the pool is used too;
// any other value is fatal. SetDefaultExecutor before that first call wins
// and the flag is never read.
#ifndef TOLVA_THREAD_DEFAULT_EXECUTOR_H_
#define TOLVA_THREAD_DEFAULT_EXECUTOR_H_

#include <cstdint>
#include <string>

#include "absl/flags/declare.h"
#include "thread/executor.h"

ABSL_DECLARE_FLAG(std::string, default_executor);      // "threadpool"
ABSL_DECLARE_FLAG(int32_t, default_executor_threads);  // below 1: the processors, at most 32

namespace thread_internal {

// The default thread pool, made and started once, never freed.
thread::Executor* DefaultThreadPoolExecutor();
// The event-manager executor; none is built in: null.
thread::Executor* DefaultEventManager2Executor();
// The executor the flag names.
thread::Executor* ChooseDefaultExecutor();

}  // namespace thread_internal

#endif  // TOLVA_THREAD_DEFAULT_EXECUTOR_H_
