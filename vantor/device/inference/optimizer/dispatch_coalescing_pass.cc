#include "vantor/device/inference/optimizer/dispatch_coalescing_pass.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/str_join.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"
#include "vantor/device/inference/types/flatbuffer_util.h"
#include "vantor/device/inference/ir/data_movement_commands.h"
#include "vantor/device/inference/ir/dispatch_commands.h"
#include "vantor/device/inference/ir/restructuring_commands.h"
#include "vantor/device/inference/optimizer/memory_hazards.h"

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

// Whether the state leaving one dispatch at `output` reaches the next one's
// `input` through identities only, with no other reader on the way: once
// the two run as one dispatch, nothing makes the values between them.
bool StateFlows(Block* block, Value* output, Value* input) {
  if (!block->AreValuesTriviallyConnected(output, input)) return false;
  for (Value* value = input; value != output; value = value->definition()->input(0)) {
    if (value->uses().size() != 1) return false;
  }
  return true;
}

// Whether `next` can join `run`: it runs where the run's last member runs,
// shares its shared inputs, takes its state, and reads no result of any
// member, which the merged dispatch makes only where the last one stood.
bool CanJoin(Block* block, const DispatchRun& run, DispatchCommand* next) {
  DispatchCommand* last = run.back();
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
    if (!StateFlows(block, last->output(edge.output_index), next->input(edge.input_index))) {
      VLOG(2) << "State edge does not flow: " << input_name << "("
              << last->output(edge.output_index)->DebugStringShort() << ") !!-> " << output_name
              << "(" << next->input(edge.input_index)->DebugStringShort() << ") "
              << last->DebugStringShort() << " !!-> " << next->DebugStringShort();
      return false;
    }
    VLOG(2) << "State edge flows through: " << input_name << " -> " << output_name << " "
            << last->DebugStringShort() << " -> " << next->DebugStringShort();
  }
  // Only the state flows between members, and it has no other reader.
  for (DispatchCommand* member : run) {
    bool dependent = false;
    for (int32_t index : map.unstrided_outputs) {
      dependent = dependent || block->HasDependency(member->output(index), next);
    }
    for (const auto& [index, axis] : map.output_stride_axes) {
      dependent = dependent || block->HasDependency(member->output(index), next);
    }
    if (dependent) {
      VLOG(2) << "Unable to coalesce dispatches as a data dependency exists: \nLHS: "
              << member->DebugString() << "\nRHS: " << next->DebugString();
      return false;
    }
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
      if (assigned[j] || !CanJoin(block, run, group[j])) continue;
      assigned[j] = true;
      run.push_back(group[j]);
    }
    if (run.size() >= 2) runs.push_back(std::move(run));
  }
  return runs;
}

// The values whose consumers move behind the chunk's last member: the
// strided outputs of the others.
std::vector<Value*> MovingOutputs(absl::Span<DispatchCommand* const> chunk) {
  const ExecutableEdgeMap& map = chunk.back()->executable_set()->edge_map();
  std::vector<Value*> values;
  for (const auto& [index, axis] : map.output_stride_axes) {
    for (size_t t = 0; t + 1 < chunk.size(); ++t) values.push_back(chunk[t]->output(index));
  }
  return values;
}

