// Batches dispatches of one executable set: runs of compatible dispatches
// become one dispatch of a variant with a larger stride, its batched inputs
// concatenated along their stride axes and its batched outputs split back
// into the original values, so the rest of the block is unchanged. Strides
// below 1 are never taken.
//
//   RETURN_IF_ERROR(BlockPass::Apply<DispatchCoalescingPass>(block));
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_OPTIMIZER_DISPATCH_COALESCING_PASS_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_OPTIMIZER_DISPATCH_COALESCING_PASS_H_

#include "absl/status/status.h"
#include "vantor/device/inference/ir/block.h"
#include "vantor/device/inference/optimizer/block_pass.h"

namespace vantor {
namespace device {
namespace inference {

class DispatchCoalescingPass : public BlockPass {
 public:
  absl::Status Run(Block* block) override;
};

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_OPTIMIZER_DISPATCH_COALESCING_PASS_H_
