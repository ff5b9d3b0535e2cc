/*
 * Supplies the bodies an implementation inherits for the optional pool operations it does not
 * override. The setters log an error and return without effect, so a caller learns of a missing
 * feature from the log alone. The getters differ: watchdog_timeout() logs and gives 0, while
 * thread_options() ends the process.
 */
#include "thread/abstract_thread_pool.h"

#include <cstdlib>

#include "absl/log/log.h"

namespace {

constexpr char kLacks[] = "this implementation of AbstractThreadPool does not ";

}  // namespace

AbstractThreadPool::~AbstractThreadPool() = default;

int AbstractThreadPool::num_pending_closures() const { return queue_count(); }

void AbstractThreadPool::SetWatchdogTimeout(long /*seconds*/) {
  LOG(ERROR) << kLacks << "implement SetWatchdogTimeout.";
}

void AbstractThreadPool::SetWatchdogCallback(Callback1<WatchDog*>* /*callback*/) {
  LOG(ERROR) << kLacks << "implement SetWatchdogCallback.";
}

long AbstractThreadPool::watchdog_timeout() const {
  LOG(ERROR) << kLacks << "implement the watchdog_timeout method.";
  // 0 also stands for workers that run without a watchdog.
  return 0;
}

const thread::Options& AbstractThreadPool::thread_options() const {
  // The result is a reference and there is no object here to refer to, so the call is fatal.
  LOG(FATAL) << kLacks << "implement the thread_options method.";
  std::abort();  // not reached
}

void AbstractThreadPool::SetStackSize(size_t /*size*/) {
  LOG(ERROR) << kLacks << "implement SetStackSize.";
}

void AbstractThreadPool::SetFIFOScheduling() {
  LOG(ERROR) << kLacks << "implement SetFIFOScheduling.";
}

void AbstractThreadPool::SetNiceLevel(int /*level*/) {
  LOG(ERROR) << kLacks << "implement SetNiceLevel.";
}

void AbstractThreadPool::SetThreadNamePrefix(absl::string_view /*prefix*/) {
  LOG(ERROR) << kLacks << "implement SetThreadNamePrefix.";
}

void AbstractThreadPool::SetWatchdogCallback(Closure* /*callback*/) {
  LOG(ERROR) << kLacks << "implement SetWatchdogCallback.";
}
