/*
 * Searches the commands between two positions of a block for one whose memory access conflicts
 * with a given range, which tells a pass whether a command can move across them.
 */
#include "vantor/device/inference/optimizer/memory_hazards.h"

#include "vantor/device/inference/ir/block.h"

namespace vantor {
namespace device {
namespace inference {

// A null buffer overlaps nothing; others are compared over their whole extent.
bool Overlaps(Buffer* a, Buffer* b) {
  return a != nullptr && b != nullptr &&
         Buffer::TestOverlap(a, 0, kWholeBuffer, b, 0, kWholeBuffer) != 0;
}

// Both ends are excluded, and a `to` that is not met lets the scan run to the block's end.
Command* FindConflictingAccess(Command* from, Command* to, Buffer* range, RangeAccessKind kind,
                               absl::FunctionRef<bool(Command*)> skip) {
  for (Command* command = Block::CommandList::next(from); command != nullptr && command != to;
       command = Block::CommandList::next(command)) {
    const RangeAccess access = RangeAccessOf(*command);
    if (access.range == nullptr || !Overlaps(access.range, range)) continue;
    // Two reads can swap freely; a conflict needs at least one access that is not a read.
    if (kind == RangeAccessKind::kRead && access.kind == RangeAccessKind::kRead) continue;
    if (!skip(command)) return command;
  }
  return nullptr;
}

Command* FindConflictingAccess(Command* from, Command* to, Buffer* range, RangeAccessKind kind) {
  return FindConflictingAccess(from, to, range, kind, [](Command*) { return false; });
}

}  // namespace inference
}  // namespace device
}  // namespace vantor
