// One operator scope as the inference runtime records it (a 3-slot event
// with one int32 argument, then the 2-slot scope leave) beside the growth of
// a std::vector<uint32_t> by five slots, and beside the scope's two clock
// reads alone.
#include <cstdint>
#include <memory>
#include <vector>

#include "benchmark/benchmark.h"
#include "tracing/event_buffer.h"
#include "tracing/event_definition.h"

namespace pelto {
namespace {

void BM_OperatorScope(benchmark::State& state) {
  static const EventIf<int32_t> op(EventDefinition::NextWireId(), 1, 0, "bench.op:node");
  PlatformInitializeThreading();
  auto buffer = std::make_unique<EventBuffer>(16384);
  int32_t node = 0;
  for (auto _ : state) {
    // Nothing consumes the chunks here: start over now and then.
    if ((node & 0x3FFFF) == 0x3FFFF) {
      state.PauseTiming();
      buffer = std::make_unique<EventBuffer>(16384);
      state.ResumeTiming();
    }
    op.InvokeSpecific(buffer.get(), node++);
    StandardEvents::ScopeLeave(buffer.get());
  }
}
BENCHMARK(BM_OperatorScope);

// Five push_backs: the same slots without time or publication. The vector
// is cleared when it reaches a chunk's size, as the buffer moves on.
void BM_VectorPushBack(benchmark::State& state) {
  std::vector<uint32_t> slots;
  slots.reserve(4096);
  uint32_t node = 0;
  for (auto _ : state) {
    if (slots.size() + 5 > 4096) slots.clear();
    slots.push_back(3);
    slots.push_back(node);
    slots.push_back(node++);
    slots.push_back(2);
    slots.push_back(node);
    benchmark::DoNotOptimize(slots.data());
  }
}
BENCHMARK(BM_VectorPushBack);

// The two time stamps of a scope alone: on a machine whose clock source
// makes reading the clock a call into the kernel, they are most of the cost.
void BM_TwoTimeStamps(benchmark::State& state) {
  PlatformInitializeThreading();
  for (auto _ : state) {
    benchmark::DoNotOptimize(NowMicros());
    benchmark::DoNotOptimize(NowMicros());
  }
}
BENCHMARK(BM_TwoTimeStamps);

}  // namespace
}  // namespace pelto
