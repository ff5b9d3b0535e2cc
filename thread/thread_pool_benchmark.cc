// 10^6 empty closures on 8 workers, waited for with a blocking counter: the
// thread pool beside a plain queue of std::thread workers under one mutex
// and condition variable.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "absl/synchronization/blocking_counter.h"
#include "benchmark/benchmark.h"
#include "thread/thread_pool.h"

namespace {

constexpr int kWorkers = 8;
constexpr int kClosures = 1000000;

// The baseline: one deque of std::function under one mutex, workers woken
// through one condition variable.
class PlainQueuePool {
 public:
  explicit PlainQueuePool(int workers) {
    for (int i = 0; i < workers; ++i) {
      threads_.emplace_back([this] { Work(); });
    }
  }
  ~PlainQueuePool() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      // Set under the mutex so that a worker cannot test the predicate, miss the change and then
      // sleep through the notification.
      stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  void Schedule(std::function<void()> f) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      queue_.push_back(std::move(f));
    }
    ready_.notify_one();
  }

 private:
  void Work() {
    for (;;) {
      std::function<void()> f;
      {
        std::unique_lock<std::mutex> lock(mu_);
        ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // Checking the queue rather than stopping_ lets workers drain all remaining closures
        // before they exit.
        if (queue_.empty()) return;
        f = std::move(queue_.front());
        queue_.pop_front();
      }
      // The closure runs after the lock is released, so other workers can dequeue meanwhile.
      f();
    }
  }

  std::mutex mu_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

void BM_ThreadPoolEmptyClosures(benchmark::State& state) {
  ThreadPool pool("bench", kWorkers);
  pool.StartWorkers();
  for (auto _ : state) {
    absl::BlockingCounter done(kClosures);
    for (int i = 0; i < kClosures; ++i) pool.Schedule([&done] { done.DecrementCount(); });
    // The counter lives in this iteration's scope and closures hold a reference to it, so the wait
    // must come before the scope ends.
    done.Wait();
  }
  // Counts closures, not iterations: 3 iterations report 3000000 items.
  state.SetItemsProcessed(state.iterations() * kClosures);
}
// The work happens on other threads, so wall time is measured; the benchmark thread's CPU time
// would leave their share out.
BENCHMARK(BM_ThreadPoolEmptyClosures)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainQueueEmptyClosures(benchmark::State& state) {
  // The worker count and the loop match the benchmark above, so the two results differ by the pool
  // alone.
  PlainQueuePool pool(kWorkers);
  for (auto _ : state) {
    absl::BlockingCounter done(kClosures);
    for (int i = 0; i < kClosures; ++i) pool.Schedule([&done] { done.DecrementCount(); });
    done.Wait();
  }
  state.SetItemsProcessed(state.iterations() * kClosures);
}
BENCHMARK(BM_PlainQueueEmptyClosures)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
