// Buffer: memory of the inference runtime behind checked operations. Every
// public operation checks the memory type, the access, the usage and the
// byte range before the implementation (HostBuffer, device buffers, views)
// touches memory; a failing operation changes nothing.
//
//   std::shared_ptr<Buffer> buffer =
//       Buffer::Allocate(MemoryType::kHostLocal, BufferUsage::kAll, 16);
//   buffer->ReadData(17, data, 1);   // OutOfRange: off the end
//   auto view = Buffer::Subspan(buffer, 4, 8);     // bytes [4, 12)
//   auto mapped = buffer->MapMemory<uint8_t>(MemoryAccess::kRead);
//   mapped->data()[0];
//
// Buffers are owned through shared pointers; views (SubspanBuffer) and
// mappings (MappedMemory) keep the buffer they are over alive. Allocators
// (allocator.h) make buffers.
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_BUFFERS_BUFFER_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_BUFFERS_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "strings/numbers/ostringstream.h"
#include "vantor/device/inference/types/scalar_value.h"

namespace vantor {
namespace device {
namespace inference {

class Allocator;

// What kind of memory backs a buffer.
enum class MemoryType : uint32_t {
  kTransient = 1,
  kHostVisible = 2,   // required by fill, read, write and mapping
  kHostCoherent = 4,  // invalidation is refused as unnecessary
  kHostCached = 8,    // required, with kHostVisible, by flushes
  kDeviceVisible = 16,
  kHostLocal = 6,     // kHostVisible | kHostCoherent
  kDeviceLocal = 48,  // kDeviceVisible | the device-local bit 32
};

// What callers may do with a buffer's bytes.
enum class MemoryAccess : uint32_t {
  kRead = 1,
  kWrite = 2,
  kDiscard = 4,
  kDiscardWrite = 6,
  kAll = 7,
};

// The operations a buffer was allocated for. kAll leaves out kConstant.
enum class BufferUsage : uint32_t {
  kConstant = 1,
  kTransfer = 2,
  kMapping = 4,
  kDispatch = 8,
  kAll = 14,
};

#define VANTOR_DEVICE_BITFIELD_OPERATORS(T)                                      \
  constexpr T operator|(T a, T b) {                                              \
    return static_cast<T>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b)); \
  }                                                                              \
  constexpr T operator&(T a, T b) {                                              \
    return static_cast<T>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b)); \
  }                                                                              \
  constexpr T operator~(T a) { return static_cast<T>(~static_cast<uint32_t>(a)); } \
  constexpr T& operator|=(T& a, T b) { return a = a | b; }                       \
  constexpr T& operator&=(T& a, T b) { return a = a & b; }                       \
  /* Whether every bit of `bits` is set in `value`. */                          \
  constexpr bool AllBitsSet(T value, T bits) { return (value & bits) == bits; } \
  constexpr bool AnyBitSet(T value, T bits) { return static_cast<uint32_t>(value & bits) != 0; }
VANTOR_DEVICE_BITFIELD_OPERATORS(MemoryType)
VANTOR_DEVICE_BITFIELD_OPERATORS(MemoryAccess)
VANTOR_DEVICE_BITFIELD_OPERATORS(BufferUsage)
#undef VANTOR_DEVICE_BITFIELD_OPERATORS

// Names joined by "|", leftover bits in hex: 22 is "kHostLocal|kDeviceVisible",
// 64 is "40h", usage 15 is "kAll|kConstant", 0 is "".
std::string MemoryTypeString(MemoryType value);
std::string MemoryAccessString(MemoryAccess value);
std::string BufferUsageString(BufferUsage value);

// A length meaning "from the offset to the end".
constexpr uint64_t kWholeBuffer = ~uint64_t{0};

// Objects whose lifetime a submission extends; held by shared pointers.
class Resource {
 public:
  virtual ~Resource() = default;
};

template <typename T>
class MappedMemory;

