// HostBuffer: a Buffer over host memory, either a heap block it owns (from
// the host allocator) or memory the caller wraps and keeps alive. Mapping
// costs nothing; reads, writes and copies are single block copies.
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_BUFFERS_HOST_BUFFER_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_BUFFERS_HOST_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "vantor/device/inference/buffers/buffer.h"

namespace vantor {
namespace device {
namespace inference {

class HostBuffer : public Buffer {
 public:
  // An owned `data` is released with free().
  HostBuffer(Allocator* allocator, MemoryType memory_type, MemoryAccess allowed_access,
             BufferUsage usage, uint64_t size, void* data, bool owns_data);
  ~HostBuffer() override;

  // A buffer of `size` usable bytes over a zeroed heap block with 16 more
  // zeroed bytes behind them, owned, with access kAll. ResourceExhausted
  // "Failed to malloc N bytes" when the block cannot be had.
  static absl::StatusOr<std::shared_ptr<Buffer>> AllocateZeroed(Allocator* allocator,
                                                                MemoryType memory_type,
                                                                BufferUsage usage, size_t size);

  virtual absl::StatusOr<void*> GetDataPtr() const { return data_; }

 protected:
  absl::Status FillImpl(uint64_t byte_offset, uint64_t byte_length, ScalarValue value) override;
  absl::Status ReadDataImpl(uint64_t source_offset, void* data, uint64_t data_length) override;
  absl::Status WriteDataImpl(uint64_t target_offset, const void* data,
                             uint64_t data_length) override;
  absl::Status CopyDataImpl(uint64_t target_offset, Buffer* source, uint64_t source_offset,
                            uint64_t data_length) override;
  absl::Status MapMemoryImpl(MappingMode mode, MemoryAccess access, uint64_t byte_offset,
                             uint64_t byte_length, void** data) override;
  absl::Status UnmapMemoryImpl(uint64_t byte_offset, uint64_t byte_length, void* data) override;
  absl::Status InvalidateMappedMemoryImpl(uint64_t byte_offset, uint64_t byte_length) override;
  absl::Status FlushMappedMemoryImpl(uint64_t byte_offset, uint64_t byte_length) override;

 private:
  uint8_t* data_;
  bool owns_data_;
};

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_BUFFERS_HOST_BUFFER_H_
