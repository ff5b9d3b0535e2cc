/*
 * Provides buffers in host memory and the copy, constant and wrap logic that allocators inherit.
 * The Allocator methods report failure as a status, while the static Buffer helpers send their
 * requests to the host allocator and end the process on failure. Copies follow one path: allocate
 * with transfer usage added, write the bytes, then narrow the access. That order matters because
 * the write is checked against the new buffer's own usage and access. The host allocator has no
 * state, so its single instance can be shared between threads without a lock.
 */
#include "vantor/device/inference/buffers/allocator.h"

#include <cstdlib>
#include <limits>
#include <utility>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"
#include "vantor/device/inference/buffers/host_buffer.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

// The process-wide host allocator; it keeps no state.
class HeapAllocator : public Allocator {
 public:
  // Neither the source allocator nor the requested usage is looked at: host-visible memory that
  // may be mapped will do, whoever made it. The source may therefore be null.
  bool CanUseBufferLike(Allocator* source_allocator, MemoryType memory_type,
                        BufferUsage allowed_usage, BufferUsage requested_usage) const override {
    return AllBitsSet(memory_type, MemoryType::kHostVisible) &&
           AllBitsSet(allowed_usage, BufferUsage::kMapping);
  }

  // The mask is 6 | 48 = 54, and what remains must be exactly 6. Type 14 (host-local and cached)
  // gives 6 and passes; type 50 gives 50 and is refused; type 2 lacks the coherent bit and is
  // refused too. Usage and size play no part, so an oversized request fails later, in the
  // allocation itself.
  bool CanAllocate(MemoryType memory_type, BufferUsage usage, size_t size) const override {
    // Host-visible and coherent; neither device bit.
    return static_cast<uint32_t>(memory_type & (MemoryType::kHostLocal | MemoryType::kDeviceLocal)) ==
           static_cast<uint32_t>(MemoryType::kHostLocal);
  }

  // Bits are only added, so whatever the caller asked for stays in place. Host-visible and mapping
  // are the two bits that CanUseBufferLike looks for.
  absl::Status MakeCompatible(MemoryType* memory_type, BufferUsage* usage) const override {
    *memory_type |= MemoryType::kHostVisible;
    *usage |= BufferUsage::kTransfer | BufferUsage::kMapping;
    return absl::OkStatus();
  }

  absl::StatusOr<std::shared_ptr<Buffer>> Allocate(MemoryType memory_type, BufferUsage usage,
                                                   size_t size) override {
    if (!CanAllocate(memory_type, usage, size)) {
      return util::FailedPreconditionErrorBuilder()
             << "Allocation not supported; memory_type=" << MemoryTypeString(memory_type)
             << ", buffer_usage=" << BufferUsageString(usage) << ", allocation_size=" << size;
    }
    return HostBuffer::AllocateZeroed(this, memory_type, usage, size);
  }

  absl::StatusOr<std::shared_ptr<Buffer>> WrapMutable(MemoryType memory_type, MemoryAccess access,
                                                      BufferUsage usage, void* data,
                                                      size_t size) override {
    // The buffer does not own the data: the caller frees it, after the last use of the buffer. The
    // memory type is recorded as given, without asking CanAllocate.
    return std::shared_ptr<Buffer>(std::make_shared<HostBuffer>(this, memory_type, access, usage,
                                                                size, data, /*owns_data=*/false));
  }
};

// For callers that have no way to return a status; the status text goes into the crash message.
std::shared_ptr<Buffer> OrDie(absl::StatusOr<std::shared_ptr<Buffer>> buffer) {
  CHECK(buffer.ok()) << buffer.status();
  return *std::move(buffer);
}

}  // namespace

Allocator* Allocator::host_local() {
  // Left alive on purpose, since buffers keep a pointer to their allocator and may themselves last
  // until the process exits.
  static Allocator* const allocator = new HeapAllocator();
  return allocator;
}

// The allocator comes from the buffer at the root of a view, but memory type and usage come from
// the buffer passed in, because a view can carry a usage of its own.
bool Allocator::CanUseBuffer(Buffer* buffer, BufferUsage requested_usage) const {
  return CanUseBufferLike(buffer->allocated_buffer()->allocator(), buffer->memory_type(),
                          buffer->usage(), requested_usage);
}

absl::Status Allocator::MakeCompatible(MemoryType* memory_type, BufferUsage* usage) const {
  return absl::OkStatus();
}

absl::StatusOr<std::shared_ptr<Buffer>> Allocator::AllocateCopy(MemoryType memory_type,
                                                                BufferUsage usage,
                                                                MemoryAccess access,
                                                                Buffer* source) {
  // Transfer usage is added for the copy below, which CopyData would otherwise refuse. The size is
  // that of the source as seen by the caller, so a view yields a copy of just its range.
  ASSIGN_OR_RETURN(std::shared_ptr<Buffer> buffer,
                   Allocate(memory_type, usage | BufferUsage::kTransfer, source->byte_length()));
  RETURN_IF_ERROR(buffer->CopyData(0, source, 0, kWholeBuffer));
  // Comes last because CopyData needs write access: a copy meant to be kRead could not be filled
  // if it were limited earlier.
  SetAllowedAccess(buffer.get(), access);
  return buffer;
}