class Buffer : public Resource, public std::enable_shared_from_this<Buffer> {
 public:
  enum class MappingMode : int { kScoped = 0 };

  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer() override;

  // Shortcuts over the host allocator (allocator.cc); a failure stops the
  // process.
  static std::shared_ptr<Buffer> Allocate(MemoryType memory_type, BufferUsage usage,
                                          size_t size);
  static std::shared_ptr<Buffer> AllocateCopy(BufferUsage usage, const void* data, size_t size);
  static std::shared_ptr<Buffer> AllocateCopy(BufferUsage usage, MemoryAccess access,
                                              const void* data, size_t size);
  static std::shared_ptr<Buffer> Wrap(MemoryType memory_type, BufferUsage usage,
                                      const void* data, size_t size);
  static std::shared_ptr<Buffer> WrapMutable(MemoryType memory_type, MemoryAccess access,
                                             BufferUsage usage, void* data, size_t size);

  // The buffer the bytes belong to: itself for an allocation, the
  // allocation for a view.
  Buffer* allocated_buffer() const;
  Allocator* allocator() const { return allocator_; }
  MemoryType memory_type() const { return memory_type_; }
  MemoryAccess allowed_access() const { return allowed_access_; }
  BufferUsage usage() const { return usage_; }
  // All bits set while not yet known.
  uint64_t allocation_size() const { return allocation_size_; }
  uint64_t byte_offset() const { return byte_offset_; }
  uint64_t byte_length() const { return byte_length_; }
  const std::string& debug_name() const { return debug_name_; }
  void set_debug_name(std::string name) { debug_name_ = std::move(name); }

  // Offsets and lengths are relative to this buffer.
  absl::Status Fill(uint64_t byte_offset, uint64_t byte_length, ScalarValue value);
  absl::Status ReadData(uint64_t source_offset, void* data, uint64_t data_length);
  absl::Status WriteData(uint64_t target_offset, const void* data, uint64_t data_length);
  // Copies from `source` (which may be another view of the same allocation;
  // overlapping ranges are refused). kWholeBuffer copies as much as both
  // ranges hold.
  absl::Status CopyData(uint64_t target_offset, Buffer* source, uint64_t source_offset,
                        uint64_t data_length);
  // Replaces *byte_offset and *byte_length with the absolute range and sets
  // *data to the host address of its first byte.
  absl::Status MapMemory(MappingMode mode, MemoryAccess access, uint64_t* byte_offset,
                         uint64_t* byte_length, void** data);
  // Take the absolute range MapMemory returned.
  absl::Status UnmapMemory(uint64_t byte_offset, uint64_t byte_length, void* data);
  absl::Status InvalidateMappedMemory(uint64_t byte_offset, uint64_t byte_length);
  absl::Status FlushMappedMemory(uint64_t byte_offset, uint64_t byte_length);

  // A scoped mapping of [byte_offset, byte_offset + byte_length).
  template <typename T>
  absl::StatusOr<MappedMemory<T>> MapMemory(MemoryAccess access, uint64_t byte_offset = 0,
                                            uint64_t byte_length = kWholeBuffer);

  absl::Status ValidateCompatibleMemoryType(MemoryType required) const;
  absl::Status ValidateAccess(MemoryAccess requested) const;
  absl::Status ValidateUsage(BufferUsage requested) const;

  // Resolves [offset, offset + length) within a buffer of `byte_length`
  // bytes starting at `base_offset`; kWholeBuffer needs `out_length`. On
  // failure both outputs are 0.
  static absl::Status CalculateRange(uint64_t base_offset, uint64_t byte_length, uint64_t offset,
                                     uint64_t length, uint64_t* out_offset,
                                     uint64_t* out_length);
  absl::Status CalculateRange(uint64_t offset, uint64_t length, uint64_t* out_offset,
                              uint64_t* out_length) const;
  static absl::Status CalculateLocalRange(uint64_t byte_length, uint64_t offset, uint64_t length,
                                          uint64_t* out_offset, uint64_t* out_length);