// Whether the chunk can run as one dispatch and give the answers its
// members give apart: the members read and make values of one attribute
// each, the merged dispatch's variant makes every strided output the
// members' stacked along an axis a split cuts, and the commands that move
// behind the last member cross no conflicting access of memory.
absl::StatusOr<bool> CanMerge(Block* block, absl::Span<DispatchCommand* const> chunk) {
  const int32_t stride = static_cast<int32_t>(chunk.size());
  DispatchCommand* first = chunk.front();
  DispatchCommand* last = chunk.back();
  const DeviceExecutableSet& set = *last->executable_set();
  const ExecutableEdgeMap& map = set.edge_map();
  // The merged dispatch runs where the last member stands: an earlier
  // merge may have moved what a member reads behind it.
  for (DispatchCommand* member : chunk) {
    for (int32_t i = 0; i < member->inputs().size(); ++i) {
      Command* definition = member->input(i)->definition();
      if (definition != nullptr && block->CompareCommandOrder(definition, last) > 0) return false;
    }
  }
  std::vector<TensorAttr> inputs;
  for (int32_t i = 0; i < first->inputs().size(); ++i) inputs.push_back(first->input(i)->attr());
  for (const auto& [index, axis] : map.input_stride_axes) {
    for (DispatchCommand* member : chunk) {
      if (!TensorAttr::Equal(member->input(index)->attr(), inputs[index])) return false;
    }
    absl::StatusOr<int> resolved = inputs[index].shape.ResolveAxis(axis);
    if (!resolved.ok() || inputs[index].shape.rank() == 0) return false;
    inputs[index].shape[*resolved] *= stride;
  }
  ASSIGN_OR_RETURN(DeviceExecutable * executable, set.Find(last->placement()));
  ASSIGN_OR_RETURN(const DispatchCommand::VariantChoice choice,
                   DispatchCommand::ChooseVariant(*executable, map, inputs));
  const DeviceExecutable::Variant& variant = executable->variants()[choice.index];
  for (const auto& [index, axis] : map.output_stride_axes) {
    const TensorAttr& merged = variant.output_attrs[index];
    const TensorAttr& part = first->output(index)->attr();
    for (DispatchCommand* member : chunk) {
      if (!TensorAttr::Equal(member->output(index)->attr(), part)) return false;
    }
    if (merged.shape.rank() == 0 ||
        !SplitCommand::Validate(merged.shape, std::vector<int>(stride, merged.shape[0] / stride),
                                axis)
             .ok()) {
      VLOG(2) << "Unable to coalesce " << stride << " dispatches of " << set.name()
              << " as their output " << EdgeName(set.outputs(), index) << " cannot be split";
      return false;
    }
    TensorAttr stacked = part;
    stacked.shape[0] *= stride;
    if (!TensorAttr::Equal(stacked, merged)) {
      VLOG(2) << "Unable to coalesce " << stride << " dispatches of " << set.name()
              << " as variant " << choice.index << " makes " << merged.DebugStringShort() << " of "
              << EdgeName(set.outputs(), index) << ", not " << stacked.DebugStringShort();
      return false;
    }
  }
  for (int32_t index : map.state_outputs) {
    if (!TensorAttr::Equal(variant.output_attrs[index], last->output(index)->attr())) return false;
  }
  // A member that reads an earlier one's result, or the last one doing so
  // (the error), could not run with it: an earlier merge may have made
  // such a dependency where the runs had none.
  absl::StatusOr<std::vector<Command*>> tree = block->UsageTreesBefore(last, MovingOutputs(chunk));
  if (!tree.ok()) return false;
  const absl::flat_hash_set<Command*> moving(tree->begin(), tree->end());
  for (DispatchCommand* member : chunk) {
    if (moving.contains(member)) return false;
  }
  for (Command* command : *tree) {
    const RangeAccess access = RangeAccessOf(*command);
    if (access.range == nullptr) continue;
    Command* crossed = FindConflictingAccess(command, last, access.range, access.kind,
                                             [&](Command* c) { return moving.contains(c); });
    if (crossed != nullptr) {
      VLOG(2) << "Unable to coalesce dispatches as " << command->DebugStringShort()
              << " would move behind " << last->DebugStringShort() << " past "
              << crossed->DebugStringShort();
      return false;
    }
  }
  return true;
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
  // All at once, so that the moved commands keep their order.
  RETURN_IF_ERROR(block->MoveUsageTreesAfter(last, MovingOutputs(chunk)));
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
    const int32_t extent = merged->output(index)->attr().shape[0];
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

// The largest supported stride from 1 to `limit`; 0 when there is none.
size_t LargestStride(const util::bitmap::internal::BasicBitmap<uint32_t>& strides, size_t limit) {
  if (limit < 1 || limit >= strides.size()) return 0;
  if (strides.Get(limit)) return limit;
  // A stride of 0 would never advance: the search stops at 1.
  size_t stride = limit;
  return util::bitmap::internal::BasicBitmap<uint32_t>::FindPreviousBitInVector(
             false, strides.GetMap(), &stride, 1)
             ? stride
             : 0;
}

absl::Status CoalesceRun(Block* block, const DispatchRun& run) {
  const DeviceExecutableSet& set = *run.front()->executable_set();
  const util::bitmap::internal::BasicBitmap<uint32_t>& strides = set.dispatch_strides();
  size_t begin = 0;
  while (run.size() - begin >= 2) {
    const size_t n = run.size() - begin;
    const size_t m = std::min(n, strides.size() == 0 ? size_t{0} : strides.size() - 1);
    size_t stride = LargestStride(strides, m);
    if (stride == 0) {
      LOG(ERROR) << m << " " << n << " " << strides.ToString();
      return util::FailedPreconditionErrorBuilder()
             << "Executable " << set.name() << " does not support minimum dispatch stride of 1";
    }
    // A batch that would change an answer gives way to a smaller one; at
    // stride 1 the first dispatch stays as it is.
    for (; stride >= 2; stride = LargestStride(strides, stride - 1)) {
      absl::Span<DispatchCommand* const> chunk = absl::MakeConstSpan(run).subspan(begin, stride);
      ASSIGN_OR_RETURN(const bool mergeable, CanMerge(block, chunk));
      if (!mergeable) continue;
      RETURN_IF_ERROR(MergeChunk(block, chunk));
      break;
    }
    begin += std::max<size_t>(stride, 1);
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
