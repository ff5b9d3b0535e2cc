// Transient buffer allocators: while a block is planned, every transient
// value reserves a buffer here, gives it back after its last use, and at
// the end the allocator hands over the deferred buffers that block
// evaluation binds to real memory.
//
//   ArenaBufferAllocator arena;
//   ASSIGN_OR_RETURN(auto a, arena.Reserve(allocator, type, usage, MemoryAccess::kAll, 1000));
//   arena.Discard(a.get());                          // its units may serve later reservations
//   ASSIGN_OR_RETURN(auto deferred, arena.Finalize());   // one buffer per allocation
//
// IndividualBufferAllocator gives every reservation a deferred buffer of
// its own; ArenaBufferAllocator packs reservations first-fit into shared
// allocations in 256-byte units, so values whose lifetimes do not overlap
// share memory and each allocation is as large as its high-water mark.
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_OPTIMIZER_TRANSIENT_BUFFER_ALLOCATOR_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_OPTIMIZER_TRANSIENT_BUFFER_ALLOCATOR_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "util/bitmap/bitmap.h"
#include "vantor/device/inference/buffers/allocator.h"
#include "vantor/device/inference/buffers/buffer.h"
#include "vantor/device/inference/buffers/deferred_buffer.h"

namespace vantor {
namespace device {
namespace inference {

class TransientBufferAllocator {
 public:
  virtual ~TransientBufferAllocator() = default;

  // A buffer of `byte_length` bytes whose memory will come from `allocator`.
  virtual absl::StatusOr<std::shared_ptr<Buffer>> Reserve(Allocator* allocator,
                                                          MemoryType memory_type,
                                                          BufferUsage usage,
                                                          MemoryAccess access,
                                                          uint64_t byte_length) = 0;
  // `buffer`, returned by Reserve, is no longer needed.
  virtual void Discard(Buffer* buffer) = 0;
  // The deferred buffers still to be bound, in creation order; the
  // allocator's own list is emptied.
  virtual absl::StatusOr<std::vector<std::shared_ptr<DeferredBuffer>>> Finalize() = 0;
};

class IndividualBufferAllocator final : public TransientBufferAllocator {
 public:
  absl::StatusOr<std::shared_ptr<Buffer>> Reserve(Allocator* allocator, MemoryType memory_type,
                                                  BufferUsage usage, MemoryAccess access,
                                                  uint64_t byte_length) override;
  void Discard(Buffer* buffer) override {}
  absl::StatusOr<std::vector<std::shared_ptr<DeferredBuffer>>> Finalize() override;

 private:
  std::vector<std::shared_ptr<DeferredBuffer>> deferred_buffers_;
};

// A byte range of an arena allocation's deferred buffer, with a usage and
// access of its own; every data operation goes to that buffer.
class TransientSubspanBuffer final : public SubspanBuffer {
 public:
  TransientSubspanBuffer(std::shared_ptr<Buffer> parent, BufferUsage usage, MemoryAccess access,
                         uint64_t byte_offset, uint64_t byte_length)
      : SubspanBuffer(std::move(parent), usage, access, byte_offset, byte_length) {}
};

class ArenaBufferAllocator final : public TransientBufferAllocator {
 public:
  static constexpr uint64_t kUnitSize = 256;
  static constexpr size_t kInitialUnits = 512;

  class Allocation {
   public:
    static absl::StatusOr<std::unique_ptr<Allocation>> Create(Allocator* allocator,
                                                              MemoryType memory_type,
                                                              BufferUsage usage,
                                                              MemoryAccess access,
                                                              uint64_t byte_length);

    // Whether the allocation's memory can serve `allocator` for `usage`;
    // a device and a host-only memory type never share.
    bool IsCompatible(Allocator* allocator, MemoryType memory_type, BufferUsage usage,
                      MemoryAccess access) const;
    // First fit over the unit bitmap, which grows as needed: always true.
    bool TryReserveRange(uint64_t byte_length, uint64_t* byte_offset, uint64_t* reserved_length);
    void ReleaseRange(uint64_t byte_offset, uint64_t byte_length);

    const std::shared_ptr<DeferredBuffer>& buffer() const { return buffer_; }
    uint64_t high_water_size() const { return high_water_size_; }
    const util::bitmap::internal::BasicBitmap<uint32_t>& units() const { return units_; }

   private:
    explicit Allocation(std::shared_ptr<DeferredBuffer> buffer)
        : buffer_(std::move(buffer)), units_(kInitialUnits, false) {}

    std::shared_ptr<DeferredBuffer> buffer_;
    uint64_t high_water_size_ = 0;
    util::bitmap::internal::BasicBitmap<uint32_t> units_;
  };

  absl::StatusOr<std::shared_ptr<Buffer>> Reserve(Allocator* allocator, MemoryType memory_type,
                                                  BufferUsage usage, MemoryAccess access,
                                                  uint64_t byte_length) override;
  void Discard(Buffer* buffer) override;
  absl::StatusOr<std::vector<std::shared_ptr<DeferredBuffer>>> Finalize() override;

  const std::vector<std::unique_ptr<Allocation>>& allocations() const { return allocations_; }

 private:
  std::vector<std::unique_ptr<Allocation>> allocations_;
  std::vector<std::shared_ptr<DeferredBuffer>> deferred_buffers_;
};

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_OPTIMIZER_TRANSIENT_BUFFER_ALLOCATOR_H_