  // A view of [offset, offset + length) of `buffer`, made directly over its
  // allocation; the whole buffer gives `buffer` itself.
  static absl::StatusOr<std::shared_ptr<Buffer>> Subspan(std::shared_ptr<Buffer> buffer,
                                                         uint64_t offset, uint64_t length);

  // 0: different allocations, an empty range or disjoint ranges; 2: the same
  // bytes; 1: a partial overlap. Offsets are relative to each buffer.
  static int TestOverlap(Buffer* a, uint64_t a_offset, uint64_t a_length, Buffer* b,
                         uint64_t b_offset, uint64_t b_length);
  static bool DoesOverlap(Buffer* a, uint64_t a_offset, uint64_t a_length, Buffer* b,
                          uint64_t b_offset, uint64_t b_length) {
    return TestOverlap(a, a_offset, a_length, b, b_offset, b_length) != 0;
  }

  // "host_buffer_3[64].h.tmd", with "(first-last)" for a part of the
  // allocation.
  std::string DebugString() const;
  // "host_buffer_3[64]" with the same range suffix.
  std::string DebugStringShort() const;
  void SerializeDebugJson(TOLVAx_strings::OStringStream* out);

 protected:
  Buffer(Allocator* allocator, MemoryType memory_type, MemoryAccess allowed_access,
         BufferUsage usage, uint64_t allocation_size, uint64_t byte_offset, uint64_t byte_length);

  // Called after the checks, with offsets made absolute within the
  // allocation (CopyDataImpl gets the source offset relative to `source`).
  virtual absl::Status FillImpl(uint64_t byte_offset, uint64_t byte_length, ScalarValue value) = 0;
  virtual absl::Status ReadDataImpl(uint64_t source_offset, void* data, uint64_t data_length) = 0;
  virtual absl::Status WriteDataImpl(uint64_t target_offset, const void* data,
                                     uint64_t data_length) = 0;
  virtual absl::Status CopyDataImpl(uint64_t target_offset, Buffer* source,
                                    uint64_t source_offset, uint64_t data_length) = 0;
  virtual absl::Status MapMemoryImpl(MappingMode mode, MemoryAccess access, uint64_t byte_offset,
                                     uint64_t byte_length, void** data) = 0;
  virtual absl::Status UnmapMemoryImpl(uint64_t byte_offset, uint64_t byte_length,
                                       void* data) = 0;
  virtual absl::Status InvalidateMappedMemoryImpl(uint64_t byte_offset, uint64_t byte_length) = 0;
  virtual absl::Status FlushMappedMemoryImpl(uint64_t byte_offset, uint64_t byte_length) = 0;

 private:
  friend class Allocator;  // sets the access of copies once they are filled
  friend class ForwardingBuffer;
  friend class SubspanBuffer;
  friend class DeferredBuffer;  // binds and unbinds its allocation late

  std::string NameAndSize() const;
  std::string RangeSuffix() const;

  Buffer* allocated_buffer_;
  Allocator* allocator_;
  MemoryType memory_type_;
  MemoryAccess allowed_access_;
  BufferUsage usage_;
  uint64_t allocation_size_;
  uint64_t byte_offset_;
  uint64_t byte_length_;
  std::string debug_name_;
  // Keeps the parent of a view alive; empty for an allocation.
  std::shared_ptr<Buffer> parent_buffer_;
};

// A buffer whose every operation goes to another buffer (`parent_buffer_`
// once resolved): views and late-bound buffers.
class ForwardingBuffer : public Buffer {
 protected:
  using Buffer::Buffer;

  // The buffer that operations go to; an error while there is none.
  virtual absl::StatusOr<Buffer*> ResolveTarget() const = 0;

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
};

