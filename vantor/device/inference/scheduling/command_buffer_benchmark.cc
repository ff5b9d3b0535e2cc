// CommandBuffer::Evaluate (optimisation and issue) of chains of 10^2 to
// 10^4 commands, each link a load, a cast, a dispatch and a store of a
// [1, 64] float tensor, at optimisation levels 0 and 3, beside a memcpy of
// the bytes the links move. The loaded tensor is quantised, so the cast
// does work at every level. Recording the encoder is outside the timing.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "benchmark/benchmark.h"
#include "testing/inference/device_test_rig.h"
#include "vantor/device/base/ref_ptr.h"
#include "vantor/device/inference/scheduling/command_buffer.h"
#include "vantor/device/inference/scheduling/inference_session_flags.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

constexpr int kEvaluatedWidth = 64;
constexpr int kEvaluatedCommandsPerLink = 4;
// Load, cast, two dispatch inputs, the dispatch output and the store.
constexpr int64_t kEvaluatedBytesPerLink = 6 * kEvaluatedWidth * sizeof(float);

struct EvaluatedChain {
  EvaluatedChain() {
    rig.AddDriver("cpu", {{"cpu0", tolva_testing::kAllQueueCaps}});
    add = *rig.Load(tolva_testing::AddPipeline("add", kEvaluatedWidth), "cpu");
    input = *Tensor::Allocate(DataType::kFloat32, {1, kEvaluatedWidth}, QuantizationParams(0, 0.5));
    output = *Tensor::Allocate(DataType::kFloat32, {1, kEvaluatedWidth});
  }

  std::unique_ptr<CommandEncoder> Record(int links) {
    auto encoder = std::make_unique<CommandEncoder>();
    for (int i = 0; i < links; ++i) {
      TensorRef x = *encoder->Load(*input);
      TensorRef y = *encoder->Cast(x, DataType::kFloat32, QuantizationParams());
      TensorRef inputs[] = {y, y};
      TensorRef sum = (*encoder->Dispatch(add, inputs, DevicePlacement()))[0];
      if (!encoder->Store(sum, *output).ok()) return nullptr;
    }
    return encoder;
  }

  tolva_testing::DeviceTestRig rig;
  std::shared_ptr<DeviceExecutableSet> add;
  std::unique_ptr<Tensor> input;
  std::unique_ptr<Tensor> output;
};

void BM_Evaluate(benchmark::State& state, int level) {
  absl::FlagSaver saver;
  absl::SetFlag(&FLAGS_command_buffer_opt, level);
  const int links = static_cast<int>(state.range(0)) / kEvaluatedCommandsPerLink;
  EvaluatedChain chain;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<CommandEncoder> encoder = chain.Record(links);
    CommandBuffer buffer(chain.rig.resolver());
    if (encoder == nullptr || !buffer.Merge(std::move(encoder)).ok()) {
      state.SkipWithError("recording failed");
      break;
    }
    auto fence = make_ref<Fence>();
    state.ResumeTiming();
    if (!buffer.Evaluate(fence.get()).ok()) {
      state.SkipWithError("evaluation failed");
      break;
    }
    state.PauseTiming();
    // A fence must be waited upon before it goes.
    if (!fence->OnNotify().TryWait().ok()) state.SkipWithError("fence failed");
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * links * kEvaluatedBytesPerLink);
  state.SetComplexityN(state.range(0));
}

void BM_EvaluateLevel0(benchmark::State& state) { BM_Evaluate(state, 0); }
void BM_EvaluateLevel3(benchmark::State& state) { BM_Evaluate(state, 3); }

void BM_MemcpyOfTheBytesMoved(benchmark::State& state) {
  const int links = static_cast<int>(state.range(0)) / kEvaluatedCommandsPerLink;
  std::vector<char> source(kEvaluatedBytesPerLink), target(kEvaluatedBytesPerLink);
  for (auto _ : state) {
    for (int i = 0; i < links; ++i) {
      std::memcpy(target.data(), source.data(), kEvaluatedBytesPerLink);
      benchmark::DoNotOptimize(target.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(state.iterations() * links * kEvaluatedBytesPerLink);
  state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_EvaluateLevel0)->RangeMultiplier(10)->Range(100, 10000)->Complexity();
BENCHMARK(BM_EvaluateLevel3)->RangeMultiplier(10)->Range(100, 10000)->Complexity();
BENCHMARK(BM_MemcpyOfTheBytesMoved)->RangeMultiplier(10)->Range(100, 10000)->Complexity();

}  // namespace
}  // namespace inference
}  // namespace device
}  // namespace vantor
