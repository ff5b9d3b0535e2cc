/*
 * Hands out buffers for transient values before their memory exists, each backed by a
 * DeferredBuffer that Finalize passes on for binding. The individual allocator makes one deferred
 * buffer per reservation. The arena marks units in an allocation's bitmap on Reserve, returns a
 * view of that range, and clears the units on Discard so that later reservations can land on them.
 * Finalize then sets each allocation's length from its high-water mark, so it belongs after the
 * last Reserve.
 */
#include "vantor/device/inference/optimizer/transient_buffer_allocator.h"

#include <algorithm>
#include <utility>

#include "absl/log/log.h"
#include "util/status/status_macros.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

constexpr MemoryType kDeviceBits = MemoryType::kDeviceLocal;

// Units of 256 bytes a range of `byte_length` bytes takes; at least one.
uint64_t UnitCount(uint64_t byte_length) {
  const uint64_t unit = ArenaBufferAllocator::kUnitSize;
  // Rounds up: 300 bytes give 555 / 256 = 2 units, 256 bytes give 511 / 256 = 1. A zero-byte range
  // still takes a unit, so its offset is shared with no other live reservation.
  return byte_length == 0 ? 1 : (byte_length + unit - 1) / unit;
}

}  // namespace

absl::StatusOr<std::shared_ptr<Buffer>> IndividualBufferAllocator::Reserve(
    Allocator* allocator, MemoryType memory_type, BufferUsage usage, MemoryAccess access,
    uint64_t byte_length) {
  // MakeCompatible gets pointers and may change both values, so it has to run before they are
  // stored in the buffer.
  RETURN_IF_ERROR(allocator->MakeCompatible(&memory_type, &usage));
  auto buffer = std::make_shared<DeferredBuffer>(allocator, memory_type, access, usage, byte_length);
  // The list shares ownership, so the buffer survives until Finalize even if the caller drops its
  // pointer.
  deferred_buffers_.push_back(buffer);
  return std::shared_ptr<Buffer>(std::move(buffer));
}

absl::StatusOr<std::vector<std::shared_ptr<DeferredBuffer>>> IndividualBufferAllocator::Finalize() {
  return std::exchange(deferred_buffers_, {});
}

absl::StatusOr<std::unique_ptr<ArenaBufferAllocator::Allocation>>
ArenaBufferAllocator::Allocation::Create(Allocator* allocator, MemoryType memory_type,
                                         BufferUsage usage, MemoryAccess access,
                                         uint64_t byte_length) {
  auto buffer = std::make_shared<DeferredBuffer>(allocator, memory_type, access, usage, byte_length);
  return std::unique_ptr<Allocation>(new Allocation(std::move(buffer)));
}

bool ArenaBufferAllocator::Allocation::IsCompatible(Allocator* allocator, MemoryType memory_type,
                                                    BufferUsage usage,
                                                    MemoryAccess access) const {
  const MemoryType own = buffer_->memory_type();
  if (AnyBitSet(memory_type, kDeviceBits) != AnyBitSet(own, kDeviceBits)) return false;
  return allocator->CanUseBufferLike(buffer_->allocated_buffer()->allocator(), own,
                                     buffer_->usage(), usage);
}

bool ArenaBufferAllocator::Allocation::TryReserveRange(uint64_t byte_length,
                                                       uint64_t* byte_offset,
                                                       uint64_t* reserved_length) {
  const size_t units = UnitCount(byte_length);
  size_t start = 0;
  while (true) {
    size_t first = start;
    if (!units_.FindNextUnsetBitBeforeLimit(&first, units_.size()) ||
        first + units > units_.size()) {
      // Reached when no unit is free or the free tail is too short. Adding twice the request makes
      // sure the retry finds room: 512 units and a request for 782 give max(1024, 2076) = 2076.
      units_.Resize(std::max(2 * units_.size(), units_.size() + 2 * units), false);
      continue;
    }
    size_t last = first + units - 1;
    // Looks backwards through the window for a used unit, so the next try starts past the last
    // one. With units 4 and 5 used and two wanted from unit 3, it finds 4, restarts at 5 and
    // settles on 6.
    if (util::bitmap::internal::BasicBitmap<uint32_t>::FindPreviousBitInVector(
            false, units_.GetMap(), &last, first)) {
      start = last + 1;
      continue;
    }
    units_.SetRange(first, first + units, true);
    // A release does not lower the mark, because the memory must still be large enough for the
    // earlier holders of those units.
    high_water_size_ = std::max<uint64_t>(high_water_size_, (first + units) * kUnitSize);
    *byte_offset = first * kUnitSize;
    *reserved_length = byte_length;
    return true;
  }
}

