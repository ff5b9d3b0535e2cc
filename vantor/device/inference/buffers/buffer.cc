/*
 * Guards buffer operations with checks on memory type, access, usage and range, then passes them
 * to an Impl method that does the work. Ranges arrive relative to the buffer they are called on
 * and are turned into offsets within the whole allocation on the way. A view created by Subspan
 * keeps its parent alive, applies its own usage and access in those checks, and forwards the Impl
 * call with the offsets unchanged. Buffers are linked through allocated_buffer_, which in a root
 * buffer points to itself, and overlap tests rest on comparing those roots.
 */
#include "vantor/device/inference/buffers/buffer.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <utility>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/str_cat.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"
#include "vantor/device/base/bitfield.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

// Numbers every buffer constructed in the process, views included.
std::atomic<uint64_t> buffer_counter{0};

// Relaxed order is enough because the number just has to be unique. Host-local is tested first, so
// memory with both the host-local and the device-local bits gets a host name.
std::string NameBuffer(MemoryType memory_type) {
  const uint64_t n = buffer_counter.fetch_add(1, std::memory_order_relaxed);
  if (AllBitsSet(memory_type, MemoryType::kHostLocal)) return absl::StrCat("host_buffer_", n);
  if (AllBitsSet(memory_type, MemoryType::kDeviceLocal)) return absl::StrCat("device_buffer_", n);
  return absl::StrCat(n);
}

}  // namespace

// Names for groups of bits stand before the single bits, so a complete group prints as one name:
// 50 is 48 + 2 and becomes kDeviceLocal|kHostVisible.
std::string MemoryTypeString(MemoryType value) {
  static constexpr BitfieldName kNames[] = {
      {6, "kHostLocal"},    {48, "kDeviceLocal"},  {1, "kTransient"},     {2, "kHostVisible"},
      {4, "kHostCoherent"}, {8, "kHostCached"},    {16, "kDeviceVisible"},
  };
  return FormatBitfieldValue(static_cast<uint32_t>(value), kNames);
}

// As above, groups come first: 6 is write (2) plus discard (4) and has a name of its own.
std::string MemoryAccessString(MemoryAccess value) {
  static constexpr BitfieldName kNames[] = {
      {7, "kAll"}, {6, "kDiscardWrite"}, {1, "kRead"}, {2, "kWrite"}, {4, "kDiscard"},
  };
  return FormatBitfieldValue(static_cast<uint32_t>(value), kNames);
}

// kAll is 14, that is 2 + 4 + 8, so a buffer made with kAll does not count as constant.
std::string BufferUsageString(BufferUsage value) {
  static constexpr BitfieldName kNames[] = {
      {14, "kAll"}, {1, "kConstant"}, {2, "kTransfer"}, {4, "kMapping"}, {8, "kDispatch"},
  };
  return FormatBitfieldValue(static_cast<uint32_t>(value), kNames);
}

namespace buffer_internal {
// A failed unmap ends the process here, with the status in the log, rather than being returned.
void UnmapFailed(const absl::Status& status) {
  LOG(FATAL) << "Check failed: buffer_->UnmapMemory(byte_offset_, byte_length_, data_) is OK ("
             << status << ")";
  std::abort();  // not reached
}
}  // namespace buffer_internal

// A new buffer starts as its own allocation, with allocated_buffer_ pointing to itself;
// SubspanBuffer replaces that pointer afterwards. The byte offset counts from the start of the
// allocation and is 0 for a buffer that covers it from the beginning.
Buffer::Buffer(Allocator* allocator, MemoryType memory_type, MemoryAccess allowed_access,
               BufferUsage usage, uint64_t allocation_size, uint64_t byte_offset,
               uint64_t byte_length)
    : allocated_buffer_(this),
      allocator_(allocator),
      memory_type_(memory_type),
      allowed_access_(allowed_access),
      usage_(usage),
      allocation_size_(allocation_size),
      byte_offset_(byte_offset),
      byte_length_(byte_length),
      debug_name_(NameBuffer(memory_type)) {}

Buffer::~Buffer() = default;

// Climbs from view to parent until a buffer points to itself. The loop depends on that
// self-reference in the root, and a root returns itself at once.
Buffer* Buffer::allocated_buffer() const {
  const Buffer* buffer = this;
  while (buffer->allocated_buffer_ != buffer) buffer = buffer->allocated_buffer_;
  return const_cast<Buffer*>(buffer);
}

