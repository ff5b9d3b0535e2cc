/*
 * Groups loaded executables into one set and works out at creation what holds for the set as a
 * whole. Create fills the edges and state edges first, then sorts their indices into the edge map,
 * then intersects the strides the executables offer. The edges are taken from the first variant of
 * the first executable and point into its table, which the set keeps alive by owning the
 * executables. Lookups afterwards are const and read what was filled in then.
 */
#include "vantor/device/inference/driver/device_executable_set.h"

#include <algorithm>

#include "util/status/status_builder.h"
#include "util/status/status_macros.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

using Bitmap = util::bitmap::internal::BasicBitmap<uint32_t>;

// Each result keeps the raw def pointer beside the parsed attribute, so it must not outlive the
// executable that the defs come from.
std::vector<ExecutableEdge> EdgesOf(
    const flatbuffers::Vector<flatbuffers::Offset<ExecutableEdgeDef>>* defs) {
  std::vector<ExecutableEdge> edges;
  if (defs == nullptr) return edges;
  edges.reserve(defs->size());
  // The executables validated every attribute when they loaded.
  for (const ExecutableEdgeDef* def : *defs) edges.push_back({def, *TensorAttr::FromDef(def->attr())});
  return edges;
}

// Bits of the strides offered by `executable`'s variants, in `bits` bits.
Bitmap StridesOf(const DeviceExecutable& executable, size_t bits) {
  // Bit n says that some variant has stride n, so variants with equal strides share a bit. `bits`
  // must be greater than the largest stride.
  Bitmap strides(bits, false);
  for (const DeviceExecutable::Variant& variant : executable.variants()) {
    strides.Set(variant.def->dispatch_stride(), true);
  }
  return strides;
}

void SerializeEdges(const std::vector<ExecutableEdge>& edges, TOLVAx_strings::OStringStream* out) {
  *out << "[";
  for (size_t i = 0; i < edges.size(); ++i) {
    if (i > 0) *out << ", ";
    *out << "{\"name\": \"" << StringViewOf(edges[i].def->name()) << "\", \"graphNodeName\": \""
         << StringViewOf(edges[i].def->graph_node_name()) << "\", \"attr\": ";
    edges[i].attr.SerializeDebugJson(out);
    *out << "}";
  }
  *out << "]";
}

}  // namespace

// PopulateEdgeMap lists only outputs that have a stride axis. With the single pair (1, 0), output
// 1 gives axis 0 and output 0 gives none.
std::optional<int32_t> ExecutableEdgeMap::GetOutputDispatchStrideAxis(int output_index) const {
  for (const auto& [index, axis] : output_stride_axes) {
    if (index == output_index) return axis;
  }
  return std::nullopt;
}

// The first match wins, so of two edges with one name the later is never returned; -1 means no
// match.
int32_t FindIndexOfEdge(const std::vector<ExecutableEdge>& edges, absl::string_view name) {
  for (size_t i = 0; i < edges.size(); ++i) {
    if (StringViewOf(edges[i].def->name()) == name) return static_cast<int32_t>(i);
  }
  return -1;
}

DeviceExecutableSet::DeviceExecutableSet(
    CtorKey, std::string name, std::vector<std::unique_ptr<DeviceExecutable>> executables)
    : name_(std::move(name)), executables_(std::move(executables)) {}

absl::StatusOr<std::shared_ptr<DeviceExecutableSet>> DeviceExecutableSet::Create(
    std::vector<std::unique_ptr<DeviceExecutable>> executables) {
  if (executables.empty()) {
    return util::InvalidArgumentErrorBuilder() << "One or more executables required";
  }
  // The name is copied out before the vector is moved into the set below.
  std::string name(StringViewOf(executables.front()->executable_def()->name()));
  auto set = std::make_shared<DeviceExecutableSet>(CtorKey(), std::move(name),
                                                   std::move(executables));
  // A state edge that names an unknown edge ends creation here, and the partly filled set is
  // destroyed together with its executables. The edge map needs the results of this step, so it
  // cannot run earlier.
  RETURN_IF_ERROR(set->PopulateEdges());
  set->PopulateEdgeMap();
  set->PopulateDispatchStrides();
  return set;
}

absl::Status DeviceExecutableSet::PopulateEdges() {
  // Both front() calls rely on earlier checks: Create refuses an empty list, and validation
  // refuses an executable without variants.
  const ExecutableVariantDef* variant = executables_.front()->variants().front().def;
  inputs_ = EdgesOf(variant->inputs());
  outputs_ = EdgesOf(variant->outputs());
  if (variant->state_edges() == nullptr) return absl::OkStatus();
  for (const ExecutableStateEdgeDef* def : *variant->state_edges()) {
    ExecutableStateEdge edge;
    edge.input_index = FindIndexOfEdge(inputs_, StringViewOf(def->input()));
    if (edge.input_index < 0) {
      return util::NotFoundErrorBuilder() << "State edge input '" << StringViewOf(def->input())
                                          << "' not found on pipeline " << name_;
    }
    edge.output_index = FindIndexOfEdge(outputs_, StringViewOf(def->output()));
    if (edge.output_index < 0) {
      return util::NotFoundErrorBuilder() << "State edge output '" << StringViewOf(def->output())
                                          << "' not found on pipeline " << name_;
    }
    // These are addresses of vector elements. inputs_ and outputs_ are complete by now and must
    // not grow or be reassigned while state edges exist, or the pointers would dangle.
    edge.input = &inputs_[edge.input_index];
    edge.output = &outputs_[edge.output_index];
    state_edges_.push_back(edge);
  }
  return absl::OkStatus();
}

