// The passes that rewrite commands into simpler equivalents: constant
// propagation turns gathers of constant indices into loads and a concat,
// identity simplification drops commands that pass their input through,
// command fusion folds chained splits and concats and repeated conversions,
// dead-command elimination drops commands nobody reads, and buffer-copy
// elision keeps its slot in the pipeline without effect.
//
//   RETURN_IF_ERROR(BlockPass::Apply<IdentitySimplificationPass>(block));
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_OPTIMIZER_SIMPLIFICATION_PASSES_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_OPTIMIZER_SIMPLIFICATION_PASSES_H_

#include "absl/status/status.h"
#include "vantor/device/inference/ir/block.h"
#include "vantor/device/inference/optimizer/block_pass.h"

namespace vantor {
namespace device {
namespace inference {

// Rewrites only gathers along axis 0 with a rank-1 index list: the loads
// and concat reproduce exactly that form.
class ConstantPropagationPass : public BlockPass {
 public:
  absl::Status Run(Block* block) override;
};

class IdentitySimplificationPass : public BlockPass {
 public:
  absl::Status Run(Block* block) override;
};

class CommandFusionPass : public BlockPass {
 public:
  absl::Status Run(Block* block) override;
};

// Stores and event commands always stay.
class DeadCommandEliminationPass : public BlockPass {
 public:
  absl::Status Run(Block* block) override;
};

class BufferCopyElisionPass : public BlockPass {
 public:
  absl::Status Run(Block* block) override { return absl::OkStatus(); }
};

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_OPTIMIZER_SIMPLIFICATION_PASSES_H_
