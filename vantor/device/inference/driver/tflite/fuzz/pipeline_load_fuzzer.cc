// Inference pipeline files from outside, loaded onto the TensorFlow Lite
// driver and run: a file the verifier accepts may still lack tables or name
// indices out of range, and must then be refused with an error, never read.
// A load that succeeds gives a set with edges of readable attributes, and
// every variant of it dispatches (or fails with an error) over buffers
// sized from those attributes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "tensorflow/lite/kernels/register.h"
#include "testing/fuzz/fuzz_support.h"
#include "vantor/device/inference/driver/device_manager.h"
#include "vantor/device/inference/driver/tflite/tflite_driver.h"

namespace {

namespace vd = vantor::device;
namespace vi = vantor::device::inference;

// Larger tensors are not worth a run.
constexpr uint64_t kMaxBufferBytes = 1 << 20;

// Buffers for `attrs`; false when one is too large or has a free dimension.
bool MakeBindings(vi::Allocator* allocator, const std::vector<vi::TensorAttr>& attrs,
                  std::vector<std::shared_ptr<vi::Buffer>>* buffers,
                  std::vector<vi::BufferBinding>* bindings) {
  for (const vi::TensorAttr& attr : attrs) {
    if (!attr.is_shape_complete()) return false;
    uint64_t bytes = vi::DataTypeSize(attr.data_type);
    for (int i = 0; i < attr.shape.rank(); ++i) {
      bytes *= static_cast<uint64_t>(attr.shape[i]);
      if (bytes > kMaxBufferBytes) return false;
    }
    auto buffer = allocator->Allocate(vi::MemoryType::kDeviceLocal, vi::BufferUsage::kAll, bytes);
    FUZZ_CHECK(buffer.ok()) << buffer.status();
    buffers->push_back(*buffer);
    bindings->push_back({buffer->get(), attr});
  }
  return true;
}

}  // namespace

TOLVA_FUZZ_TARGET(pipeline_load_fuzzer) {
  tolva_fuzz::QuietLogs();
  auto file = vd::FlatBufferFile<vi::PipelineDef>::FromString(
      "VIPE", std::string(reinterpret_cast<const char*>(data), size));
  if (!file.ok()) return 0;

  vi::DeviceManager manager;
  auto owned = std::make_unique<vi::driver::tflite::TfliteDriver>(
      std::make_shared<tflite::ops::builtin::BuiltinOpResolverWithXNNPACK>(false), 1);
  vi::DeviceDriver* driver = owned.get();
  FUZZ_CHECK(manager.RegisterDevice(std::move(owned)).ok());
  auto set = manager.LoadPipeline(*std::move(file), {vi::DevicePlacement{}}, nullptr);
  if (!set.ok()) {
    FUZZ_CHECK(!set.status().message().empty()) << "a refusal without a reason";
    return 0;
  }
  FUZZ_CHECK((*set)->executables().size() == 1);
  vi::DeviceExecutable* executable = (*set)->executables()[0].get();
  FUZZ_CHECK(!executable->variants().empty());
  for (const vi::ExecutableStateEdge& edge : (*set)->state_edges()) {
    FUZZ_CHECK(edge.input == &(*set)->inputs()[edge.input_index]);
    FUZZ_CHECK(edge.output == &(*set)->outputs()[edge.output_index]);
  }

  vi::DeviceQueue* queue = driver->dispatch_queues()[0];
  for (size_t v = 0; v < executable->variants().size(); ++v) {
    const vi::DeviceExecutable::Variant& variant = executable->variants()[v];
    std::vector<std::shared_ptr<vi::Buffer>> buffers;
    std::vector<vi::BufferBinding> inputs, outputs;
    if (!MakeBindings(driver->allocator(), variant.input_attrs, &buffers, &inputs) ||
        !MakeBindings(driver->allocator(), variant.output_attrs, &buffers, &outputs)) {
      continue;
    }
    vi::DeviceQueue::DispatchRequest request;
    request.executable = executable;
    request.variant_index = static_cast<int32_t>(v);
    request.input_buffers = inputs;
    request.output_buffers = outputs;
    absl::Status status = queue->Dispatch(request);
    FUZZ_CHECK(status.ok() || !status.message().empty()) << "a refusal without a reason";
  }
  return 0;
}
