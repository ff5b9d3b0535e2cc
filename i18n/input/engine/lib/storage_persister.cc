/*
 * Implements the two sinks that serialized bytes are appended to. The file sink needs a successful
 * Initialize before it accepts anything, while the memory sink is ready once constructed with a
 * target. After Close both refuse further bytes.
 */
#include "i18n/input/engine/lib/storage_persister.h"

#include <cstring>

namespace i18n_input::engine {

// Results are dropped here; only an explicit Close reports a failed final write.
FileStoragePersister::~FileStoragePersister() {
  if (file_ != nullptr) {
    std::fflush(file_);
    std::fclose(file_);
  }
}

bool FileStoragePersister::Initialize(const std::string& path) {
  if (file_ != nullptr) Close();
  file_ = std::fopen(path.c_str(), "wbe");
  return file_ != nullptr;
}

bool FileStoragePersister::Append(const void* bytes, size_t n) {
  if (file_ == nullptr) return false;
  if (n == 0) return true;
  return std::fwrite(bytes, 1, n, file_) == n;
}

bool FileStoragePersister::Flush() { return file_ != nullptr && std::fflush(file_) == 0; }

bool FileStoragePersister::Close() {
  if (file_ == nullptr) return false;
  const bool flushed = std::fflush(file_) == 0;
  // Closes even when the flush failed, so the stream is not leaked.
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  return flushed && closed;
}

MemoryChunkStoragePersister::MemoryChunkStoragePersister(MemoryChunk* target) : target_(target) {
  if (target_ != nullptr) target_->Free();
}

bool MemoryChunkStoragePersister::Append(const void* bytes, size_t n) {
  if (n == 0) return true;
  if (bytes == nullptr || target_ == nullptr) return false;
  const size_t old_size = target_->GetSize();
  if (!target_->ResizeAlignedByPower2(old_size + n)) return false;
  // The base pointer is fetched after the resize, which may have moved the buffer.
  std::memcpy(target_->GetBasePointer() + old_size, bytes, n);
  return true;
}

bool MemoryChunkStoragePersister::Close() {
  const bool attached = target_ != nullptr;
  // Only detaches; the target keeps its bytes.
  target_ = nullptr;
  return attached;
}

}  // namespace i18n_input::engine
