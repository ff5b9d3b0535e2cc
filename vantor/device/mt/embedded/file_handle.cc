/*
 * Copies given bytes into a buffer of 64-bit words.
 */
#include "vantor/device/mt/embedded/file_handle.h"

#include <cstring>

namespace vantor {
namespace device {
namespace mt {
namespace embedded {

FileHandle::~FileHandle() = default;

// Rounds up to whole words: 9 bytes take 2 words, while length_ stays 9.
MemoryFileHandle::MemoryFileHandle(absl::string_view bytes)
    : words_((bytes.size() + 7) / 8), length_(bytes.size()) {
  if (!bytes.empty()) std::memcpy(words_.data(), bytes.data(), bytes.size());
}

}  // namespace embedded
}  // namespace mt
}  // namespace device
}  // namespace vantor
