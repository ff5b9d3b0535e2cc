/*
 * Serial queues keep their own list and borrow one pool worker at a time to drain it; global
 * queues pass each item straight to the pool; the main queue only stores items until Take removes
 * them. RunWork marks the running queue in a thread-local, which IsCurrent, the checks in Sync and
 * CurrentQueueLabel read. Delayed work sits in Timer until it is due, then enters its queue
 * through the ordinary Async, behind whatever already waits there.
 */
#include "platform/dispatch/queue.h"

#include <unistd.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "absl/base/thread_annotations.h"
#include "absl/log/check.h"
#include "absl/synchronization/mutex.h"
#include "absl/synchronization/notification.h"
#include "platform/dispatch/internal/main_queue.h"
#include "platform/dispatch/internal/worker_pool.h"

namespace platform::dispatch {
namespace {

thread_local const Queue* current_queue = nullptr;

class SerialQueue : public Queue {
 public:
  explicit SerialQueue(std::string label) : Queue(std::move(label)) {}

  void Async(Work work) override {
    bool start;
    {
      absl::MutexLock lock(&mu_);
      items_.push_back(std::move(work));
      // Only the call that finds no drain under way submits one. Three Async calls on an idle
      // queue, made before a worker starts, give one Submit and one Drain that runs all three
      // items.
      start = !draining_;
      draining_ = true;
    }
    if (start) {
      internal::WorkerPool::Get().Submit(
          [self = std::static_pointer_cast<SerialQueue>(shared_from_this())] { self->Drain(); });
    }
  }

 private:
  // One worker at a time drains the queue, which keeps its items in order.
  void Drain() {
    while (true) {
      Work work;
      {
        absl::MutexLock lock(&mu_);
        if (items_.empty()) {
          // Cleared under the same lock that saw the list empty. With a gap between the two, an
          // Async could add an item, still see draining_ true and submit nothing, leaving the item
          // stranded.
          draining_ = false;
          return;
        }
        work = std::move(items_.front());
        items_.pop_front();
      }
      RunWork(work);
    }
  }

  absl::Mutex mu_;
  std::deque<Work> items_ ABSL_GUARDED_BY(mu_);
  bool draining_ ABSL_GUARDED_BY(mu_) = false;
};

class GlobalConcurrentQueue : public Queue {
 public:
  explicit GlobalConcurrentQueue(std::string label) : Queue(std::move(label)) {}

  void Async(Work work) override {
    // A raw pointer is enough here: the instances are made in GlobalQueue, whose array is never
    // deleted.
    internal::WorkerPool::Get().Submit(
        [this, work = std::move(work)]() mutable { RunWork(work); });
  }
};

// One thread holds the delayed work of every queue and hands each item to its
// queue when it is due.
class Timer {
 public:
  static Timer& Get() {
    static Timer* timer = new Timer;  // never destroyed: its thread outlives main
    return *timer;
  }

  void Schedule(std::chrono::steady_clock::time_point due, std::shared_ptr<Queue> queue,
                Work work) {
    std::lock_guard<std::mutex> lock(mu_);
    // The sequence number keeps keys unique and items with equal due times in scheduling order;
    // with the time alone as key, emplace would drop the second of them.
    items_.emplace(std::make_pair(due, next_seq_++), Item{std::move(queue), std::move(work)});
    if (!started_) {
      started_ = true;
      std::thread([this] { Loop(); }).detach();
    }
    // Loop may be asleep until a later item is due, so it is woken to look at the first item
    // again.
    cv_.notify_one();
  }

 private:
  struct Item {
    std::shared_ptr<Queue> queue;
    Work work;
  };