absl::Status Buffer::ValidateCompatibleMemoryType(MemoryType required) const {
  if (!AllBitsSet(memory_type_, required)) {
    return util::PermissionDeniedErrorBuilder()
           << "Buffer memory type is not compatible with the requested operation; buffer has "
           << MemoryTypeString(memory_type_) << ", operation requires "
           << MemoryTypeString(required);
  }
  return absl::OkStatus();
}

// Discard on its own (4) is no access and gives an argument error. Otherwise each requested bit
// must be allowed: asking for read and write (3) of a buffer limited to read (1) is denied.
absl::Status Buffer::ValidateAccess(MemoryAccess requested) const {
  if (!AnyBitSet(requested, MemoryAccess::kRead | MemoryAccess::kWrite)) {
    return util::InvalidArgumentErrorBuilder()
           << "Memory access must specify one or more of kRead or kWrite";
  }
  if (!AllBitsSet(allowed_access_, requested)) {
    return util::PermissionDeniedErrorBuilder()
           << "The buffer does not support the requested access type; buffer allows "
           << MemoryAccessString(allowed_access_) << ", operation requires "
           << MemoryAccessString(requested);
  }
  return absl::OkStatus();
}

absl::Status Buffer::ValidateUsage(BufferUsage requested) const {
  if (!AllBitsSet(usage_, requested)) {
    return util::PermissionDeniedErrorBuilder()
           << "Requested usage was not specified when the buffer was allocated; buffer allows "
           << BufferUsageString(usage_) << ", operation requires " << BufferUsageString(requested);
  }
  return absl::OkStatus();
}

// Turns a range relative to a buffer into an offset within its allocation. With a base of 16, a
// length of 32, an offset of 8 and kWholeBuffer, the result is offset 24 and length 24. Inputs are
// passed by value, so a caller may use the same variables for input and output. On failure the
// outputs are left at 0.
absl::Status Buffer::CalculateRange(uint64_t base_offset, uint64_t byte_length, uint64_t offset,
                                    uint64_t length, uint64_t* out_offset,
                                    uint64_t* out_length) {
  *out_offset = 0;
  if (out_length != nullptr) *out_length = 0;
  // An offset equal to the length is accepted and leaves an empty range at the end. The check also
  // keeps byte_length - offset from wrapping below.
  if (offset > byte_length) {
    return util::OutOfRangeErrorBuilder()
           << "Attempted to access an address off the end of the valid buffer range (offset="
           << offset << ", length=" << length << ", buffer byte_length=" << byte_length << ")";
  }
  // A null out_length marks a transfer to or from the caller's own memory, whose size the buffer
  // cannot know, so the length has to be given.
  if (length == kWholeBuffer && out_length == nullptr) {
    return util::InvalidArgumentErrorBuilder()
           << "kWholeBuffer may only be used with buffer ranges, not external pointer ranges";
  }
  const uint64_t adjusted = length == kWholeBuffer ? byte_length - offset : length;
  // Compared against the room left so that offset + adjusted cannot wrap.
  if (adjusted > 0 && adjusted > byte_length - offset) {
    return util::OutOfRangeErrorBuilder()
           << "Attempted to access an address outside of the valid buffer range (offset="
           << offset << ", adjusted_length=" << adjusted << ", end=" << offset + adjusted - 1
           << ", buffer byte_length=" << byte_length << ")";
  }
  *out_offset = base_offset + offset;
  if (out_length != nullptr) *out_length = adjusted;
  return absl::OkStatus();
}

absl::Status Buffer::CalculateRange(uint64_t offset, uint64_t length, uint64_t* out_offset,
                                    uint64_t* out_length) const {
  return CalculateRange(byte_offset_, byte_length_, offset, length, out_offset, out_length);
}

// With a base of 0 the offset stays relative, for ranges measured within something other than the
// allocation.
absl::Status Buffer::CalculateLocalRange(uint64_t byte_length, uint64_t offset, uint64_t length,
                                         uint64_t* out_offset, uint64_t* out_length) {
  return CalculateRange(0, byte_length, offset, length, out_offset, out_length);
}

