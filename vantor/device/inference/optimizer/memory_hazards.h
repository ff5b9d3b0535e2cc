// The one question every pass asks before it moves an access of memory or
// lets a value live in memory that commands name: is there a conflicting
// access to this range between two commands? Two accesses conflict when
// their ranges overlap and either of them writes; a discard counts as a
// write, as it ends the contents.
//
//   // May the load's range be read at the gather instead of at the load?
//   if (FindConflictingAccess(load, gather, range, RangeAccessKind::kRead) == nullptr) ...
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_OPTIMIZER_MEMORY_HAZARDS_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_OPTIMIZER_MEMORY_HAZARDS_H_

#include "absl/functional/function_ref.h"
#include "vantor/device/inference/buffers/buffer.h"
#include "vantor/device/inference/ir/command.h"
#include "vantor/device/inference/ir/data_movement_commands.h"

namespace vantor {
namespace device {
namespace inference {

// Whether both are set and share a byte.
bool Overlaps(Buffer* a, Buffer* b);

// The first command strictly after `from` and before `to` in block order
// (to the end of the block when `to` is null) whose own access of memory
// (RangeAccessOf) overlaps `range` and conflicts with an access of `kind`,
// passing over the commands for which `skip` answers true; null when there
// is none.
Command* FindConflictingAccess(Command* from, Command* to, Buffer* range, RangeAccessKind kind,
                               absl::FunctionRef<bool(Command*)> skip);
Command* FindConflictingAccess(Command* from, Command* to, Buffer* range, RangeAccessKind kind);

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_OPTIMIZER_MEMORY_HAZARDS_H_
