// Test helpers for the input-method engine's MemoryChunk: a chunk holding
// given bytes, and a chunk's bytes as a string.
//
//   MemoryChunk chunk = tolva_testing::ChunkOf("abc");
//   EXPECT_EQ(tolva_testing::ChunkBytes(chunk.GetSubChunk(1, 2)), "bc");
#ifndef TESTING_MEMORY_CHUNK_BYTES_H_
#define TESTING_MEMORY_CHUNK_BYTES_H_

#include <cstring>
#include <string>

#include "absl/strings/string_view.h"
#include "i18n/input/engine/lib/memory_chunk.h"

namespace tolva_testing {

// Owned heap bytes (an empty chunk for no bytes).
inline i18n_input::engine::MemoryChunk ChunkOf(absl::string_view bytes) {
  i18n_input::engine::MemoryChunk chunk;
  if (!bytes.empty() && chunk.Resize(bytes.size())) {
    std::memcpy(chunk.GetBasePointer(), bytes.data(), bytes.size());
  }
  return chunk;
}

inline std::string ChunkBytes(const i18n_input::engine::MemoryChunk& chunk) {
  if (chunk.GetSize() == 0) return std::string();
  return std::string(reinterpret_cast<const char*>(chunk.GetConstBasePointer()), chunk.GetSize());
}

}  // namespace tolva_testing

#endif  // TESTING_MEMORY_CHUNK_BYTES_H_
