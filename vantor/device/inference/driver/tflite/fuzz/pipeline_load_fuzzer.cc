// Inference pipeline files from outside, loaded onto the TensorFlow Lite
// driver and run: a file the verifier accepts may still lack tables or name
// indices out of range, and must then be refused with an error, never read.
// A load that succeeds gives a set with edges of readable attributes, and
// every variant of it dispatches (or fails with an error) over buffers
// sized from those attributes, and fails where an input is past the rows of
// a table the graph looks up at it.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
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
    // An int32 input whose tables have `rows` rows, all of it `rows`: every
    // lookup there is past its table, and the dispatch must fail.
    for (size_t i = 0; i < inputs.size(); ++i) {
      const std::optional<int64_t> rows =
          executable->InputTableRows(vd::StringViewOf(variant.def->inputs()->Get(i)->name()));
      if (!rows.has_value()) continue;
      FUZZ_CHECK(*rows >= 0) << "a table of " << *rows << " rows";
      const uint64_t bytes = inputs[i].buffer->byte_length();
      if (inputs[i].attr.data_type != vi::DataType::kInt32 || bytes < sizeof(int32_t) ||
          *rows > std::numeric_limits<int32_t>::max()) {
        continue;
      }
      const std::vector<int32_t> past(bytes / sizeof(int32_t), static_cast<int32_t>(*rows));
      FUZZ_CHECK(inputs[i].buffer->WriteData(0, past.data(), past.size() * sizeof(int32_t)).ok());
      status = queue->Dispatch(request);
      FUZZ_CHECK(!status.ok()) << "an index past a table's " << *rows << " rows was read";
      FUZZ_CHECK(!status.message().empty()) << "a refusal without a reason";
      const std::vector<int32_t> zeros(past.size(), 0);
      FUZZ_CHECK(inputs[i].buffer->WriteData(0, zeros.data(), zeros.size() * sizeof(int32_t)).ok());
    }
  }
  return 0;
}
