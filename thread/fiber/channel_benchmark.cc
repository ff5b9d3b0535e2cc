// 10^4 ints per iteration from a writer thread to a reader: a channel of
// capacity 200 beside moodycamel's BlockingConcurrentQueue (unbounded; its
// consumer blocks on a semaphore when the queue is empty).
#include <thread>

#include "benchmark/benchmark.h"
#include "concurrentqueue/blockingconcurrentqueue.h"
#include "thread/fiber/channel.h"

namespace {

constexpr int kValues = 10000;

void BM_ChannelCapacity200(benchmark::State& state) {
  thread::Channel<int> ch(200);
  for (auto _ : state) {
    std::thread writer([&] {
      thread::Writer<int> w = ch.writer();
      for (int i = 0; i < kValues; ++i) w.Write(i);
    });
    int v = 0;
    int64_t sum = 0;
    for (int i = 0; i < kValues; ++i) {
      ch.Get(&v);
      sum += v;
    }
    writer.join();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_ChannelCapacity200)->UseRealTime();

void BM_BlockingConcurrentQueue(benchmark::State& state) {
  moodycamel::BlockingConcurrentQueue<int> queue(200);
  for (auto _ : state) {
    std::thread writer([&] {
      for (int i = 0; i < kValues; ++i) queue.enqueue(i);
    });
    int v = 0;
    int64_t sum = 0;
    for (int i = 0; i < kValues; ++i) {
      queue.wait_dequeue(v);
      sum += v;
    }
    writer.join();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_BlockingConcurrentQueue)->UseRealTime();

}  // namespace