// Fills a range by repeating one value. The checks run before the early return for an empty range,
// so a fill of no bytes still fails on a buffer without write access or transfer usage.
absl::Status Buffer::Fill(uint64_t byte_offset, uint64_t byte_length, ScalarValue value) {
  RETURN_IF_ERROR(ValidateCompatibleMemoryType(MemoryType::kHostVisible));
  RETURN_IF_ERROR(ValidateAccess(MemoryAccess::kWrite));
  RETURN_IF_ERROR(ValidateUsage(BufferUsage::kTransfer));
  uint64_t offset, length;
  RETURN_IF_ERROR(CalculateRange(byte_offset, byte_length, &offset, &length));
  const size_t element_size = DataTypeSize(value.type);
  // The offset here already includes the start of a view. A 2-byte fill at offset 2 of a view that
  // begins at byte 1 lands on byte 3 and is refused.
  if (offset % element_size != 0 || length % element_size != 0) {
    return util::InvalidArgumentErrorBuilder()
           << "Attempting to fill a range with " << element_size
           << " byte values that is not aligned (offset=" << offset << ", length=" << length
           << ")";
  }
  if (length == 0) return absl::OkStatus();
  // A zero of any width is a byte fill (so -0.0 stores +0.0).
  if (element_size > 1 && value.is_binary_zero()) value = ScalarValue(DataType::kUint8, {});
  return FillImpl(offset, length, value);
}

// Copies out to the caller's memory, which must hold data_length bytes. kWholeBuffer is refused
// because no out_length is passed on.
absl::Status Buffer::ReadData(uint64_t source_offset, void* data, uint64_t data_length) {
  RETURN_IF_ERROR(ValidateCompatibleMemoryType(MemoryType::kHostVisible));
  RETURN_IF_ERROR(ValidateAccess(MemoryAccess::kRead));
  RETURN_IF_ERROR(ValidateUsage(BufferUsage::kTransfer));
  uint64_t offset;
  RETURN_IF_ERROR(CalculateRange(source_offset, data_length, &offset, nullptr));
  // An empty read ends here, so data may be null in that case; a bad offset has been reported
  // already.
  if (data_length == 0) return absl::OkStatus();
  return ReadDataImpl(offset, data, data_length);
}

// The counterpart of ReadData, with write access required instead of read access.
absl::Status Buffer::WriteData(uint64_t target_offset, const void* data, uint64_t data_length) {
  RETURN_IF_ERROR(ValidateCompatibleMemoryType(MemoryType::kHostVisible));
  RETURN_IF_ERROR(ValidateAccess(MemoryAccess::kWrite));
  RETURN_IF_ERROR(ValidateUsage(BufferUsage::kTransfer));
  uint64_t offset;
  RETURN_IF_ERROR(CalculateRange(target_offset, data_length, &offset, nullptr));
  if (data_length == 0) return absl::OkStatus();
  return WriteDataImpl(offset, data, data_length);
}

// Copies between buffers, which may be views of one allocation. Both need transfer usage, the
// target write access and the source read access. Host visibility is not checked at this level,
// unlike in Fill, ReadData and WriteData.
absl::Status Buffer::CopyData(uint64_t target_offset, Buffer* source, uint64_t source_offset,
                              uint64_t data_length) {
  RETURN_IF_ERROR(ValidateAccess(MemoryAccess::kWrite));
  RETURN_IF_ERROR(ValidateUsage(BufferUsage::kTransfer));
  RETURN_IF_ERROR(source->ValidateAccess(MemoryAccess::kRead));
  RETURN_IF_ERROR(source->ValidateUsage(BufferUsage::kTransfer));
  uint64_t source_start, source_length;
  RETURN_IF_ERROR(
      source->CalculateRange(source_offset, data_length, &source_start, &source_length));
  uint64_t target_start, target_length;
  RETURN_IF_ERROR(CalculateRange(target_offset, data_length, &target_start, &target_length));
  // With kWholeBuffer each side resolves to its own remaining length and the shorter one counts: 8
  // bytes left in the source and 6 in the target copy 6. An explicit length has to fit on both
  // sides.
  const uint64_t length = std::min(source_length, target_length);
  if (length == 0) return absl::OkStatus();
  // Both starts count from the beginning of the allocation, so two different views of it are
  // compared correctly. Ranges that just touch are allowed: with 4 bytes from source 4 to target
  // 0, the test 4 < 0 + 4 is false.
  if (source->allocated_buffer() == allocated_buffer() && source_start < target_start + length &&
      target_start < source_start + length) {
    return util::InvalidArgumentErrorBuilder()
           << "Source and target ranges overlap within the same buffer";
  }
  // The target offset is resolved but the source offset is still relative to source, which goes
  // along as the buffer it is. Passing source_start would count a view's start twice once the
  // source resolves it again.
  return CopyDataImpl(target_start, source, source_offset, length);
}

