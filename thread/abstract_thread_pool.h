// The pool-specific operations between thread::Executor and ThreadPool:
// worker start, thread options, watchdog and queue figures. The optional
// ones have default bodies that log that an implementation lacks them.
#ifndef TOLVA_THREAD_ABSTRACT_THREAD_POOL_H_
#define TOLVA_THREAD_ABSTRACT_THREAD_POOL_H_

#include <cstddef>
#include <string>

#include "absl/strings/string_view.h"
#include "base/context/callback.h"
#include "thread/executor.h"
#include "thread/thread.h"

class WatchDog;

class AbstractThreadPool : public thread::Executor {
 public:
  ~AbstractThreadPool() override;

  // queue_count().
  int num_pending_closures() const override;

  virtual void StartWorkers() = 0;
  // Seconds; 0: workers run without a watchdog.
  virtual void SetWatchdogTimeout(long seconds);
  // Null or repeatable; owned.
  virtual void SetWatchdogCallback(Callback1<WatchDog*>* callback);
  virtual long watchdog_timeout() const;
  virtual const thread::Options& thread_options() const;
  virtual int queue_count() const = 0;
  virtual int queue_capacity() const = 0;
  virtual std::string thread_name_prefix() const = 0;
  virtual void SetStackSize(size_t size);
  virtual void SetFIFOScheduling();
  virtual void SetNiceLevel(int level);
  virtual void SetThreadNamePrefix(absl::string_view prefix);
  // Null or repeatable: run on expiry, whatever the watchdog.
  virtual void SetWatchdogCallback(Closure* callback);
};

#endif  // TOLVA_THREAD_ABSTRACT_THREAD_POOL_H_
