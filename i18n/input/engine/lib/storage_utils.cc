/*
 * Turns files and descriptor ranges into read-only memory chunks by creating a mapping and
 * wrapping it in a MemoryChunk.
 */
#include "i18n/input/engine/lib/storage_utils.h"

#include "absl/log/log.h"
#include "i18n/input/engine/lib/mmap.h"

namespace i18n_input::engine::storage_utils {

bool CreateMemoryChunkFromReadonlyFileMMap(const std::string& path, MemoryChunk* out) {
  // With create false, a missing file is a failure and is not created. No status is requested, so
  // null is the only sign of failure.
  FileMMap* map = FileMMapFactory::Create(path, MMap::kReadOnly, false, 0, nullptr);
  if (map == nullptr) return false;
  *out = MemoryChunk(map);
  return true;
}

MemoryChunk CreateMemoryChunkFromFileNameByMMap(const std::string& path) {
  MemoryChunk chunk;
  if (!CreateMemoryChunkFromReadonlyFileMMap(path, &chunk)) {
    LOG(WARNING) << "Cannot create mmap from the file: " << path;
    // Callers notice the failure by the chunk having no data.
    return MemoryChunk(nullptr);
  }
  return chunk;
}

MemoryChunk CreateMemoryChunkFromFileFdByMMap(int fd, int64_t offset, int64_t length) {
  FileMMapByFileDescriptor* map =
      FileMMapFactory::CreateByFileDescriptor(fd, offset, length, MMap::kReadOnly, nullptr);
  if (map == nullptr) {
    LOG(WARNING) << "Cannot create mmap from fd: " << fd;
    return MemoryChunk(nullptr);
  }
  return MemoryChunk(map);
}

}  // namespace i18n_input::engine::storage_utils
