// DeviceExecutable: one executable of a pipeline file as a driver loaded
// it: the driver, the target, the file (kept mapped) and, per variant, the
// attributes of its input and output edges. Drivers derive from it and add
// what runs the variants.
//
//   RETURN_IF_ERROR(ValidateExecutableDef(def, pipeline_name));
//   executable->variants()[0].input_attrs[0].DebugStringShort();   // "float32 [1,4]"
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_DRIVER_DEVICE_EXECUTABLE_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_DRIVER_DEVICE_EXECUTABLE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "vantor/device/inference/types/flatbuffer_util.h"
#include "vantor/device/inference/types/pipeline_def_generated.h"
#include "vantor/device/inference/types/target.h"
#include "vantor/device/inference/types/tensor_attr.h"

namespace vantor {
namespace device {
namespace inference {

class DeviceDriver;

// The most rows a variant runs at once when its strided edges leave their
// size along the stride axis open.
inline constexpr int64_t kMaxOpenDispatchStride = 4096;

// The parts of an executable table that the verifier lets through absent or
// out of range and that loading reads: a target, at least one variant, a
// dispatch stride from 0 to the variant's extent (the size of its strided
// edges along their stride axis; 1 without such edges; at most
// kMaxOpenDispatchStride), edges with readable attributes, state edges
// naming both ends, and every variant with the first one's edges (count,
// names and element types; shapes differ along the stride axis). Errors are
// InvalidArgument naming `pipeline_name` and the executable.
absl::Status ValidateExecutableDef(const ExecutableDef* def, absl::string_view pipeline_name);

class DeviceExecutable {
 public:
  struct Variant {
    const ExecutableVariantDef* def = nullptr;
    std::vector<TensorAttr> input_attrs;
    std::vector<TensorAttr> output_attrs;
  };

  DeviceExecutable(const DeviceExecutable&) = delete;
  DeviceExecutable& operator=(const DeviceExecutable&) = delete;
  virtual ~DeviceExecutable() = default;

  DeviceDriver* driver() const { return driver_; }
  const Target& target() const { return target_; }
  const ExecutableDef* executable_def() const { return def_; }
  const std::vector<Variant>& variants() const { return variants_; }

  // The fewest rows of any constant table a variant looks up, along the
  // table's first axis, at the values of its input edge `input`: a value
  // past them fails the dispatch. None where no table is looked up there or
  // the driver cannot tell.
  virtual std::optional<int64_t> InputTableRows(absl::string_view input) const {
    return std::nullopt;
  }

  // Tracing hooks; no executable keeps tracing resources of its own.
  const std::string& AllocateTracingScopes(const std::string& name) { return name; }
  const std::string& AllocateRuyProfilerName(const std::string& name) { return name; }
  absl::string_view AllocatePeltoEventScope(absl::string_view name) { return name; }

 protected:
  // Takes the file; Initialize() must succeed before the executable is used.
  DeviceExecutable(DeviceDriver* driver, FlatBufferFile<ExecutableDef>::Ptr file);
  // Validates the table and reads the target and the variants' attributes.
  absl::Status Initialize();

 private:
  DeviceDriver* const driver_;
  FlatBufferFile<ExecutableDef>::Ptr file_;
  const ExecutableDef* const def_;
  Target target_;
  std::vector<Variant> variants_;
};

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_DRIVER_DEVICE_EXECUTABLE_H_
