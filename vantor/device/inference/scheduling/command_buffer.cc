/*
 * Collects encoders, merges their blocks into one, runs the optimization passes over it and issues
 * the result to device queues, with a fence to report completion. CommandBuffer does this once per
 * batch: Merge queues an encoder, Evaluate combines, optimizes and issues, and Reset then drops
 * the encoders. PreparedCommands splits the work instead, optimizing in Create so that Evaluate
 * can issue the same block repeatedly. Both paths meet in OptimizeBlock and IssueBlock, and the
 * passes must have run before a block is issued.
 */
#include "vantor/device/inference/scheduling/command_buffer.h"

#include <array>
#include <cstdint>
#include <functional>
#include <iostream>
#include <utility>

#include "absl/flags/flag.h"
#include "absl/log/log.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"
#include "vantor/device/inference/ir/dispatch_commands.h"
#include "vantor/device/inference/scheduling/inference_session_flags.h"
#include "vantor/device/inference/optimizer/allocation_passes.h"
#include "vantor/device/inference/optimizer/block_pass.h"
#include "vantor/device/inference/optimizer/device_placement_pass.h"
#include "vantor/device/inference/optimizer/dispatch_coalescing_pass.h"
#include "vantor/device/inference/optimizer/redundant_access_elimination_pass.h"
#include "vantor/device/inference/optimizer/simplification_passes.h"
#include "vantor/device/inference/sync/resource_set.h"