// The offset and length are both input and output. The caller passes them relative to this buffer
// and gets back the offset within the allocation and the real length, with kWholeBuffer replaced
// by a byte count.
absl::Status Buffer::MapMemory(MappingMode mode, MemoryAccess access, uint64_t* byte_offset,
                               uint64_t* byte_length, void** data) {
  RETURN_IF_ERROR(ValidateCompatibleMemoryType(MemoryType::kHostVisible));
  RETURN_IF_ERROR(ValidateAccess(access));
  RETURN_IF_ERROR(ValidateUsage(BufferUsage::kMapping));
  RETURN_IF_ERROR(CalculateRange(*byte_offset, *byte_length, byte_offset, byte_length));
  *data = nullptr;
  return MapMemoryImpl(mode, access, *byte_offset, *byte_length, data);
}

// Takes the values that MapMemory returned, not the ones first passed to it. They are not resolved
// again here, as that would add a view's start a second time.
absl::Status Buffer::UnmapMemory(uint64_t byte_offset, uint64_t byte_length, void* data) {
  RETURN_IF_ERROR(ValidateCompatibleMemoryType(MemoryType::kHostVisible));
  RETURN_IF_ERROR(ValidateUsage(BufferUsage::kMapping));
  return UnmapMemoryImpl(byte_offset, byte_length, data);
}

absl::Status Buffer::InvalidateMappedMemory(uint64_t byte_offset, uint64_t byte_length) {
  RETURN_IF_ERROR(ValidateCompatibleMemoryType(MemoryType::kHostVisible));
  // Coherent memory gets an error, not a silent success, so callers have to look at the memory
  // type first. Host-local memory (6) contains the coherent bit 4 and is refused here.
  if (AllBitsSet(memory_type_, MemoryType::kHostCoherent)) {
    return util::PermissionDeniedErrorBuilder()
           << "Buffer memory type is coherent and invalidation is not required";
  }
  RETURN_IF_ERROR(ValidateUsage(BufferUsage::kMapping));
  return InvalidateMappedMemoryImpl(byte_offset, byte_length);
}

// Requires the cached bit as well as the visible one: plain host-local memory (6) is refused,
// while type 14 passes.
absl::Status Buffer::FlushMappedMemory(uint64_t byte_offset, uint64_t byte_length) {
  RETURN_IF_ERROR(
      ValidateCompatibleMemoryType(MemoryType::kHostVisible | MemoryType::kHostCached));
  RETURN_IF_ERROR(ValidateUsage(BufferUsage::kMapping));
  return FlushMappedMemoryImpl(byte_offset, byte_length);
}

// Returns a view of part of a buffer, with the range relative to that buffer. The view shares
// ownership, so the memory lives as long as the view does.
absl::StatusOr<std::shared_ptr<Buffer>> Buffer::Subspan(std::shared_ptr<Buffer> buffer,
                                                        uint64_t offset, uint64_t length) {
  uint64_t start, resolved;
  RETURN_IF_ERROR(buffer->CalculateRange(offset, length, &start, &resolved));
  // A request for the complete buffer from offset 0 needs no view, and the same pointer comes
  // back.
  if (start == 0 && resolved == buffer->byte_length()) return buffer;
  if (buffer->allocated_buffer_ == buffer.get()) {
    return std::shared_ptr<Buffer>(std::make_shared<SubspanBuffer>(buffer, start, resolved));
  }
  // A view of a view is attached to the parent instead, so that repeated calls do not build a
  // chain. The start already includes this view's offset: Subspan(4, 8) on a view of bytes 16 to
  // 31 asks the parent for offset 20 and length 8.
  CHECK(buffer->parent_buffer_) << "buffer->parent_buffer_";
  return Subspan(buffer->parent_buffer_, start, resolved);
}

