// The passes that give values memory before a block is evaluated.
// ConstantAllocationPass moves each constant's buffer to memory the device
// of its command can use. TransientAllocationPass gives every computed
// value a buffer: with aliasing on, the buffer the value ends up in anyway
// (its input's at the input's last use, a load's source, the target of the
// store that writes it out), otherwise a transient buffer reserved from a
// transient buffer allocator and given back after the value's last use.
//
//   RETURN_IF_ERROR(BlockPass::Apply<ConstantAllocationPass>(block));
//   RETURN_IF_ERROR(TransientAllocationPass(TransientAllocationPass::kAliasing |
//                                           TransientAllocationPass::kArena).Run(block));
//
// An alias is taken only where no other write reaches its range while the
// value is still to be read.
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_OPTIMIZER_ALLOCATION_PASSES_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_OPTIMIZER_ALLOCATION_PASSES_H_

#include <cstdint>

#include "absl/status/status.h"
#include "vantor/device/inference/ir/block.h"
#include "vantor/device/inference/optimizer/block_pass.h"

namespace vantor {
namespace device {
namespace inference {

class ConstantAllocationPass : public BlockPass {
 public:
  absl::Status Run(Block* block) override;
};

class TransientAllocationPass : public BlockPass {
 public:
  // Option bits.
  static constexpr uint32_t kAliasing = 1;
  // The arena allocator; without it every value gets a buffer of its own.
  static constexpr uint32_t kArena = 2;

  explicit TransientAllocationPass(uint32_t options = 0) : options_(options) {}
  absl::Status Run(Block* block) override;

 private:
  uint32_t options_;
};

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_OPTIMIZER_ALLOCATION_PASSES_H_
