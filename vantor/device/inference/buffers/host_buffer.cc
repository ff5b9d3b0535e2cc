/*
 * Implements Buffer over plain host memory, either a zeroed block it allocates and frees or memory
 * the caller keeps. The Impl methods add an offset to data_ and copy or fill directly, with no
 * range, alignment or permission checks, so callers must have validated the arguments and made
 * offsets relative to the start of the allocation. Mappings are pointers into the same memory,
 * which leaves unmapping, flushing and invalidating with nothing to do.
 */
#include "vantor/device/inference/buffers/host_buffer.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "absl/log/check.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

// T supplies just the width. Copying with memcpy needs no alignment of target or value, and the
// loop condition keeps a last incomplete unit from being written past the range.
template <typename T>
void FillUnits(uint8_t* target, uint64_t length, const uint8_t* value) {
  for (uint64_t i = 0; i + sizeof(T) <= length; i += sizeof(T)) {
    std::memcpy(target + i, value, sizeof(T));
  }
}

// Zeroed bytes behind every host allocation's usable range.
constexpr size_t kHostSlack = 16;

}  // namespace

// The size is compared before adding the slack because the sum could wrap: a size of max - 3 plus
// 16 becomes 12, and calloc would return a tiny block for a huge buffer. The slack also keeps a
// request for 0 bytes from reaching calloc as 0, where null need not mean failure.
absl::StatusOr<std::shared_ptr<Buffer>> HostBuffer::AllocateZeroed(Allocator* allocator,
                                                                   MemoryType memory_type,
                                                                   BufferUsage usage,
                                                                   size_t size) {
  void* block = size <= std::numeric_limits<size_t>::max() - kHostSlack
                    ? std::calloc(1, size + kHostSlack)
                    : nullptr;
  if (block == nullptr) {
    return util::ResourceExhaustedErrorBuilder() << "Failed to malloc " << size << " bytes";
  }
  return std::shared_ptr<Buffer>(std::make_shared<HostBuffer>(
      allocator, memory_type, MemoryAccess::kAll, usage, size, block, /*owns_data=*/true));
}

// Offset 0 and a length equal to the allocation size make this the root that views refer to. With
// owns_data false, the memory must outlive the buffer.
HostBuffer::HostBuffer(Allocator* allocator, MemoryType memory_type, MemoryAccess allowed_access,
                       BufferUsage usage, uint64_t size, void* data, bool owns_data)
    : Buffer(allocator, memory_type, allowed_access, usage, size, 0, size),
      data_(static_cast<uint8_t*>(data)),
      owns_data_(owns_data) {}

// An owned block is released with free, so it must come from calloc or its family.
HostBuffer::~HostBuffer() {
  if (owns_data_) std::free(data_);
}

// The value's bytes are repeated as stored, so only its width matters: 6 bytes of an int16 take
// three units. Other widths end in the error below with nothing written.
absl::Status HostBuffer::FillImpl(uint64_t byte_offset, uint64_t byte_length, ScalarValue value) {
  const size_t size = DataTypeSize(value.type);
  uint8_t* target = data_ + byte_offset;
  switch (size) {
    case 1:
      std::memset(target, value.value[0], byte_length);
      return absl::OkStatus();
    case 2:
      FillUnits<uint16_t>(target, byte_length, value.value.data());
      return absl::OkStatus();
    case 4:
      FillUnits<uint32_t>(target, byte_length, value.value.data());
      return absl::OkStatus();
  }
  return util::InvalidArgumentErrorBuilder() << "Unsupported scalar data size: " << size;
}

absl::Status HostBuffer::ReadDataImpl(uint64_t source_offset, void* data, uint64_t data_length) {
  std::memcpy(data, data_ + source_offset, data_length);
  return absl::OkStatus();
}

absl::Status HostBuffer::WriteDataImpl(uint64_t target_offset, const void* data,
                                       uint64_t data_length) {
  std::memcpy(data_ + target_offset, data, data_length);
  return absl::OkStatus();
}

absl::Status HostBuffer::CopyDataImpl(uint64_t target_offset, Buffer* source,
                                      uint64_t source_offset, uint64_t data_length) {
  // Mapping the source lets it be any kind of Buffer, provided it permits mapping. A failure
  // returns before the target is touched, and the mapping lives until the copy is done.
  ASSIGN_OR_RETURN(MappedMemory<uint8_t> source_data,
                   source->MapMemory<uint8_t>(MemoryAccess::kRead, source_offset, data_length));
  CHECK(data_length == source_data.size()) << "data_length == source_data.size()";
  std::memcpy(data_ + target_offset, source_data.data(), data_length);
  return absl::OkStatus();
}

// Mode and access do not alter the pointer. Writes through it change the buffer at once, with no
// staging copy.
absl::Status HostBuffer::MapMemoryImpl(MappingMode mode, MemoryAccess access, uint64_t byte_offset,
                                       uint64_t byte_length, void** data) {
  *data = data_ + byte_offset;
  return absl::OkStatus();
}

absl::Status HostBuffer::UnmapMemoryImpl(uint64_t byte_offset, uint64_t byte_length, void* data) {
  return absl::OkStatus();
}

absl::Status HostBuffer::InvalidateMappedMemoryImpl(uint64_t byte_offset, uint64_t byte_length) {
  return absl::OkStatus();
}

absl::Status HostBuffer::FlushMappedMemoryImpl(uint64_t byte_offset, uint64_t byte_length) {
  return absl::OkStatus();
}

}  // namespace inference
}  // namespace device
}  // namespace vantor