// Returns 2 for identical ranges, 1 for ranges that partly overlap and 0 for none, which covers
// different allocations and empty ranges. Bytes 0 to 7 against bytes 4 to 11 of one allocation
// give 1. Offsets are not validated, so with kWholeBuffer they must not exceed the length of their
// buffer.
int Buffer::TestOverlap(Buffer* a, uint64_t a_offset, uint64_t a_length, Buffer* b,
                        uint64_t b_offset, uint64_t b_length) {
  if (a->allocated_buffer() != b->allocated_buffer()) return 0;
  if (a_length == kWholeBuffer) a_length = a->byte_length() - a_offset;
  if (b_length == kWholeBuffer) b_length = b->byte_length() - b_offset;
  if (a_length == 0 || b_length == 0) return 0;
  // Adding the start of each view puts both ranges on the scale of the shared allocation.
  const uint64_t a_start = a_offset + a->byte_offset();
  const uint64_t b_start = b_offset + b->byte_offset();
  if (a_start == b_start && a_length == b_length) return 2;
  return a_start < b_start + b_length && b_start < a_start + a_length ? 1 : 0;
}

// Uses the name of the root buffer, so views of one allocation can be recognized in a log. A size
// with all bits set prints as a question mark.
std::string Buffer::NameAndSize() const {
  std::string out = allocated_buffer()->debug_name_ + "[";
  if (allocation_size_ == ~uint64_t{0}) {
    out += "?";
  } else {
    absl::StrAppend(&out, allocation_size_);
  }
  return out + "]";
}

// Stays empty when the buffer spans its allocation. Otherwise the last byte is included: offset 16
// with length 8 gives (16-23).
std::string Buffer::RangeSuffix() const {
  if (byte_offset_ == 0 && byte_length_ == allocation_size_) return "";
  return absl::StrCat("(", byte_offset_, "-", byte_offset_ + byte_length_ - 1, ")");
}

std::string Buffer::DebugStringShort() const { return NameAndSize() + RangeSuffix(); }

// Packs name, size, memory type and usage into one short text. Buffer number 3 with 64 bytes of
// host-local memory and usage kAll prints as host_buffer_3[64].h.tmd.
std::string Buffer::DebugString() const {
  std::string out = NameAndSize();
  out += ".";
  if (AnyBitSet(memory_type_, MemoryType::kTransient)) out += "Z";
  // The letter h covers visible and coherent together; the single letters serve memory that has
  // just one of the two.
  if (AllBitsSet(memory_type_, MemoryType::kHostLocal)) {
    out += "h";
  } else {
    if (AnyBitSet(memory_type_, MemoryType::kHostVisible)) out += "v";
    if (AnyBitSet(memory_type_, MemoryType::kHostCoherent)) out += "x";
    if (AnyBitSet(memory_type_, MemoryType::kHostCached)) out += "c";
  }
  // D needs both device bits (48), while V marks memory with the device-visible bit (16) alone.
  if (AllBitsSet(memory_type_, MemoryType::kDeviceLocal)) {
    out += "D";
  } else if (AnyBitSet(memory_type_, MemoryType::kDeviceVisible)) {
    out += "V";
  }
  out += ".";
  if (AnyBitSet(usage_, BufferUsage::kConstant)) out += "c";
  if (AnyBitSet(usage_, BufferUsage::kTransfer)) out += "t";
  if (AnyBitSet(usage_, BufferUsage::kMapping)) out += "m";
  if (AnyBitSet(usage_, BufferUsage::kDispatch)) out += "d";
  return out + RangeSuffix();
}

// Writes one JSON object straight to the stream. The address of the root buffer is its first
// entry, which lets a reader group the views of one allocation. Contents are added for constants
// alone.
void Buffer::SerializeDebugJson(TOLVAx_strings::OStringStream* out) {
  *out << "{\"allocatedBuffer\": \""
       << absl::StrCat(absl::Hex(reinterpret_cast<uintptr_t>(allocated_buffer()))) << "\", \"debugName\": \""
       << debug_name_ << "\", \"memoryType\": " << static_cast<uint32_t>(memory_type_)
       << ", \"usage\": " << static_cast<uint32_t>(usage_)
       << ", \"allocationSize\": " << allocation_size_ << ", \"byteOffset\": " << byte_offset_
       << ", \"byteLength\": " << byte_length_;
  if (AnyBitSet(usage_, BufferUsage::kConstant)) {
    absl::StatusOr<MappedMemory<uint8_t>> mapped = MapMemory<uint8_t>(MemoryAccess::kRead);
    // A constant that cannot be mapped, for instance for lack of mapping usage, is written without
    // its value instead of failing the whole dump.
    if (mapped.ok()) {
      *out << ", \"value\": [";
      // At most 128 bytes are shown, to keep large constants from flooding the output. They are
      // printed as numbers through the cast to int, since a uint8_t would be streamed as a
      // character.
      const size_t count = std::min<size_t>(mapped->size(), 128);
      for (size_t i = 0; i < count; ++i) {
        *out << (i == 0 ? "" : ",") << static_cast<int>(mapped->data()[i]);
      }
      *out << "]";
    }
  }
  *out << "}";
}

