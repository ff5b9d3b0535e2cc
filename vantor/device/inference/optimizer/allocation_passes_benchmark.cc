// TransientAllocationPass over blocks of 10^2 to 10^4 computed values: a
// chain of dispatches where each reads the values made one and eight steps
// before, so about nine values live at any point. The arena (with
// aliasing, as level 3 runs it) beside individual buffers; the counter
// "bytes" is the memory the block's deferred buffers ask for: the arena's
// high-water mark against the individual total.
#include <cstdint>
#include <memory>
#include <vector>

#include "benchmark/benchmark.h"
#include "testing/inference/device_test_rig.h"
#include "vantor/device/inference/ir/command_encoder.h"
#include "vantor/device/inference/optimizer/allocation_passes.h"
#include "vantor/device/inference/optimizer/device_placement_pass.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

constexpr int kChainWidth = 64;
constexpr int kChainReach = 8;

struct Chain {
  Chain() {
    rig.AddDriver("cpu", {{"cpu0", tolva_testing::kAllQueueCaps}});
    add = *rig.Load(tolva_testing::AddPipeline("add", kChainWidth), "cpu");
    input = *Tensor::Allocate(DataType::kFloat32, {1, kChainWidth});
    output = *Tensor::Allocate(DataType::kFloat32, {1, kChainWidth});
  }

  // `values` dispatch outputs, placed and ready for allocation.
  std::unique_ptr<CommandEncoder> Record(int values) {
    auto encoder = std::make_unique<CommandEncoder>();
    std::vector<TensorRef> made = {*encoder->Load(*input)};
    for (int i = 0; i < values; ++i) {
      const size_t count = made.size();
      TensorRef inputs[] = {made[count - 1], made[count > kChainReach ? count - kChainReach : 0]};
      made.push_back((*encoder->Dispatch(add, inputs, DevicePlacement()))[0]);
    }
    if (!encoder->Store(made.back(), *output).ok()) return nullptr;
    if (!DevicePlacementPass(rig.resolver()).Run(encoder->block()).ok()) return nullptr;
    return encoder;
  }

  tolva_testing::DeviceTestRig rig;
  std::shared_ptr<DeviceExecutableSet> add;
  std::unique_ptr<Tensor> input;
  std::unique_ptr<Tensor> output;
};

void RunTransientAllocation(benchmark::State& state, uint32_t options) {
  Chain chain;
  const int values = static_cast<int>(state.range(0));
  uint64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<CommandEncoder> encoder = chain.Record(values);
    if (encoder == nullptr) {
      state.SkipWithError("recording failed");
      break;
    }
    state.ResumeTiming();
    if (!TransientAllocationPass(options).Run(encoder->block()).ok()) {
      state.SkipWithError("allocation failed");
      break;
    }
    state.PauseTiming();
    bytes = 0;
    for (const auto& buffer : encoder->block()->deferred_buffers()) bytes += buffer->byte_length();
    encoder.reset();
    state.ResumeTiming();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetComplexityN(values);
  state.SetItemsProcessed(state.iterations() * values);
}

void BM_TransientAllocationArena(benchmark::State& state) {
  RunTransientAllocation(state,
                         TransientAllocationPass::kAliasing | TransientAllocationPass::kArena);
}
BENCHMARK(BM_TransientAllocationArena)->RangeMultiplier(10)->Range(100, 10000)->Complexity();

void BM_TransientAllocationIndividual(benchmark::State& state) {
  RunTransientAllocation(state, 0);
}
BENCHMARK(BM_TransientAllocationIndividual)->RangeMultiplier(10)->Range(100, 10000)->Complexity();

}  // namespace
}  // namespace inference
}  // namespace device
}  // namespace vantor
