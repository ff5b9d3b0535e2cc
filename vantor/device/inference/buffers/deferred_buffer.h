// DeferredBuffer: a buffer whose memory is bound late. While a command
// buffer is planned it only has a minimum size (kWholeBuffer while unknown)
// that grows; when the plan is finalised it is bound to a range of a real
// allocation from its allocator, and unbound again once the work that used
// it is complete. Every data operation before the binding fails.
//
//   auto transient = std::make_shared<DeferredBuffer>(
//       allocator, MemoryType::kHostLocal, MemoryAccess::kAll, BufferUsage::kAll, kWholeBuffer);
//   transient->GrowByteLength(16);
//   transient->BindAllocation(allocation, 0, kWholeBuffer);
//   transient->ReadData(0, data, 16);   // reads the allocation's bytes [0, 16)
//   transient->ResetAllocation();
//
// There is no lock: planning sizes and binds on one thread.
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_BUFFERS_DEFERRED_BUFFER_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_BUFFERS_DEFERRED_BUFFER_H_

#include <cstdint>
#include <memory>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "vantor/device/inference/buffers/buffer.h"

namespace vantor {
namespace device {
namespace inference {

class DeferredBuffer : public ForwardingBuffer {
 public:
  // The byte length is the minimum size a binding must provide.
  DeferredBuffer(Allocator* allocator, MemoryType memory_type, MemoryAccess access,
                 BufferUsage usage, uint64_t min_allocation_size);

  // Raises the minimum size; refused while bound and when it would shrink.
  absl::Status GrowByteLength(uint64_t byte_length);
  // Binds to [offset, offset + length) of `allocation` (kWholeBuffer: to its
  // end), which must be usable by this buffer's allocator and at least the
  // minimum size long. A failure leaves the buffer as it was.
  absl::Status BindAllocation(std::shared_ptr<Buffer> allocation, uint64_t offset,
                              uint64_t length);
  void ResetAllocation();
  // The bound allocation, or FailedPrecondition while unbound.
  absl::StatusOr<Buffer*> ResolveAllocation() const;

 protected:
  absl::StatusOr<Buffer*> ResolveTarget() const override { return ResolveAllocation(); }
};

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_BUFFERS_DEFERRED_BUFFER_H_