void DeviceExecutableSet::PopulateEdgeMap() {
  // `input` picks the end of the state edge to compare, since the two sides are numbered
  // separately: input 1 may carry state while output 1 does not.
  auto is_state = [this](int32_t index, bool input) {
    return std::any_of(state_edges_.begin(), state_edges_.end(), [&](const auto& edge) {
      return (input ? edge.input_index : edge.output_index) == index;
    });
  };
  auto sort = [&](const std::vector<ExecutableEdge>& edges, bool input,
                  ExecutableEdgeMap::Indices* unstrided, ExecutableEdgeMap::IndexAxes* strided,
                  ExecutableEdgeMap::Indices* state) {
    for (int32_t i = 0; i < static_cast<int32_t>(edges.size()); ++i) {
      const int32_t axis = edges[i].def->dispatch_stride_axis();
      // The strided list is filled whether or not the edge carries state, so a strided state edge
      // is in two lists, while an edge is unstrided only if it has no state. Axes 0, -1, -1 with
      // state on the last edge give strided (0, 0), unstrided 1 and state 2.
      if (axis != -1) strided->push_back({i, axis});
      if (is_state(i, input)) {
        state->push_back(i);
      } else if (axis == -1) {
        unstrided->push_back(i);
      }
    }
  };
  sort(inputs_, true, &edge_map_.unstrided_inputs, &edge_map_.input_stride_axes,
       &edge_map_.state_inputs);
  sort(outputs_, false, &edge_map_.unstrided_outputs, &edge_map_.output_stride_axes,
       &edge_map_.state_outputs);
}

void DeviceExecutableSet::PopulateDispatchStrides() {
  // Executables refused strides below 0 or above their extent when they
  // loaded: the bitmap is as long as the largest extent.
  int32_t largest = 0;
  for (const auto& executable : executables_) {
    for (const DeviceExecutable::Variant& variant : executable->variants()) {
      largest = std::max(largest, variant.def->dispatch_stride());
    }
  }
  // Bits count from 0, so holding the largest stride takes one more.
  const size_t bits = static_cast<size_t>(largest) + 1;
  // Starts from the first executable's strides and drops those that another lacks; meeting the
  // first again in the loop changes nothing. Executables offering 1 and 4, and 1 and 2, give five
  // bits with only bit 1 left set. The bitmaps share one length so that their bits line up.
  dispatch_strides_ = StridesOf(*executables_.front(), bits);
  for (const auto& executable : executables_) dispatch_strides_.Intersection(StridesOf(*executable, bits));
}

absl::StatusOr<DeviceExecutable*> DeviceExecutableSet::Find(
    const DevicePlacement& placement) const {
  if (executables_.empty()) {
    return util::NotFoundErrorBuilder()
           << "Unable to find a registered executable for the given placement in set " << name_;
  }
  return executables_.front().get();
}

// Matches by the driver's address and not its name, so another driver object of the same name is
// not found. The set still owns the executable returned.
absl::StatusOr<DeviceExecutable*> DeviceExecutableSet::Find(DeviceDriver* driver) const {
  for (const auto& executable : executables_) {
    if (executable->driver() == driver) return executable.get();
  }
  return util::NotFoundErrorBuilder()
         << "Unable to find a registered executable for the given device in set " << name_;
}

std::optional<int64_t> DeviceExecutableSet::InputTableRows(absl::string_view input) const {
  std::optional<int64_t> fewest;
  for (const auto& executable : executables_) {
    const std::optional<int64_t> rows = executable->InputTableRows(input);
    // An executable that reports no limit leaves the result alone, so the tightest known one wins:
    // none, 10 and 6 give 6. The result is none only if no executable reports a limit.
    if (rows.has_value() && (!fewest.has_value() || *rows < *fewest)) fewest = rows;
  }
  return fewest;
}

void DeviceExecutableSet::SerializeDebugJson(TOLVAx_strings::OStringStream* out) const {
  *out << "{\"name\": \"" << name_ << "\", \"inputs\": ";
  SerializeEdges(inputs_, out);
  *out << ", \"outputs\": ";
  SerializeEdges(outputs_, out);
  // The key is left out when there are no state edges, whereas empty inputs or outputs are written
  // as empty arrays. Its entries hold positions in those two arrays, not names.
  if (!state_edges_.empty()) {
    *out << ", \"state_edges\": [";
    for (size_t i = 0; i < state_edges_.size(); ++i) {
      if (i > 0) *out << ", ";
      *out << "{\"input\": " << state_edges_[i].input_index
           << ", \"output\": " << state_edges_[i].output_index << "}";
    }
    *out << "]";
  }
  *out << ", \"executables\": [";
  for (size_t i = 0; i < executables_.size(); ++i) {
    if (i > 0) *out << ", ";
    *out << "{\"target\": \"" << executables_[i]->target().ToString() << "\"}";
  }
  *out << "]}";
}

}  // namespace inference
}  // namespace device
}  // namespace vantor
