// Recording one decoder step of about 200 commands into a fresh encoder:
// indexed loads, embedding gathers, dispatches of two executable sets,
// reshapes, splits, concatenations, casts and indexed stores per layer.
#include <memory>
#include <vector>

#include "benchmark/benchmark.h"
#include "testing/inference/device_test_rig.h"
#include "util/status/status_macros.h"
#include "vantor/device/inference/ir/command_encoder.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

// The hidden and output shapes and the loop in Record share this count, so a layer index stays
// inside their leading axis.
constexpr int kStepLayers = 16;
constexpr int kStepWidth = 4;

struct DecoderStep {
  DecoderStep() {
    rig.AddDriver("cpu", {{"cpu0", tolva_testing::kAllQueueCaps}});
    add = *rig.Load(tolva_testing::AddPipeline("add", kStepWidth), "cpu");
    accumulate = *rig.Load(tolva_testing::AccumulatePipeline("accumulate", {1}, kStepWidth), "cpu");
    hidden = *Tensor::Allocate(DataType::kFloat32, {kStepLayers, kStepWidth});
    state = *Tensor::Allocate(DataType::kFloat32, {1, kStepWidth});
    embeddings = *Tensor::Allocate(DataType::kFloat32, {16, kStepWidth});
    output = *Tensor::Allocate(DataType::kFloat32, {kStepLayers, kStepWidth});
  }

  absl::Status Record(CommandEncoder* encoder) {
    ASSIGN_OR_RETURN(TensorRef table, encoder->Constant(*embeddings));
    ASSIGN_OR_RETURN(TensorRef carried, encoder->Load(*state));
    for (int32_t layer = 0; layer < kStepLayers; ++layer) {
      const int32_t index[] = {layer};
      ASSIGN_OR_RETURN(TensorRef x, encoder->Load(*hidden, index));
      // The table has 16 rows, so the remainder keeps the row in range: layer 15 reads row 15, and
      // a layer 17 would read row 1. With 16 layers the rows all differ, so no row constant
      // repeats within a step.
      const int32_t row[] = {layer % 16};
      ASSIGN_OR_RETURN(TensorRef embedded, encoder->Gather(table, row, 0));
      TensorRef add_inputs[] = {x, embedded};
      ASSIGN_OR_RETURN(std::vector<TensorRef> sum,
                       encoder->Dispatch(add, add_inputs, DevicePlacement()));
      // The sum becomes {4}, is split into two halves of {2}, joined back to {4} and expanded to
      // {1,4}, the shape of the carried state it is dispatched with.
      ASSIGN_OR_RETURN(TensorRef flat, encoder->Reshape(sum[0], Shape({kStepWidth})));
      ASSIGN_OR_RETURN(std::vector<TensorRef> halves, encoder->Split(flat, 2, 0));
      ASSIGN_OR_RETURN(TensorRef joined, encoder->Concat(halves, 0));
      ASSIGN_OR_RETURN(TensorRef row_value, encoder->ExpandDims(joined, 0));
      ASSIGN_OR_RETURN(TensorRef quantised,
                       encoder->Cast(row_value, DataType::kUint8, QuantizationParams(128, 0.1)));
      ASSIGN_OR_RETURN(TensorRef restored, encoder->Cast(quantised, DataType::kFloat32));
      TensorRef step_inputs[] = {restored, carried};
      ASSIGN_OR_RETURN(std::vector<TensorRef> step,
                       encoder->Dispatch(accumulate, step_inputs, DevicePlacement()));
      // The second output is the state for the next layer's dispatch, which chains the layers; the
      // last one is stored after the loop.
      carried = step[1];
      RETURN_IF_ERROR(encoder->Store(step[0], *output, index));
    }
    return encoder->Store(carried, *state);
  }

  // Members are destroyed in reverse order, so the rig outlives the executable sets loaded through
  // it.
  tolva_testing::DeviceTestRig rig;
  std::shared_ptr<DeviceExecutableSet> add;
  std::shared_ptr<DeviceExecutableSet> accumulate;
  std::unique_ptr<Tensor> hidden;
  std::unique_ptr<Tensor> state;
  std::unique_ptr<Tensor> embeddings;
  std::unique_ptr<Tensor> output;
};

// Pipelines and tensors are set up once, outside the timed loop. An iteration covers building,
// filling and destroying one encoder; the commands are recorded but not evaluated.
void BM_RecordDecoderStep(benchmark::State& state) {
  DecoderStep step;
  size_t commands = 0;
  for (auto _ : state) {
    CommandEncoder encoder;
    if (!step.Record(&encoder).ok()) state.SkipWithError("recording failed");
    commands = encoder.block()->commands().size();
    benchmark::DoNotOptimize(encoder.block());
  }
  state.counters["commands"] = static_cast<double>(commands);
  // Items are commands, so the reported rate is commands per second. The last count can stand for
  // the whole run because the same step is recorded in every iteration.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(commands));
}
BENCHMARK(BM_RecordDecoderStep);

}  // namespace
}  // namespace inference
}  // namespace device
}  // namespace vantor
