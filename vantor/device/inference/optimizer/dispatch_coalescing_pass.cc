#include "vantor/device/inference/optimizer/dispatch_coalescing_pass.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/str_join.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"
#include "vantor/device/base/flatbuffer_util.h"
#include "vantor/device/inference/ir/data_movement_commands.h"
#include "vantor/device/inference/ir/dispatch_commands.h"
#include "vantor/device/inference/ir/restructuring_commands.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

using DispatchRun = std::vector<DispatchCommand*>;

absl::string_view EdgeName(const std::vector<ExecutableEdge>& edges, int32_t index) {
  return StringViewOf(edges[index].def->name());
}

bool IsCandidate(const DispatchCommand* dispatch) {
  const ExecutableEdgeMap& map = dispatch->executable_set()->edge_map();
  return (!map.input_stride_axes.empty() || !map.output_stride_axes.empty()) &&
         map.unstrided_outputs.empty();
}

bool CanJoin(Block* block, DispatchCommand* last, DispatchCommand* next) {
  if (last->device_queue() != next->device_queue()) return false;
  const DeviceExecutableSet& set = *last->executable_set();
  const ExecutableEdgeMap& map = set.edge_map();
  for (int32_t index : map.unstrided_inputs) {
    if (!block->AreValuesConnected(last->input(index), next->input(index))) {
      VLOG(2) << "Shared input edge " << EdgeName(set.inputs(), index)
              << " differs: " << last->DebugStringShort() << " !!-> " << next->DebugStringShort();
      return false;
    }
  }
  for (const ExecutableStateEdge& edge : set.state_edges()) {
    absl::string_view input_name = EdgeName(set.inputs(), edge.input_index);
    absl::string_view output_name = EdgeName(set.outputs(), edge.output_index);
    if (!block->AreValuesTriviallyConnected(last->output(edge.output_index),
                                            next->input(edge.input_index))) {
      VLOG(2) << "State edge does not flow: " << input_name << "("
              << last->output(edge.output_index)->DebugStringShort() << ") !!-> " << output_name
              << "(" << next->input(edge.input_index)->DebugStringShort() << ") "
              << last->DebugStringShort() << " !!-> " << next->DebugStringShort();
      return false;
    }
    VLOG(2) << "State edge flows through: " << input_name << " -> " << output_name << " "
            << last->DebugStringShort() << " -> " << next->DebugStringShort();
  }
  bool dependent = false;
  for (int32_t index : map.unstrided_outputs) {
    dependent = dependent || block->HasDependency(last->output(index), next);
  }
  for (const auto& [index, axis] : map.output_stride_axes) {
    dependent = dependent || block->HasDependency(last->output(index), next);
  }
  if (dependent) {
    VLOG(2) << "Unable to coalesce dispatches as a data dependency exists: \nLHS: "
            << last->DebugString() << "\nRHS: " << next->DebugString();
    return false;
  }
  return true;
}

std::vector<DispatchRun> BuildRuns(Block* block, const std::vector<DispatchCommand*>& group) {
  std::vector<DispatchRun> runs;
  std::vector<bool> assigned(group.size(), false);
  for (size_t i = 0; i < group.size(); ++i) {
    if (assigned[i]) continue;
    assigned[i] = true;
    DispatchRun run = {group[i]};
    for (size_t j = i + 1; j < group.size(); ++j) {
      if (assigned[j] || !CanJoin(block, run.back(), group[j])) continue;
      assigned[j] = true;
      run.push_back(group[j]);
    }
    if (run.size() >= 2) runs.push_back(std::move(run));
  }
  return runs;
}