void ArenaBufferAllocator::Allocation::ReleaseRange(uint64_t byte_offset, uint64_t byte_length) {
  const size_t first = byte_offset / kUnitSize;
  // The length is the unrounded one that was reserved, so UnitCount gives the same count again:
  // 600 bytes clear 3 units. Nothing checks who holds them, so a reservation must be discarded
  // only once.
  units_.SetRange(first, std::min<size_t>(first + UnitCount(byte_length), units_.size()), false);
}

absl::StatusOr<std::shared_ptr<Buffer>> ArenaBufferAllocator::Reserve(Allocator* allocator,
                                                                      MemoryType memory_type,
                                                                      BufferUsage usage,
                                                                      MemoryAccess access,
                                                                      uint64_t byte_length) {
  Allocation* found = nullptr;
  uint64_t byte_offset = 0;
  uint64_t reserved_length = 0;
  for (const std::unique_ptr<Allocation>& allocation : allocations_) {
    if (allocation->IsCompatible(allocator, memory_type, usage, access) &&
        allocation->TryReserveRange(byte_length, &byte_offset, &reserved_length)) {
      found = allocation.get();
      break;
    }
  }
  RETURN_IF_ERROR(allocator->MakeCompatible(&memory_type, &usage));
  if (found == nullptr) {
    // Created with every usage and an open length, so that reservations with other usages can join
    // later and Finalize can settle the size.
    ASSIGN_OR_RETURN(std::unique_ptr<Allocation> allocation,
                     Allocation::Create(allocator, memory_type, BufferUsage::kAll,
                                        MemoryAccess::kRead | MemoryAccess::kWrite, kWholeBuffer));
    found = allocation.get();
    deferred_buffers_.push_back(allocation->buffer());
    allocations_.push_back(std::move(allocation));
    // The result needs no check, as the bitmap grows until the range fits.
    found->TryReserveRange(byte_length, &byte_offset, &reserved_length);
  }
  return std::shared_ptr<Buffer>(std::make_shared<TransientSubspanBuffer>(
      found->buffer(), usage, access, byte_offset, reserved_length));
}

void ArenaBufferAllocator::Discard(Buffer* buffer) {
  // A reserved view's root is its allocation's deferred buffer, so comparing pointers finds the
  // owner.
  Buffer* root = buffer->allocated_buffer();
  for (const std::unique_ptr<Allocation>& allocation : allocations_) {
    if (allocation->buffer().get() == root) {
      allocation->ReleaseRange(buffer->byte_offset(), buffer->byte_length());
      return;
    }
  }
  LOG(DFATAL) << "Allocation for reserved buffer " << buffer
              << " not found; perhaps calling code is using a buffer allocated with "
                 "MemoryType::kTransient?";
}

absl::StatusOr<std::vector<std::shared_ptr<DeferredBuffer>>> ArenaBufferAllocator::Finalize() {
  for (const std::unique_ptr<Allocation>& allocation : allocations_) {
    RETURN_IF_ERROR(allocation->buffer()->GrowByteLength(allocation->high_water_size()));
    VLOG(2) << "Finalizing transient allocation as deferred "
            << allocation->buffer()->DebugString();
  }
  return std::exchange(deferred_buffers_, {});
}

}  // namespace inference
}  // namespace device
}  // namespace vantor
