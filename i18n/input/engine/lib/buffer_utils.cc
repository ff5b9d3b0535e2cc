/*
 * Copies bytes out of flat buffers or chunks at a running offset, and writes matching layouts
 * through a persister. The readers first compare the wanted length with what Remaining reports,
 * then copy or slice, and then move the offset. Aligned forms pad by the length of the item
 * itself, not by the absolute offset, so items stay aligned only if the first one starts aligned.
 * Except for type names, the padding is skipped without checking that it is present, so an offset
 * may end up beyond the size.
 */
#include "i18n/input/engine/lib/buffer_utils.h"

#include <cstring>

namespace i18n_input::engine::buffer_utils {
namespace {

// Gives 0 instead of wrapping around when skipped padding has carried the offset past the end:
// size 10 and offset 16 leave 0, not a huge unsigned number.
size_t Remaining(size_t size, size_t offset) { return offset >= size ? 0 : size - offset; }

// Zero would make Padding divide by zero, and more than 8 could ask for more zero bytes than
// kEmptyBuf holds. Values that are not powers of two, such as 3, are accepted.
bool AlignmentUsable(size_t alignment) {
  return alignment >= 1 && alignment <= sizeof(kEmptyBuf);
}

// Zero bytes after a 64-bit length header when the alignment does not
// divide 8.
size_t HeaderPadding(size_t alignment) {
  return 8 % alignment == 0 ? 0 : Padding(8, alignment);
}

bool PersistPadding(uint64_t n, size_t alignment, StoragePersisterInterface* persister) {
  // The pad is at most alignment - 1, so it fits in kEmptyBuf: 13 bytes at alignment 8 need 3.
  const size_t pad = Padding(n, alignment);
  return pad == 0 || persister->Append(kEmptyBuf, pad);
}

}  // namespace

bool ReadFromPtr(const void* buffer, size_t size, size_t n, size_t* offset, void* dst) {
  // Comparing with the room left avoids computing offset + n, which could overflow for a large n.
  if (Remaining(size, *offset) < n) return false;
  // memcpy needs valid pointers even for zero bytes, so an empty read must not reach it.
  if (n != 0) std::memcpy(dst, static_cast<const uint8_t*>(buffer) + *offset, n);
  *offset += n;
  return true;
}

bool ReadFromPtrAligned(const void* buffer, size_t size, size_t n, size_t alignment,
                        size_t* offset, void* dst) {
  if (!AlignmentUsable(alignment) || !ReadFromPtr(buffer, size, n, offset, dst)) return false;
  *offset += Padding(n, alignment);
  return true;
}

bool ReadStringFromPtrWithLengthHeader(const void* buffer, size_t size, size_t* offset,
                                       std::string* out) {
  uint32_t length;
  size_t at = *offset;
  // The header is read through the copy `at`, so the caller's offset moves only once both the
  // header and the text are known to fit.
  if (!ReadFromPtr(buffer, size, sizeof(length), &at, &length) ||
      Remaining(size, at) < length) {
    return false;
  }
  out->append(static_cast<const char*>(buffer) + at, length);
  *offset = at + length;
  return true;
}

bool ReadStringFromPtrWithLengthHeaderAligned(const void* buffer, size_t size, size_t alignment,
                                              size_t* offset, std::string* out) {
  if (!AlignmentUsable(alignment)) return false;
  const size_t start = *offset;
  // The padding counts the header and the text together: a 5-byte string takes 4 + 5 = 9 bytes,
  // then 7 of padding, 16 in all.
  if (!ReadStringFromPtrWithLengthHeader(buffer, size, offset, out)) return false;
  *offset += Padding(*offset - start, alignment);
  return true;
}

bool ReadTypeNameFromPtrWithLengthHeaderAligned(const void* buffer, size_t size,
                                                size_t alignment, size_t* offset,
                                                std::string* out) {
  if (!AlignmentUsable(alignment)) return false;
  uint32_t length;
  size_t at = *offset;
  // Checking the limit before the sum below keeps 4 + length small, so it cannot wrap.
  if (!ReadFromPtr(buffer, size, sizeof(length), &at, &length) || length > kMaxTypeNameLength) {
    return false;
  }
  // Despite its name, this is the size of the whole record, which is why the room is measured from
  // `*offset` and not from `at`.
  const size_t header = 4 + length + Padding(4 + length, alignment);
  if (Remaining(size, *offset) < header) return false;
  out->append(static_cast<const char*>(buffer) + at, length);
  // The scan covers everything in the string, including text it held before the call, and a
  // refusal clears that too.
  for (char c : *out) {
    if (static_cast<uint8_t>(c) >= 0x80) {
      out->clear();
      return false;
    }
  }
  *offset += header;
  return true;
}

bool WriteToPtr(const void* src, size_t n, size_t buffer_size, size_t* offset, void* dst) {
  if (Remaining(buffer_size, *offset) < n) return false;
  if (n != 0) std::memcpy(static_cast<uint8_t*>(dst) + *offset, src, n);
  *offset += n;
  return true;
}

bool PersistAligned(const void* bytes, size_t n, size_t alignment,
                    StoragePersisterInterface* persister) {
  if (persister == nullptr || !AlignmentUsable(alignment)) return false;
  if (!persister->Append(bytes, n)) return false;
  return PersistPadding(n, alignment, persister);
}

bool PersistStringAligned(absl::string_view text, size_t alignment,
                          StoragePersisterInterface* persister) {
  // The size limit makes the narrowing to the 32-bit header lossless.
  if (persister == nullptr || !AlignmentUsable(alignment) || text.size() > UINT32_MAX) {
    return false;
  }
  const uint32_t length = static_cast<uint32_t>(text.size());
  if (!persister->Append(&length, sizeof(length)) || !persister->Append(text.data(), length)) {
    return false;
  }
  // The sum is done in 64 bits because 4 + length would wrap in 32 bits for lengths close to the
  // limit.
  return PersistPadding(4 + uint64_t{length}, alignment, persister);
}

bool GetSubMemoryChunk(const MemoryChunk& chunk, size_t n, size_t* offset, MemoryChunk* out) {
  if (Remaining(chunk.GetSize(), *offset) < n) return false;
  *out = chunk.GetSubChunk(*offset, n);
  *offset += n;
  return true;
}

bool GetSubMemoryChunkAligned(const MemoryChunk& chunk, size_t n, size_t alignment,
                              size_t* offset, MemoryChunk* out) {
  if (!AlignmentUsable(alignment) || !GetSubMemoryChunk(chunk, n, offset, out)) return false;
  *offset += Padding(n, alignment);
  return true;
}

bool PersistMemoryChunkAligned(const MemoryChunk& chunk, size_t alignment,
                               StoragePersisterInterface* persister) {
  return PersistAligned(chunk.GetConstBasePointer(), chunk.GetSize(), alignment, persister);
}

bool PersistMemoryChunkWith8BytesLengthHeaderAligned(const MemoryChunk& chunk, size_t alignment,
                                                     StoragePersisterInterface* persister) {
  if (persister == nullptr || !AlignmentUsable(alignment)) return false;
  const uint64_t length = chunk.GetSize();
  if (!persister->Append(&length, sizeof(length))) return false;
  const size_t header_pad = HeaderPadding(alignment);
  // The header is padded separately from the block, so the block itself starts aligned; strings
  // instead pad header and text as one.
  if (header_pad != 0 && !persister->Append(kEmptyBuf, header_pad)) return false;
  return PersistMemoryChunkAligned(chunk, alignment, persister);
}

bool GetSubMemoryChunkWithLengthHeaderAligned(const MemoryChunk& chunk, size_t alignment,
                                              size_t* offset, MemoryChunk* out) {
  if (!AlignmentUsable(alignment)) return false;
  uint64_t length;
  size_t at = *offset;
  if (!ReadFromPtr(chunk.GetConstBasePointer(), chunk.GetSize(), sizeof(length), &at, &length)) {
    return false;
  }
  *offset = at + HeaderPadding(alignment);
  // The comparison uses the full 64-bit length, so the cast below cannot cut off a larger value.
  if (length > Remaining(chunk.GetSize(), *offset)) return false;
  return GetSubMemoryChunkAligned(chunk, static_cast<size_t>(length), alignment, offset, out);
}

}  // namespace i18n_input::engine::buffer_utils
