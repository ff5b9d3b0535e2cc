// Allocator: where buffers come from. Each kind decides which memory it can
// allocate or reuse; the base supplies copying and constant allocation.
// Allocator::host_local() is the process-wide allocator of host memory.
//
//   Allocator* host = Allocator::host_local();
//   host->CanAllocate(MemoryType::kHostLocal, BufferUsage::kAll, 64);   // true
//   auto copy = host->AllocateCopy(MemoryType::kHostLocal, BufferUsage::kMapping,
//                                  MemoryAccess::kRead, bytes, 8);
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_BUFFERS_ALLOCATOR_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_BUFFERS_ALLOCATOR_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <variant>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/types/span.h"
#include "vantor/device/inference/buffers/buffer.h"

namespace vantor {
namespace device {
namespace inference {

class Allocator {
 public:
  // The host allocator: made on first use (safely under concurrent first
  // calls) and never destroyed.
  static Allocator* host_local();

  virtual ~Allocator() = default;

  // Whether a buffer that `source_allocator` made with `memory_type` and
  // `allowed_usage` can serve this allocator for `requested_usage`.
  virtual bool CanUseBufferLike(Allocator* source_allocator, MemoryType memory_type,
                                BufferUsage allowed_usage,
                                BufferUsage requested_usage) const = 0;
  // Asks CanUseBufferLike about the buffer's allocation.
  bool CanUseBuffer(Buffer* buffer, BufferUsage requested_usage) const;

  virtual bool CanAllocate(MemoryType memory_type, BufferUsage usage, size_t size) const = 0;

  // Widens the memory type and usage to what this allocator needs; the
  // base changes nothing.
  virtual absl::Status MakeCompatible(MemoryType* memory_type, BufferUsage* usage) const;

  virtual absl::StatusOr<std::shared_ptr<Buffer>> Allocate(MemoryType memory_type,
                                                           BufferUsage usage, size_t size) = 0;

  // A new buffer holding a copy of `source`'s bytes, then limited to
  // `access`.
  virtual absl::StatusOr<std::shared_ptr<Buffer>> AllocateCopy(MemoryType memory_type,
                                                               BufferUsage usage,
                                                               MemoryAccess access,
                                                               Buffer* source);
  // A new buffer holding a copy of `size` bytes at `data`, then limited to
  // `access`.
  virtual absl::StatusOr<std::shared_ptr<Buffer>> AllocateCopy(MemoryType memory_type,
                                                               BufferUsage usage,
                                                               MemoryAccess access,
                                                               const void* data, size_t size);
  // Device-local, host-visible memory with any access.
  absl::StatusOr<std::shared_ptr<Buffer>> AllocateCopy(BufferUsage usage, const void* data,
                                                       size_t size);

  // `source` itself when it is a constant this allocator can use for
  // `usage`; otherwise a new constant buffer holding its bytes.
  virtual absl::StatusOr<std::shared_ptr<Buffer>> AllocateConstant(
      BufferUsage usage, std::shared_ptr<Buffer> source);

  // A read-only buffer over the caller's memory, which must outlive it.
  absl::StatusOr<std::shared_ptr<Buffer>> Wrap(MemoryType memory_type, BufferUsage usage,
                                               const void* data, size_t size);
  // A buffer over the caller's memory with `access`; the base cannot wrap.
  virtual absl::StatusOr<std::shared_ptr<Buffer>> WrapMutable(MemoryType memory_type,
                                                              MemoryAccess access,
                                                              BufferUsage usage, void* data,
                                                              size_t size);

 protected:
  static void SetAllowedAccess(Buffer* buffer, MemoryAccess access) {
    buffer->allowed_access_ = access;
  }
};

using ArrayValue = std::variant<absl::Span<const bool>, absl::Span<const uint8_t>,
                                absl::Span<const int16_t>, absl::Span<const uint16_t>,
                                absl::Span<const int32_t>, absl::Span<const float>>;

// The first byte and the byte length of the active span.
void GetArrayValue(const ArrayValue& value, const uint8_t** data, size_t* byte_length);

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_BUFFERS_ALLOCATOR_H_