namespace vantor {
namespace device {
namespace inference {

// Runs the entries in order on the block in place. An error stops the run and leaves the changes
// of the earlier passes in the block, as nothing is rolled back.
absl::Status RunPipeline(Block* block, int32_t level, bool validate,
                         absl::Span<const PipelineEntry> pipeline) {
  VLOG(2) << "CommandBuffer unoptimized input:\n" << block->DebugStringShort() << "\n\n";
  // Checking the input first keeps a block that was already invalid from being blamed on the first
  // pass.
  if (validate) {
    absl::Status valid = block->Validate();
    if (!valid.ok()) {
      return util::StatusBuilder(valid) << "Validation failed on unoptimized input buffer";
    }
  }
  for (const PipelineEntry& entry : pipeline) {
    // Tested before every pass, because an earlier one may have removed the last command.
    if (block->commands().empty()) break;
    if (level < entry.minimum_level) {
      VLOG(2) << "Skipping pass " << entry.name << " as it requires at least --command_buffer_opt="
              << entry.minimum_level;
      continue;
    }
    VLOG(2) << "Applying pass " << entry.name << " to commands...";
    absl::Status status = entry.run(block);
    if (!status.ok()) {
      return util::StatusBuilder(status) << "Optimization pass " << entry.name << " failed";
    }
    if (VLOG_IS_ON(3)) {
      std::cerr << "Completed pass " << entry.name << ":\n" << block->DebugString() << "\n\n";
    } else if (VLOG_IS_ON(2)) {
      std::cerr << "Completed pass " << entry.name << ":\n" << block->DebugStringShort() << "\n\n";
    }
    (void)absl::GetFlag(FLAGS_command_buffer_tracing);
    if (validate) {
      absl::Status valid = block->Validate();
      if (!valid.ok()) {
        return util::StatusBuilder(valid) << "Validation failed after applying pass " << entry.name;
      }
    }
  }
  (void)absl::GetFlag(FLAGS_command_buffer_tracing);
  return absl::OkStatus();
}

// A destructor cannot return a status, so the one from Reset is dropped explicitly.
CommandBuffer::~CommandBuffer() { Reset().IgnoreError(); }

absl::Status CommandBuffer::Reset() {
  while (!pending_encoders_.empty()) pending_encoders_.erase(pending_encoders_.front());
  return absl::OkStatus();
}

absl::Status CommandBuffer::Merge(std::unique_ptr<CommandEncoder> encoder) {
  // Read for tracing only; it changes nothing.
  (void)absl::GetFlag(FLAGS_command_buffer_tracing);
  pending_encoders_.push_back(std::move(encoder));
  return absl::OkStatus();
}

// Appends the later blocks to the first encoder's block, in the order they were merged: with A, B
// and C pending, A's block receives B's and then C's. The method is const, but that first block is
// changed. The result still belongs to its encoder, so it is valid only until Reset; it is null
// when nothing is pending.
absl::StatusOr<Block*> CommandBuffer::CombinePendingBlocks() const {
  if (pending_encoders_.empty()) return nullptr;
  Block* combined = pending_encoders_.front()->block();
  for (CommandEncoder* encoder = decltype(pending_encoders_)::next(pending_encoders_.front());
       encoder != nullptr; encoder = decltype(pending_encoders_)::next(encoder)) {
    RETURN_IF_ERROR(combined->MergeFrom(encoder->block()));
  }
  return combined;
}

absl::Status CommandBuffer::OptimizeBlock(Block* block) const {
  const int32_t level = absl::GetFlag(FLAGS_command_buffer_opt);
  const bool validate = absl::GetFlag(FLAGS_command_buffer_validation);
  DevicePlacementResolver* resolver = placement_resolver_;
  // Level 3 adds no pass over level 2; it only changes how transient values are allocated. Level 0
  // still runs the four entries with minimum 0, level 1 runs six and level 2 all fourteen.
  const uint32_t transient_options =
      level >= 3 ? TransientAllocationPass::kAliasing | TransientAllocationPass::kArena : 0;
  // Built anew for every call: nothing is kept between optimisations.
  const std::array<PipelineEntry, 14> pipeline = {{
      {1, "ConstantPropagationPass", BlockPass::Apply<ConstantPropagationPass>},
      {2, "RedundantAccessEliminationPass", BlockPass::Apply<RedundantAccessEliminationPass>},
      {2, "IdentitySimplificationPass", BlockPass::Apply<IdentitySimplificationPass>},
      {2, "DispatchCoalescingPass", BlockPass::Apply<DispatchCoalescingPass>},
      {2, "CommandFusionPass", BlockPass::Apply<CommandFusionPass>},
      {2, "IdentitySimplificationPass", BlockPass::Apply<IdentitySimplificationPass>},
      {1, "DeadCommandEliminationPass", BlockPass::Apply<DeadCommandEliminationPass>},
      {0, "DevicePlacementPass",
       [resolver](Block* b) { return DevicePlacementPass(resolver).Run(b); }},
      {0, "ConstantAllocationPass", BlockPass::Apply<ConstantAllocationPass>},
      {0, "TransientAllocationPass",
       [transient_options](Block* b) { return TransientAllocationPass(transient_options).Run(b); }},
      {0, "CrossQueueTransferInsertionPass", BlockPass::Apply<CrossQueueTransferInsertionPass>},
      {2, "BufferCopyElisionPass", BlockPass::Apply<BufferCopyElisionPass>},
      {2, "IdentitySimplificationPass", BlockPass::Apply<IdentitySimplificationPass>},
      {2, "DeadCommandEliminationPass", BlockPass::Apply<DeadCommandEliminationPass>},
  }};

  return RunPipeline(block, level, validate, pipeline);
}

absl::Status CommandBuffer::Evaluate(Fence* fence) {
  if (pending_encoders_.size() > 1) (void)absl::GetFlag(FLAGS_command_buffer_tracing);
  ASSIGN_OR_RETURN(Block * block, CombinePendingBlocks());
  // With nothing merged, the fence is left untouched. A merged block without commands is
  // different: IssueBlock still notifies the fence for it.
  if (block == nullptr) return absl::OkStatus();
  return EvaluateBlock(block, fence);
}

// Takes the block as const, which lets a prepared plan issue the same one again and again.
absl::Status IssueBlock(DevicePlacementResolver* resolver, const Block& block, Fence* fence,
                        std::vector<std::shared_ptr<Buffer>>* kept_allocations) {
  if (VLOG_IS_ON(2)) {
    std::cerr << "Evaluating command buffer:\n" << block.DebugString() << "\n\n";
  } else if (VLOG_IS_ON(1)) {
    std::cerr << "Evaluating command buffer:\n" << block.DebugStringShort() << "\n\n";
  }
  // There is no last command whose queue could notify the fence, so the queue for a default
  // placement does it.
  if (block.commands().empty()) {
    ASSIGN_OR_RETURN(DeviceQueue * queue, resolver->Resolve(DevicePlacement()));
    return queue->NotifyFence(fence);
  }
  auto resources = std::make_unique<ResourceSet>();
  EvaluationContext context{resources.get(), kept_allocations};
  RETURN_IF_ERROR(block.Evaluate(&context));
  // The resources gathered during evaluation go to the fence before it is notified, so they are
  // not destroyed when this function returns while queued work may still use them.
  RETURN_IF_ERROR(fence->AttachResourceSet(std::move(resources)));
  return block.commands().back()->device_queue()->NotifyFence(fence);
}

absl::Status CommandBuffer::EvaluateBlock(Block* block, Fence* fence) {
  RETURN_IF_ERROR(OptimizeBlock(block));
  RETURN_IF_ERROR(IssueBlock(placement_resolver_, *block, fence));
  // Comes last because the block belongs to a pending encoder and would go with it. If optimizing
  // or issuing fails, this is not reached and the encoders stay pending.
  return Reset();
}

absl::StatusOr<std::unique_ptr<PreparedCommands>> PreparedCommands::Create(
    DevicePlacementResolver* resolver, std::unique_ptr<CommandEncoder> encoder) {
  if (encoder == nullptr || encoder->block() == nullptr) {
    return util::InvalidArgumentErrorBuilder() << "Nothing to prepare: no encoder";
  }
  // The temporary CommandBuffer only lends its pass pipeline. The encoder is never merged into it,
  // so its destructor has nothing to drop and the block lives on in the encoder.
  RETURN_IF_ERROR(CommandBuffer(resolver).OptimizeBlock(encoder->block()));
  std::vector<ref_ptr<Event>> shared_signals;
  for (const Command* command : encoder->block()->commands()) {
    if (command->type() != Command::Type::kSignalEvents) continue;
    for (const ref_ptr<Event>& event : static_cast<const SignalEventsCommand*>(command)->events()) {
      // Gathered from the optimized block, since that is what will run. Only shared events are
      // recorded, so Evaluate does not check events of any other scope.
      if (event->scope() == Event::Scope::kShared) shared_signals.push_back(event);
    }
  }
  return std::unique_ptr<PreparedCommands>(
      new PreparedCommands(resolver, std::move(encoder), std::move(shared_signals)));
}

absl::Status PreparedCommands::Evaluate(Fence* fence) const {
  // Refused before anything is issued: the second signal would fail only
  // after the commands before it had run.
  for (const ref_ptr<Event>& event : shared_signals_) {
    // One live event is enough to refuse the whole run. A plan that signals no shared event always
    // passes this loop and can be run repeatedly.
    if (event->is_live()) {
      return util::FailedPreconditionErrorBuilder()
             << "The prepared plan signals the caller's event '" << event->DebugString()
             << "', which is already signalled or queued to be: a caller's event is signalled "
                "once, so each further run needs a new encoder with a new event";
    }
  }
  // No pass runs here; the block was optimized in Create. Every run hands over the same
  // transient_allocations_ vector, so calls share that state although the method is const.
  return IssueBlock(placement_resolver_, *encoder_->block(), fence, &transient_allocations_);
}

}  // namespace inference
}  // namespace device
}  // namespace vantor