// Takes usage and access from the parent; the other constructor lets the creator choose them.
SubspanBuffer::SubspanBuffer(std::shared_ptr<Buffer> parent, uint64_t byte_offset,
                             uint64_t byte_length)
    : SubspanBuffer(parent, parent->usage(), parent->allowed_access(), byte_offset, byte_length) {}

// Memory type comes from the parent, allocator and allocation size from the root. The offset must
// count from the start of the allocation, because the forwarding methods pass resolved offsets on
// without changing them.
SubspanBuffer::SubspanBuffer(std::shared_ptr<Buffer> parent, BufferUsage usage,
                             MemoryAccess access, uint64_t byte_offset, uint64_t byte_length)
    : ForwardingBuffer(parent->allocated_buffer()->allocator(), parent->memory_type(), access,
                       usage, parent->allocated_buffer()->allocation_size(), byte_offset,
                       byte_length) {
  // The raw pointer has to be read before the next line moves the parent away. The moved pointer
  // then owns the parent, which keeps the raw one valid.
  allocated_buffer_ = parent.get();
  parent_buffer_ = std::move(parent);
}

// Offsets arrive resolved and checks are done, so the target's Impl method is called directly.
// Going through the public Fill would add the target's offset and apply the target's usage and
// access in place of those of this buffer. If the target cannot be resolved, that error is
// returned and no memory is touched. The methods below follow the same pattern.
absl::Status ForwardingBuffer::FillImpl(uint64_t byte_offset, uint64_t byte_length,
                                        ScalarValue value) {
  ASSIGN_OR_RETURN(Buffer * target, ResolveTarget());
  return target->FillImpl(byte_offset, byte_length, value);
}

absl::Status ForwardingBuffer::ReadDataImpl(uint64_t source_offset, void* data,
                                            uint64_t data_length) {
  ASSIGN_OR_RETURN(Buffer * target, ResolveTarget());
  return target->ReadDataImpl(source_offset, data, data_length);
}

absl::Status ForwardingBuffer::WriteDataImpl(uint64_t target_offset, const void* data,
                                             uint64_t data_length) {
  ASSIGN_OR_RETURN(Buffer * target, ResolveTarget());
  return target->WriteDataImpl(target_offset, data, data_length);
}

// Only the target side is forwarded; the source stays the buffer the caller named, with its offset
// still relative to it.
absl::Status ForwardingBuffer::CopyDataImpl(uint64_t target_offset, Buffer* source,
                                            uint64_t source_offset, uint64_t data_length) {
  ASSIGN_OR_RETURN(Buffer * target, ResolveTarget());
  return target->CopyDataImpl(target_offset, source, source_offset, data_length);
}

// The address in data is set by the target, for the range already resolved in MapMemory.
absl::Status ForwardingBuffer::MapMemoryImpl(MappingMode mode, MemoryAccess access,
                                             uint64_t byte_offset, uint64_t byte_length,
                                             void** data) {
  ASSIGN_OR_RETURN(Buffer * target, ResolveTarget());
  return target->MapMemoryImpl(mode, access, byte_offset, byte_length, data);
}

// The target is resolved afresh for this call, so it must still be the buffer that was mapped.
absl::Status ForwardingBuffer::UnmapMemoryImpl(uint64_t byte_offset, uint64_t byte_length,
                                               void* data) {
  ASSIGN_OR_RETURN(Buffer * target, ResolveTarget());
  return target->UnmapMemoryImpl(byte_offset, byte_length, data);
}

absl::Status ForwardingBuffer::InvalidateMappedMemoryImpl(uint64_t byte_offset,
                                                          uint64_t byte_length) {
  ASSIGN_OR_RETURN(Buffer * target, ResolveTarget());
  return target->InvalidateMappedMemoryImpl(byte_offset, byte_length);
}

absl::Status ForwardingBuffer::FlushMappedMemoryImpl(uint64_t byte_offset, uint64_t byte_length) {
  ASSIGN_OR_RETURN(Buffer * target, ResolveTarget());
  return target->FlushMappedMemoryImpl(byte_offset, byte_length);
}

}  // namespace inference
}  // namespace device
}  // namespace vantor
