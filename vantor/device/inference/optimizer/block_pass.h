// BlockPass: one pass of the command buffer's optimisation pipeline over a
// block. A pass keeps no state between runs: it is constructed for one run.
//
//   RETURN_IF_ERROR(BlockPass::Apply<DeadCommandEliminationPass>(block));
//   RETURN_IF_ERROR(DevicePlacementPass(resolver).Run(block));
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_OPTIMIZER_BLOCK_PASS_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_OPTIMIZER_BLOCK_PASS_H_

#include "absl/status/status.h"
#include "vantor/device/inference/ir/block.h"

namespace vantor {
namespace device {
namespace inference {

class BlockPass {
 public:
  virtual ~BlockPass() = default;
  virtual absl::Status Run(Block* block) = 0;

  // Constructs a T and runs it once.
  template <typename T>
  static absl::Status Apply(Block* block) {
    T pass;
    return pass.Run(block);
  }
};

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_OPTIMIZER_BLOCK_PASS_H_