// A view of a byte range of its parent allocation; every operation forwards
// to the parent.
class SubspanBuffer : public ForwardingBuffer {
 public:
  // `byte_offset` is absolute within the parent.
  SubspanBuffer(std::shared_ptr<Buffer> parent, uint64_t byte_offset, uint64_t byte_length);

 protected:
  // A view that allows `usage` and `access` rather than the parent's.
  SubspanBuffer(std::shared_ptr<Buffer> parent, BufferUsage usage, MemoryAccess access,
                uint64_t byte_offset, uint64_t byte_length);

  absl::StatusOr<Buffer*> ResolveTarget() const override { return parent_buffer_.get(); }
};

// A mapped range of a buffer as elements of T, unmapped on reset or
// destruction. The data are handed out for reading only when the mapping's
// access has kRead and for writing only when it has kWrite; otherwise the
// accessors give null.
template <typename T>
class MappedMemory {
 public:
  MappedMemory() = default;
  MappedMemory(MemoryAccess access, std::shared_ptr<Buffer> buffer, uint64_t byte_offset,
               uint64_t byte_length, T* data)
      : access_(access),
        buffer_(std::move(buffer)),
        byte_offset_(byte_offset),
        byte_length_(byte_length),
        element_count_(byte_length / sizeof(T)),
        data_(data) {}
  MappedMemory(MappedMemory&& other) noexcept { *this = std::move(other); }
  MappedMemory& operator=(MappedMemory&& other) noexcept {
    if (this != &other) {
      reset();
      access_ = other.access_;
      buffer_ = std::move(other.buffer_);
      byte_offset_ = other.byte_offset_;
      byte_length_ = other.byte_length_;
      element_count_ = other.element_count_;
      data_ = other.data_;
      other.Clear();
    }
    return *this;
  }
  MappedMemory(const MappedMemory&) = delete;
  MappedMemory& operator=(const MappedMemory&) = delete;
  ~MappedMemory() { reset(); }

  const T* data() const { return AnyBitSet(access_, MemoryAccess::kRead) ? data_ : nullptr; }
  T* mutable_data() { return AnyBitSet(access_, MemoryAccess::kWrite) ? data_ : nullptr; }
  size_t size() const { return element_count_; }
  uint64_t byte_offset() const { return byte_offset_; }
  uint64_t byte_length() const { return byte_length_; }
  MemoryAccess access() const { return access_; }
  Buffer* buffer() const { return buffer_.get(); }

  // Unmaps (which must succeed) and empties the view.
  void reset();

 private:
  void Clear() {
    access_ = MemoryAccess(0);
    buffer_.reset();
    byte_offset_ = byte_length_ = element_count_ = 0;
    data_ = nullptr;
  }

  MemoryAccess access_ = MemoryAccess(0);
  std::shared_ptr<Buffer> buffer_;
  uint64_t byte_offset_ = 0;
  uint64_t byte_length_ = 0;
  uint64_t element_count_ = 0;
  T* data_ = nullptr;
};

namespace buffer_internal {
// Stops the process with the status of an unmap that failed.
[[noreturn]] void UnmapFailed(const absl::Status& status);
}  // namespace buffer_internal

template <typename T>
void MappedMemory<T>::reset() {
  if (buffer_ != nullptr) {
    absl::Status status = buffer_->UnmapMemory(byte_offset_, byte_length_, data_);
    if (!status.ok()) buffer_internal::UnmapFailed(status);
  }
  Clear();
}

template <typename T>
absl::StatusOr<MappedMemory<T>> Buffer::MapMemory(MemoryAccess access, uint64_t byte_offset,
                                                  uint64_t byte_length) {
  void* data = nullptr;
  absl::Status status =
      MapMemory(MappingMode::kScoped, access, &byte_offset, &byte_length, &data);
  if (!status.ok()) return status;
  return MappedMemory<T>(access, shared_from_this(), byte_offset, byte_length,
                         static_cast<T*>(data));
}

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_BUFFERS_BUFFER_H_
