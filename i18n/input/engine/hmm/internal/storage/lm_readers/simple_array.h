// SimpleArray<T>: a read-only array of 8- or 16-bit values viewed in place
// inside a loaded model, the plainest edge-label container of a LOUDS trie.
//
//   SimpleArray<uint16_t> labels;
//   size_t consumed = labels.Load(chunk);  // 0 on failure
//   uint16_t first = labels.at(0);
//
// On disk: an 8-byte byte length, the elements, zero padding to 8 bytes.
// The element count is the byte length divided by sizeof(T).
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_SIMPLE_ARRAY_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_SIMPLE_ARRAY_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "absl/log/log.h"
#include "i18n/input/engine/lib/buffer_utils.h"
#include "i18n/input/engine/lib/memory_chunk.h"

namespace i18n_input::engine::hmm {

template <typename T>
class SimpleArray {
  static_assert(std::is_same_v<T, unsigned char> || std::is_same_v<T, unsigned short>,
                "8- or 16-bit elements");

 public:
  using value_type = T;

  // Bytes consumed (header and padding included), or 0.
  size_t Load(const MemoryChunk& chunk) {
    size_t offset = 0;
    MemoryChunk elements;
    if (!buffer_utils::GetSubMemoryChunkWithLengthHeaderAligned(chunk, 8, &offset, &elements) ||
        offset > chunk.GetSize()) {
      LOG(ERROR) << "Failed to read edge chunk.";
      return 0;
    }
    chunk_ = std::move(elements);
    data_ = chunk_.GetConstBasePointer();
    size_ = chunk_.GetSize() / sizeof(T);
    return offset;
  }

  // Requires i < size().
  T at(size_t i) const {
    T value;
    std::memcpy(&value, data_ + i * sizeof(T), sizeof(T));
    return value;
  }
  size_t size() const { return size_; }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  MemoryChunk chunk_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_SIMPLE_ARRAY_H_