absl::StatusOr<std::shared_ptr<Buffer>> Allocator::AllocateCopy(MemoryType memory_type,
                                                                BufferUsage usage,
                                                                MemoryAccess access,
                                                                const void* data, size_t size) {
  // Same order as in the overload above: transfer usage for WriteData first, the final access
  // after it.
  ASSIGN_OR_RETURN(std::shared_ptr<Buffer> buffer,
                   Allocate(memory_type, usage | BufferUsage::kTransfer, size));
  RETURN_IF_ERROR(buffer->WriteData(0, data, size));
  SetAllowedAccess(buffer.get(), access);
  return buffer;
}

// Asks for memory type 48 | 2 = 50, so it suits allocators that can offer device-local memory.
absl::StatusOr<std::shared_ptr<Buffer>> Allocator::AllocateCopy(BufferUsage usage,
                                                                const void* data, size_t size) {
  return AllocateCopy(MemoryType::kDeviceLocal | MemoryType::kHostVisible, usage,
                      MemoryAccess::kAll, data, size);
}

absl::StatusOr<std::shared_ptr<Buffer>> Allocator::AllocateConstant(
    BufferUsage usage, std::shared_ptr<Buffer> source) {
  // Both conditions are needed. Without the constant mark the source may still be written later,
  // and a shared buffer would change along with it.
  if (AnyBitSet(source->usage(), BufferUsage::kConstant) &&
      CanUseBufferLike(source->allocated_buffer()->allocator(), source->memory_type(),
                       source->usage(), usage)) {
    return source;
  }
  ASSIGN_OR_RETURN(std::shared_ptr<Buffer> buffer,
                   Allocate(MemoryType::kDeviceLocal | MemoryType::kHostVisible,
                            usage | BufferUsage::kConstant | BufferUsage::kTransfer,
                            source->byte_length()));
  // The copy path reads the source through a mapping, so the source needs mapping usage and read
  // access. The mapping stays in scope until WriteData has taken the bytes.
  ASSIGN_OR_RETURN(MappedMemory<uint8_t> bytes,
                   source->MapMemory<uint8_t>(MemoryAccess::kRead, 0, kWholeBuffer));
  RETURN_IF_ERROR(buffer->WriteData(0, bytes.data(), bytes.size()));
  return buffer;
}

// Goes through the virtual WrapMutable, so an allocator that overrides that one supports both
// forms.
absl::StatusOr<std::shared_ptr<Buffer>> Allocator::Wrap(MemoryType memory_type, BufferUsage usage,
                                                        const void* data, size_t size) {
  // Wrapped constant memory is only ever read.
  return WrapMutable(memory_type, MemoryAccess::kRead, usage, const_cast<void*>(data), size);
}

absl::StatusOr<std::shared_ptr<Buffer>> Allocator::WrapMutable(MemoryType memory_type,
                                                               MemoryAccess access,
                                                               BufferUsage usage, void* data,
                                                               size_t size) {
  return util::UnimplementedErrorBuilder() << "Allocator does not support wrapping host memory";
}

// This and the helpers below suit callers for whom a failed host allocation is fatal; others
// should call the allocator and check the status.
std::shared_ptr<Buffer> Buffer::Allocate(MemoryType memory_type, BufferUsage usage, size_t size) {
  return OrDie(Allocator::host_local()->Allocate(memory_type, usage, size));
}

std::shared_ptr<Buffer> Buffer::AllocateCopy(BufferUsage usage, const void* data, size_t size) {
  return OrDie(Allocator::host_local()->AllocateCopy(MemoryType::kHostLocal, usage,
                                                     MemoryAccess::kAll, data, size));
}

std::shared_ptr<Buffer> Buffer::AllocateCopy(BufferUsage usage, MemoryAccess access,
                                             const void* data, size_t size) {
  return OrDie(
      Allocator::host_local()->AllocateCopy(MemoryType::kHostLocal, usage, access, data, size));
}

std::shared_ptr<Buffer> Buffer::Wrap(MemoryType memory_type, BufferUsage usage, const void* data,
                                     size_t size) {
  return OrDie(Allocator::host_local()->Wrap(memory_type, usage, data, size));
}

std::shared_ptr<Buffer> Buffer::WrapMutable(MemoryType memory_type, MemoryAccess access,
                                            BufferUsage usage, void* data, size_t size) {
  return OrDie(Allocator::host_local()->WrapMutable(memory_type, access, usage, data, size));
}

// The pointer is borrowed from the span and lasts as long as the memory behind it. The length is
// elements times element size, so three int16_t values give 6. The sizeof does not evaluate
// span[0], so an empty span is fine.
void GetArrayValue(const ArrayValue& value, const uint8_t** data, size_t* byte_length) {
  std::visit(
      [&](auto span) {
        *data = reinterpret_cast<const uint8_t*>(span.data());
        *byte_length = span.size() * sizeof(span[0]);
      },
      value);
}

}  // namespace inference
}  // namespace device
}  // namespace vantor