  void Loop() {
    std::unique_lock<std::mutex> lock(mu_);
    while (true) {
      if (items_.empty()) {
        cv_.wait(lock);
        continue;
      }
      auto first = items_.begin();
      if (std::chrono::steady_clock::now() < first->first.first) {
        cv_.wait_until(lock, first->first.first);
        continue;
      }
      Item item = std::move(first->second);
      items_.erase(first);
      // Async and the release of the queue run without mu_, since either may destroy or run into
      // code that calls Schedule, which takes mu_ itself.
      lock.unlock();
      item.queue->Async(std::move(item.work));
      item.queue.reset();
      lock.lock();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::pair<std::chrono::steady_clock::time_point, uint64_t>, Item> items_;
  uint64_t next_seq_ = 0;
  bool started_ = false;
};

}  // namespace

void Queue::AsyncAfter(absl::Duration delay, Work work) {
  if (delay <= absl::ZeroDuration()) {
    Async(std::move(work));
    return;
  }
  auto due = std::chrono::steady_clock::now() + absl::ToChronoNanoseconds(delay);
  Timer::Get().Schedule(due, shared_from_this(), std::move(work));
}

void Queue::Sync(Work work) {
  CHECK(!IsCurrent()) << "Sync on queue \"" << label_
                      << "\" from its own work would wait for ever";
  // IsCurrent is false on the main thread between work items, yet waiting there would still block
  // the one thread that can run the item.
  CHECK(!(this == MainQueue().get() && IsMainThread()))
      << "Sync on the main queue from the main thread would wait for ever";
  absl::Notification done;
  Async([&work, &done] {
    work();
    done.Notify();
  });
  done.WaitForNotification();
}

bool Queue::IsCurrent() const { return current_queue == this; }

void Queue::RunWork(Work& work) {
  // Saved rather than reset to null because work can nest: an item may pump the main queue and so
  // run another item before it returns.
  const Queue* outer = current_queue;
  current_queue = this;
  work();
  work = nullptr;  // captured state goes while the queue is still marked
  current_queue = outer;
}

namespace internal {

MainQueueImpl& MainQueueImpl::Get() {
  // Never destroyed: other threads may still queue work while the process
  // exits.
  static auto* queue = new std::shared_ptr<MainQueueImpl>(std::make_shared<MainQueueImpl>());
  return **queue;
}

void MainQueueImpl::Async(Work work) {
  absl::MutexLock lock(&mu_);
  items_.push_back(std::move(work));
}

bool MainQueueImpl::Take(absl::Time deadline, bool honor_stop, Work* work) {
  absl::MutexLock lock(&mu_);
  mu_.AwaitWithDeadline(
      absl::Condition(this, honor_stop ? &MainQueueImpl::HasItemsOrStop : &MainQueueImpl::HasItems),
      deadline);
  // Stop is tested before the items, so queued work stays queued. Clearing the flag makes one stop
  // end one loop and lets a later RunMainLoop run.
  if (honor_stop && stop_) {
    stop_ = false;
    return false;
  }
  if (items_.empty()) return false;
  *work = std::move(items_.front());
  items_.pop_front();
  return true;
}

void MainQueueImpl::Stop() {
  absl::MutexLock lock(&mu_);
  stop_ = true;
}

}  // namespace internal

std::shared_ptr<Queue> MainQueue() { return internal::MainQueueImpl::Get().shared_from_this(); }

std::shared_ptr<Queue> GlobalQueue(Qos qos) {
  // Indexed by the value of Qos, so the entries must follow the enumerators' order: kDefault is 2
  // and picks "global.default".
  static const auto* queues = new std::array<std::shared_ptr<Queue>, 5>{
      std::make_shared<GlobalConcurrentQueue>("global.background"),
      std::make_shared<GlobalConcurrentQueue>("global.utility"),
      std::make_shared<GlobalConcurrentQueue>("global.default"),
      std::make_shared<GlobalConcurrentQueue>("global.user-initiated"),
      std::make_shared<GlobalConcurrentQueue>("global.user-interactive"),
  };
  return (*queues)[static_cast<int>(qos)];
}

std::shared_ptr<Queue> NewSerialQueue(std::string label) {
  return std::make_shared<SerialQueue>(std::move(label));
}

bool IsMainThread() {
  // Asked on every hop between queues; a thread's answer never changes, and
  // the two system calls cost microseconds each on a virtual machine.
  thread_local const bool main_thread = gettid() == getpid();
  return main_thread;
}

std::string CurrentQueueLabel() {
  return current_queue == nullptr ? std::string() : current_queue->label();
}

}  // namespace platform::dispatch
