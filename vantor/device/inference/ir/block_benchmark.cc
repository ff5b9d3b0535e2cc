// Block evaluation of load/store pairs on the host queue beside memcpy of
// the same bytes, and dependency queries over long command graphs.
#include <cstring>
#include <memory>
#include <vector>

#include "base/memory/arena.h"
#include "benchmark/benchmark.h"
#include "testing/inference/host_test_driver.h"
#include "vantor/device/inference/ir/block.h"
#include "vantor/device/inference/ir/data_movement_commands.h"
#include "vantor/device/inference/ir/restructuring_commands.h"
#include "vantor/device/inference/sync/resource_set.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

constexpr int kPairBytes = 4096;

// Each pair loads 4 KiB of a source into a value's buffer and stores it into
// a target: two copies per pair.
void BM_EvaluateLoadStorePairs(benchmark::State& state) {
  const int pairs = static_cast<int>(state.range(0));
  tolva_testing::HostTestDriver driver("cpu");
  Allocator* allocator = driver.allocator();
  auto allocate = [&](size_t size) {
    return *allocator->Allocate(MemoryType::kDeviceLocal, BufferUsage::kAll, size);
  };
  std::shared_ptr<Buffer> source = allocate(size_t{kPairBytes} * pairs);
  std::shared_ptr<Buffer> target = allocate(size_t{kPairBytes} * pairs);
  UnsafeArena arena(1 << 16);
  ValueAllocator values(&arena);
  Block block(&arena, &values, 0);
  const TensorAttr attr(DataType::kUint8, {kPairBytes});
  for (int i = 0; i < pairs; ++i) {
    LoadCommand* load = *LoadCommand::Append(&block, attr, source, uint64_t{kPairBytes} * i);
    load->set_device_queue(driver.queue(0));
    if (!load->output(0)->MakeBuffer(allocate(kPairBytes)).ok()) state.SkipWithError("buffer");
    StoreCommand* store = *StoreCommand::Append(&block, load->output(0), target,
                                                uint64_t{kPairBytes} * i, kPairBytes);
    store->set_device_queue(driver.queue(0));
  }
  auto evaluate = [&] {
    ResourceSet resources;
    EvaluationContext context{&resources};
    if (!block.Evaluate(&context).ok()) state.SkipWithError("evaluation failed");
  };
  // The first run faults in the zeroed pages of the buffers, which the
  // memcpy baseline touched when it built its vectors.
  evaluate();
  for (auto _ : state) evaluate();
  state.SetBytesProcessed(state.iterations() * int64_t{2} * kPairBytes * pairs);
}
BENCHMARK(BM_EvaluateLoadStorePairs)->Arg(100)->Arg(1000)->Arg(10000);

// The same two copies per pair with memcpy.
void BM_MemcpyPairs(benchmark::State& state) {
  const int pairs = static_cast<int>(state.range(0));
  std::vector<char> source(size_t{kPairBytes} * pairs, 1);
  std::vector<char> target(source.size());
  std::vector<std::vector<char>> middle(pairs, std::vector<char>(kPairBytes));
  for (auto _ : state) {
    for (int i = 0; i < pairs; ++i) {
      std::memcpy(middle[i].data(), source.data() + size_t{kPairBytes} * i, kPairBytes);
      std::memcpy(target.data() + size_t{kPairBytes} * i, middle[i].data(), kPairBytes);
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{2} * kPairBytes * pairs);
}
BENCHMARK(BM_MemcpyPairs)->Arg(100)->Arg(1000)->Arg(10000);

// A ladder: every command reads the outputs of the two before it, so paths
// from the last command back to the first value double at every step.
void BM_HasDependencyLadder(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  UnsafeArena arena(1 << 16);
  ValueAllocator values(&arena);
  Block block(&arena, &values, 0);
  const TensorAttr attr(DataType::kFloat32, {1});
  auto scalar_buffer = [] {
    return Buffer::Allocate(MemoryType::kHostLocal, BufferUsage::kAll, 4);
  };
  // Defined before the graph and read by nothing in it: a query for it
  // visits every command.
  Value* unrelated = (*LoadCommand::Append(&block, attr, scalar_buffer(), 0))->output(0);
  LoadCommand* first = *LoadCommand::Append(&block, attr, scalar_buffer(), 0);
  Value* previous = first->output(0);
  Value* current = (*IdentityCommand::Append(&block, previous))->output(0);
  for (int i = 2; i < count; ++i) {
    Value* pair[] = {previous, current};
    previous = current;
    current = (*ConcatCommand::Append(&block, pair, 0))->output(0);
    // Keep the rank and size small: fold back to [1] with a split.
    current = (*SplitCommand::Append(&block, current, {1}, 0))->output(0);
  }
  Command* last = current->definition();
  if (!block.HasDependency(first->output(0), last) || block.HasDependency(unrelated, last)) {
    state.SkipWithError("wrong answer");
  }
  for (auto _ : state) benchmark::DoNotOptimize(block.HasDependency(unrelated, last));
  state.SetComplexityN(count);
}
BENCHMARK(BM_HasDependencyLadder)->Arg(100)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN);

}  // namespace
}  // namespace inference
}  // namespace device
}  // namespace vantor