absl::Status MergeChunk(Block* block, absl::Span<DispatchCommand* const> chunk) {
  const int32_t stride = static_cast<int32_t>(chunk.size());
  DispatchCommand* first = chunk.front();
  DispatchCommand* last = chunk.back();
  const std::shared_ptr<DeviceExecutableSet>& set = last->executable_set();
  const ExecutableEdgeMap& map = set->edge_map();
  std::vector<std::string> texts;
  for (DispatchCommand* dispatch : chunk) texts.push_back(dispatch->DebugStringShort());
  VLOG(2) << "Merging " << stride << " dispatches:  \n" << absl::StrJoin(texts, "   \n");

  std::vector<Value*> inputs(first->inputs().size());
  for (int32_t index : map.unstrided_inputs) inputs[index] = first->input(index);
  for (int32_t index : map.state_inputs) inputs[index] = first->input(index);
  for (const auto& [index, axis] : map.input_stride_axes) {
    std::vector<Value*> parts;
    for (DispatchCommand* dispatch : chunk) parts.push_back(dispatch->input(index));
    ASSIGN_OR_RETURN(ConcatCommand * concat, ConcatCommand::Append(block, parts, axis));
    RETURN_IF_ERROR(block->MoveCommandBefore(last, concat));
    inputs[index] = concat->output(0);
  }
  CHECK(map.unstrided_outputs.empty()) << "edge_map.general_outputs.empty()";
  for (const auto& [index, axis] : map.output_stride_axes) {
    for (int32_t t = 0; t + 1 < stride; ++t) {
      RETURN_IF_ERROR(block->MoveUsageTreeAfter(last, chunk[t]->output(index)));
    }
  }
  ASSIGN_OR_RETURN(ConstantCommand * predicate,
                   ConstantCommand::Append(block, TensorAttr(DataType::kBool, Shape()),
                                           ScalarValue(DataType::kBool, QuantizationParams(), 1.0f)));
  ASSIGN_OR_RETURN(DispatchCommand * merged,
                   DispatchCommand::Append(block, set, predicate->output(0), inputs,
                                           last->placement()));
  RETURN_IF_ERROR(block->MoveCommandBefore(last, merged));
  CHECK(map.unstrided_outputs.empty()) << "edge_map.general_outputs.empty()";
  for (int32_t index : map.state_outputs) {
    Value* state = last->output(index);
    last->set_output(index, nullptr);
    merged->set_output(index, state);
  }
  for (const auto& [index, axis] : map.output_stride_axes) {
    const int32_t extent = merged->output(index)->attr().shape[axis];
    ASSIGN_OR_RETURN(SplitCommand * split,
                     SplitCommand::Append(block, merged->output(index),
                                          std::vector<int>(stride, extent / stride), axis));
    RETURN_IF_ERROR(block->MoveCommandAfter(merged, split));
    for (int32_t t = 0; t < stride; ++t) {
      Value* original = chunk[t]->output(index);
      Value* part = split->output(t);
      CHECK(TensorAttr::Equal(original->attr(), part->attr()))
          << "TensorAttr::Equal(original_output->attr(), "
             "split_command->output(dispatch_index)->attr())"
          << original->attr().DebugStringShort() << " != " << part->attr().DebugStringShort();
      // The consumers keep their value: it is now defined by the split.
      chunk[t]->set_output(index, nullptr);
      split->set_output(t, original);
    }
  }
  for (DispatchCommand* dispatch : chunk) RETURN_IF_ERROR(block->EraseCommand(dispatch));
  return absl::OkStatus();
}

absl::Status CoalesceRun(Block* block, const DispatchRun& run) {
  const DeviceExecutableSet& set = *run.front()->executable_set();
  const util::bitmap::internal::BasicBitmap<uint32_t>& strides = set.dispatch_strides();
  size_t begin = 0;
  while (run.size() - begin >= 2) {
    const size_t n = run.size() - begin;
    const size_t m = std::min(n, strides.size() == 0 ? size_t{0} : strides.size() - 1);
    size_t stride = m;
    // A stride of 0 would never advance: the search stops at 1.
    const bool found = m >= 1 && m < strides.size() &&
                       (strides.Get(m) || util::bitmap::internal::BasicBitmap<uint32_t>::
                                              FindPreviousBitInVector(false, strides.GetMap(),
                                                                      &stride, 1));
    if (!found) {
      LOG(ERROR) << m << " " << n << " " << strides.ToString();
      return util::FailedPreconditionErrorBuilder()
             << "Executable " << set.name() << " does not support minimum dispatch stride of 1";
    }
    if (stride >= 2) {
      RETURN_IF_ERROR(MergeChunk(
          block, absl::MakeConstSpan(run).subspan(begin, stride)));
    }
    begin += stride;
  }
  return absl::OkStatus();
}

}  // namespace

absl::Status DispatchCoalescingPass::Run(Block* block) {
  absl::flat_hash_map<std::string, std::vector<DispatchCommand*>> groups;
  std::vector<std::string> names;
  for (Command* command : block->commands()) {
    if (command->type() != Command::Type::kDispatch) continue;
    auto* dispatch = static_cast<DispatchCommand*>(command);
    if (dispatch->is_predicated()) {
      VLOG(2) << "Predicated dispatches cannot be coalesced";
      continue;
    }
    if (!IsCandidate(dispatch)) continue;
    std::vector<DispatchCommand*>& group = groups[dispatch->executable_set()->name()];
    if (group.empty()) names.push_back(dispatch->executable_set()->name());
    group.push_back(dispatch);
  }
  for (const std::string& name : names) {
    std::vector<DispatchCommand*> group = std::move(groups[name]);
    if (group.size() < 2) continue;
    for (const DispatchRun& run : BuildRuns(block, group)) {
      RETURN_IF_ERROR(CoalesceRun(block, run));
    }
  }
  return absl::OkStatus();
}

}  // namespace inference
}  // namespace device
}  // namespace vantor
