// DeviceExecutableSet: the executables of one pipeline loaded onto their
// drivers, with the pipeline's edges, recurrent state edges, an edge map for
// coalescing dispatches and the dispatch strides every executable offers.
// It is what a dispatch runs and what an inference session owns.
//
//   ASSIGN_OR_RETURN(auto set, DeviceExecutableSet::Create(std::move(executables)));
//   FindIndexOfEdge(set->inputs(), "x");      // 0
//   set->dispatch_strides().Get(4);           // whether every executable runs stride 4
//
// Executables and edges point into the mapped pipeline file, which the
// executables keep alive. A set is immutable once created.
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_DRIVER_DEVICE_EXECUTABLE_SET_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_DRIVER_DEVICE_EXECUTABLE_SET_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/inlined_vector.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "strings/numbers/ostringstream.h"
#include "util/bitmap/bitmap.h"
#include "vantor/device/inference/buffers/buffer.h"
#include "vantor/device/inference/driver/device_executable.h"
#include "vantor/device/inference/driver/device_placement.h"
#include "vantor/device/inference/types/pipeline_def_generated.h"
#include "vantor/device/inference/types/tensor_attr.h"

namespace vantor {
namespace device {
namespace inference {

struct ExecutableEdge {
  const ExecutableEdgeDef* def = nullptr;
  TensorAttr attr;
};

struct ExecutableStateEdge {
  int32_t input_index = -1;
  const ExecutableEdge* input = nullptr;
  int32_t output_index = -1;
  const ExecutableEdge* output = nullptr;
};

// Edge indices sorted by role, each list ascending.
struct ExecutableEdgeMap {
  using Indices = absl::InlinedVector<int32_t, 16>;
  using IndexAxes = absl::InlinedVector<std::pair<int32_t, int32_t>, 16>;

  // The axis recorded for `output_index` in output_stride_axes.
  std::optional<int32_t> GetOutputDispatchStrideAxis(int output_index) const;

  Indices unstrided_inputs;   // no stride axis and not a state input
  Indices unstrided_outputs;
  IndexAxes input_stride_axes;  // (index, axis)
  IndexAxes output_stride_axes;
  Indices state_inputs;
  Indices state_outputs;
};

// The index of the first edge named `name`, or -1.
int32_t FindIndexOfEdge(const std::vector<ExecutableEdge>& edges, absl::string_view name);

class DeviceExecutableSet : public Resource {
  struct CtorKey {};

 public:
  // The edges come from the first variant of the first executable.
  // InvalidArgument for no executables, NotFound for a state edge naming an
  // edge the set lacks.
  static absl::StatusOr<std::shared_ptr<DeviceExecutableSet>> Create(
      std::vector<std::unique_ptr<DeviceExecutable>> executables);

  DeviceExecutableSet(CtorKey, std::string name,
                      std::vector<std::unique_ptr<DeviceExecutable>> executables);
  ~DeviceExecutableSet() override = default;

  // The first executable, whatever the placement.
  absl::StatusOr<DeviceExecutable*> Find(const DevicePlacement& placement) const;
  absl::StatusOr<DeviceExecutable*> Find(DeviceDriver* driver) const;

  const std::string& name() const { return name_; }
  const std::vector<ExecutableEdge>& inputs() const { return inputs_; }
  const std::vector<ExecutableEdge>& outputs() const { return outputs_; }
  const std::vector<ExecutableStateEdge>& state_edges() const { return state_edges_; }
  const ExecutableEdgeMap& edge_map() const { return edge_map_; }
  const util::bitmap::internal::BasicBitmap<uint32_t>& dispatch_strides() const {
    return dispatch_strides_;
  }
  const std::vector<std::unique_ptr<DeviceExecutable>>& executables() const {
    return executables_;
  }
  // The fewest rows any executable looks up at input edge `input` (see
  // DeviceExecutable::InputTableRows); none where none can tell.
  std::optional<int64_t> InputTableRows(absl::string_view input) const;

  // {"name": "step", "inputs": [{"name": "x", "graphNodeName": "x", "attr": {...}}],
  //  "outputs": [...], "state_edges": [{"input": 1, "output": 1}],
  //  "executables": [{"target": "tflite:cpu:float"}]} on one line.
  void SerializeDebugJson(TOLVAx_strings::OStringStream* out) const;

 private:
  absl::Status PopulateEdges();
  void PopulateEdgeMap();
  void PopulateDispatchStrides();

  const std::string name_;
  std::vector<ExecutableEdge> inputs_;
  std::vector<ExecutableEdge> outputs_;
  std::vector<ExecutableStateEdge> state_edges_;
  ExecutableEdgeMap edge_map_;
  util::bitmap::internal::BasicBitmap<uint32_t> dispatch_strides_;
  std::vector<std::unique_ptr<DeviceExecutable>> executables_;
};

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_DRIVER_DEVICE_EXECUTABLE_SET_H_
