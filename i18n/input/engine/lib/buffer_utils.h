// The model container's building blocks: little-endian integers, sections
// padded with zero bytes to the alignment (8 in every use), strings and type
// names behind a 32-bit length, blocks behind a 64-bit length.
//
//   size_t offset = 0;
//   std::string name;
//   if (!buffer_utils::ReadTypeNameFromPtrWithLengthHeaderAligned(
//           chunk.GetConstBasePointer(), chunk.GetSize(), 8, &offset, &name)) {
//     return 0;
//   }
//
// Every read takes the offset by reference, advances it past what it read
// (padding included) and leaves it unchanged when the bytes are missing.
// Every persist stops at the first failed Append and returns false.
#ifndef I18N_INPUT_ENGINE_LIB_BUFFER_UTILS_H_
#define I18N_INPUT_ENGINE_LIB_BUFFER_UTILS_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "absl/strings/string_view.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"

namespace i18n_input::engine::buffer_utils {

// Zero bytes that padding is taken from; no alignment may exceed its size.
inline constexpr uint8_t kEmptyBuf[8] = {};
inline constexpr size_t kMaxTypeNameLength = 128;

// Zero bytes that bring `n` up to a multiple of `alignment` (1 to 8).
inline size_t Padding(uint64_t n, size_t alignment) {
  return static_cast<size_t>((alignment - n % alignment) % alignment);
}
// `n` with its padding.
inline size_t PaddedSize(uint64_t n, size_t alignment) {
  return static_cast<size_t>(n) + Padding(n, alignment);
}

bool ReadFromPtr(const void* buffer, size_t size, size_t n, size_t* offset, void* dst);
bool ReadFromPtrAligned(const void* buffer, size_t size, size_t n, size_t alignment,
                        size_t* offset, void* dst);
bool ReadStringFromPtrWithLengthHeader(const void* buffer, size_t size, size_t* offset,
                                       std::string* out);
bool ReadStringFromPtrWithLengthHeaderAligned(const void* buffer, size_t size, size_t alignment,
                                              size_t* offset, std::string* out);
// Refuses a length above 128, a header whose padding does not fit, and a
// name with a byte of 0x80 or above (the string is then cleared).
bool ReadTypeNameFromPtrWithLengthHeaderAligned(const void* buffer, size_t size,
                                                size_t alignment, size_t* offset,
                                                std::string* out);
bool WriteToPtr(const void* src, size_t n, size_t buffer_size, size_t* offset, void* dst);

bool PersistAligned(const void* bytes, size_t n, size_t alignment,
                    StoragePersisterInterface* persister);
bool PersistStringAligned(absl::string_view text, size_t alignment,
                          StoragePersisterInterface* persister);

bool GetSubMemoryChunk(const MemoryChunk& chunk, size_t n, size_t* offset, MemoryChunk* out);
bool GetSubMemoryChunkAligned(const MemoryChunk& chunk, size_t n, size_t alignment,
                              size_t* offset, MemoryChunk* out);
bool PersistMemoryChunkAligned(const MemoryChunk& chunk, size_t alignment,
                               StoragePersisterInterface* persister);
bool PersistMemoryChunkWith8BytesLengthHeaderAligned(const MemoryChunk& chunk, size_t alignment,
                                                     StoragePersisterInterface* persister);
// Moves the offset past the length header even when the block is missing.
bool GetSubMemoryChunkWithLengthHeaderAligned(const MemoryChunk& chunk, size_t alignment,
                                              size_t* offset, MemoryChunk* out);

}  // namespace i18n_input::engine::buffer_utils

#endif  // I18N_INPUT_ENGINE_LIB_BUFFER_UTILS_H_
