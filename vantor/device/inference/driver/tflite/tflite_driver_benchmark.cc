// TfliteQueue::Dispatch (validation, predication, mapping and binding the
// buffers, then the run) beside Interpreter::Invoke of the same ADD graph on
// tensors the interpreter owns.
#include <memory>
#include <string>
#include <vector>

#include "absl/log/check.h"
#include "benchmark/benchmark.h"
#include "tensorflow/lite/kernels/register.h"
#include "testing/inference/bare_interpreter.h"
#include "testing/inference/pipeline_file_writer.h"
#include "vantor/device/inference/driver/device_manager.h"
#include "vantor/device/inference/driver/tflite/tflite_driver.h"

namespace vantor {
namespace device {
namespace inference {
namespace driver {
namespace tflite {
namespace {

// Loads the ADD pipeline through a DeviceManager, then times the dispatches alone, as all setup is
// done before the loop. The argument is the row width: 4 shows mostly the fixed cost of a
// dispatch, 1024 adds more work in the kernel.
void BM_TfliteQueueDispatch(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  DeviceManager manager;
  auto owned = std::make_unique<TfliteDriver>(
      std::make_shared<::tflite::ops::builtin::BuiltinOpResolverWithXNNPACK>(false), 1);
  // The manager takes ownership on the next line, so the pointer to the driver is kept first.
  TfliteDriver* driver = owned.get();
  CHECK_OK(manager.RegisterDevice(std::move(owned)));
  auto file = FlatBufferFile<PipelineDef>::FromString(
      "VIPE", tolva_testing::WritePipelineFile(tolva_testing::AddPipeline("add", width)));
  CHECK_OK(file.status());
  auto set = manager.LoadPipeline(*std::move(file), {DevicePlacement{}}, nullptr);
  CHECK_OK(set.status());
  auto allocate = [&] {
    return *driver->allocator()->Allocate(MemoryType::kDeviceLocal, BufferUsage::kAll,
                                          width * sizeof(float));
  };
  auto a = allocate(), b = allocate(), c = allocate();
  // Binding compares type and shape with the graph on each dispatch, so the attribute has to match
  // exactly: for width 4 it is float32 [1,4], backed by buffers of 16 bytes.
  const TensorAttr attr(DataType::kFloat32, Shape({1, width}));
  BufferBinding inputs[] = {{a.get(), attr}, {b.get(), attr}};
  BufferBinding outputs[] = {{c.get(), attr}};
  DeviceQueue::DispatchRequest request;
  request.executable = (*set)->executables()[0].get();
  request.input_buffers = inputs;
  request.output_buffers = outputs;
  DeviceQueue* queue = driver->dispatch_queues()[0];
  for (auto _ : state) CHECK_OK(queue->Dispatch(request));
}
BENCHMARK(BM_TfliteQueueDispatch)->Arg(4)->Arg(1024);

// The baseline: the same graph at the same widths, with no request to validate and no buffers to
// map or bind. The time BM_TfliteQueueDispatch takes beyond this one is the cost of the queue.
void BM_InterpreterInvoke(benchmark::State& state) {
  tolva_testing::BareInterpreter bare(
      tolva_testing::AddPipeline("add", static_cast<int>(state.range(0))));
  for (auto _ : state) CHECK(bare.interpreter()->Invoke() == kTfLiteOk);
}
BENCHMARK(BM_InterpreterInvoke)->Arg(4)->Arg(1024);

}  // namespace
}  // namespace tflite
}  // namespace driver
}  // namespace inference
}  // namespace device
}  // namespace vantor
