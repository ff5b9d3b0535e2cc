// Removes buffer accesses whose effect is already known within a block: a
// load that reads back what a store wrote or a load read becomes an
// identity (or reshape) of the value at hand, and a store overwritten or
// discarded before anybody reads it is erased. Partial overlaps, scalar
// broadcasts and read-backs of another type, quantisation or element count
// stay as they are.
//
//   RETURN_IF_ERROR(BlockPass::Apply<RedundantAccessEliminationPass>(block));
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_OPTIMIZER_REDUNDANT_ACCESS_ELIMINATION_PASS_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_OPTIMIZER_REDUNDANT_ACCESS_ELIMINATION_PASS_H_

#include "absl/status/status.h"
#include "vantor/device/inference/ir/block.h"
#include "vantor/device/inference/optimizer/block_pass.h"

namespace vantor {
namespace device {
namespace inference {

class RedundantAccessEliminationPass : public BlockPass {
 public:
  absl::Status Run(Block* block) override;
};

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_OPTIMIZER_REDUNDANT_ACCESS_ELIMINATION_PASS_H_
