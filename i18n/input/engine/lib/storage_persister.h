// Output sinks for model serialization: a file written with a C stream, or
// a MemoryChunk that grows as bytes are appended.
//
//   MemoryChunk out;
//   MemoryChunkStoragePersister persister(&out);
//   buffer_utils::PersistStringAligned("FixedPhraseTable", 8, &persister);
//   // out holds 24 bytes
#ifndef I18N_INPUT_ENGINE_LIB_STORAGE_PERSISTER_H_
#define I18N_INPUT_ENGINE_LIB_STORAGE_PERSISTER_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "i18n/input/engine/lib/memory_chunk.h"

namespace i18n_input::engine {

class StoragePersisterInterface {
 public:
  virtual ~StoragePersisterInterface() = default;
  virtual bool Append(const void* bytes, size_t n) = 0;
  virtual bool Flush() = 0;
  virtual bool Close() = 0;
};

class FileStoragePersister : public StoragePersisterInterface {
 public:
  FileStoragePersister() = default;
  ~FileStoragePersister() override;
  FileStoragePersister(const FileStoragePersister&) = delete;
  FileStoragePersister& operator=(const FileStoragePersister&) = delete;

  // Closes any open stream, then opens `path` for writing, truncated.
  bool Initialize(const std::string& path);
  bool Append(const void* bytes, size_t n) override;
  bool Flush() override;
  bool Close() override;
  virtual bool Append(uint32_t value) { return Append(&value, sizeof(value)); }

 private:
  FILE* file_ = nullptr;
};

// Appends to `target`, which it empties at construction and never owns.
class MemoryChunkStoragePersister : public StoragePersisterInterface {
 public:
  explicit MemoryChunkStoragePersister(MemoryChunk* target);

  bool Append(const void* bytes, size_t n) override;
  bool Flush() override { return target_ != nullptr; }
  bool Close() override;

 private:
  MemoryChunk* target_;
};

}  // namespace i18n_input::engine

#endif  // I18N_INPUT_ENGINE_LIB_STORAGE_PERSISTER_H_
