// Scheduler::Execute of an encoder that recorded nothing, and of one
// recorded step of a one-ADD pipeline (feeds loaded, dispatched through the
// TensorFlow Lite driver, fetch stored, fence waited on), beside a bare
// Interpreter::Invoke of the same graph on tensors the interpreter owns.
#include <memory>
#include <string>
#include <vector>

#include "absl/log/check.h"
#include "benchmark/benchmark.h"
#include "tensorflow/lite/kernels/register.h"
#include "testing/inference/bare_interpreter.h"
#include "testing/inference/pipeline_file_writer.h"
#include "vantor/device/inference/driver/tflite/tflite_driver.h"
#include "vantor/device/inference/session/inference_session_encoder.h"
#include "vantor/device/inference/scheduling/scheduler.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

void BM_SchedulerExecuteEmpty(benchmark::State& state) {
  Scheduler scheduler;
  for (auto _ : state) CHECK_OK(scheduler.Execute(std::make_unique<CommandEncoder>()));
}
BENCHMARK(BM_SchedulerExecuteEmpty);

void BM_SchedulerExecuteStep(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  Scheduler scheduler;
  CHECK_OK(scheduler.device_manager()->RegisterDevice(
      std::make_unique<driver::tflite::TfliteDriver>(
          std::make_shared<::tflite::ops::builtin::BuiltinOpResolverWithXNNPACK>(false), 1)));
  auto file = FlatBufferFile<PipelineDef>::FromString(
      "VIPE", tolva_testing::WritePipelineFile(tolva_testing::AddPipeline("add", width)));
  CHECK_OK(file.status());
  const DevicePlacement placements[] = {DevicePlacement()};
  auto session = InferenceSessionEncoder::CreateSessionWithTargets(
      scheduler.device_manager(), *std::move(file), {*Target::FromString("tflite:cpu:float")},
      placements);
  CHECK_OK(session.status());
  for (auto _ : state) {
    auto encoder = std::make_unique<CommandEncoder>();
    CHECK_OK((*session)->EncodeStep(encoder.get()));
    CHECK_OK(scheduler.Execute(std::move(encoder)));
  }
}
BENCHMARK(BM_SchedulerExecuteStep)->Arg(4)->Arg(1024);

void BM_StepInterpreterInvoke(benchmark::State& state) {
  tolva_testing::BareInterpreter bare(
      tolva_testing::AddPipeline("add", static_cast<int>(state.range(0))));
  for (auto _ : state) CHECK(bare.interpreter()->Invoke() == kTfLiteOk);
}
BENCHMARK(BM_StepInterpreterInvoke)->Arg(4)->Arg(1024);

}  // namespace
}  // namespace inference
}  // namespace device
}  // namespace vantor
