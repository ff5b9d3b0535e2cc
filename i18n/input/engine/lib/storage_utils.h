// Loading and persisting models in the engine's container: a model is its
// own bytes padded to the alignment, optionally behind a type-name header
// that a factory turns into the class that loads it.
//
//   size_t offset = 0;
//   FlatVector<32> values;
//   if (storage_utils::LoadModelFromMemoryChunkAligned(chunk, 8, &offset, &values) == 0) ...
//   std::unique_ptr<PhraseTableInterface> table(storage_utils::CreateModelWithNameHeaderAligned<
//       PhraseTableInterface, PhraseTableFactory>(chunk, 8, &offset));
//
// A model type T provides `size_t Load(const MemoryChunk&)` (bytes consumed,
// 0 for failure), `bool Persist(StoragePersisterInterface*) const`, which
// writes exactly `GetSerializedSizeInBytes()` bytes, and for the named forms
// `GetClassName()`.
#ifndef I18N_INPUT_ENGINE_LIB_STORAGE_UTILS_H_
#define I18N_INPUT_ENGINE_LIB_STORAGE_UTILS_H_

#include <cstddef>
#include <memory>
#include <string>

#include "i18n/input/engine/lib/buffer_utils.h"
#include "i18n/input/engine/lib/data_version_header.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"

namespace i18n_input::engine::storage_utils {

// Maps the existing file read-only into `out`; false (out untouched) when
// it cannot.
bool CreateMemoryChunkFromReadonlyFileMMap(const std::string& path, MemoryChunk* out);
// The same mapping, or a chunk without data and a warning.
MemoryChunk CreateMemoryChunkFromFileNameByMMap(const std::string& path);
MemoryChunk CreateMemoryChunkFromFileFdByMMap(int fd, int64_t offset, int64_t length);

template <typename T>
size_t LoadModelFromMemoryChunkAligned(const MemoryChunk& chunk, size_t alignment,
                                       size_t* offset, T* model) {
  const size_t size = chunk.GetSize();
  if (*offset > size || alignment == 0 || alignment > sizeof(buffer_utils::kEmptyBuf)) return 0;
  const size_t n = model->Load(chunk.GetSubChunk(*offset, size - *offset));
  if (n == 0) return 0;
  const size_t padded = n + buffer_utils::Padding(n, alignment);
  // The padding of a model must be present, also after the last one.
  if (n > size - *offset || padded > size - *offset) return 0;
  *offset += padded;
  return n;
}

template <typename T>
size_t LoadModelWithVersionFromMemoryChunkAligned(const MemoryChunk& chunk,
                                                  const DataVersionHeader& header,
                                                  size_t alignment, size_t* offset, T* model) {
  const size_t size = chunk.GetSize();
  if (*offset > size || alignment == 0 || alignment > sizeof(buffer_utils::kEmptyBuf)) return 0;
  const size_t n = model->Load(chunk.GetSubChunk(*offset, size - *offset), header);
  if (n == 0 || n != model->GetSerializedSizeInBytes(header)) return 0;
  const size_t padded = n + buffer_utils::Padding(n, alignment);
  if (n > size - *offset || padded > size - *offset) return 0;
  *offset += padded;
  return n;
}

template <typename T>
bool PersistModelAligned(const T& model, size_t alignment, StoragePersisterInterface* persister) {
  if (persister == nullptr || alignment == 0 || alignment > sizeof(buffer_utils::kEmptyBuf)) {
    return false;
  }
  const size_t n = model.GetSerializedSizeInBytes();
  if (!model.Persist(persister)) return false;
  const size_t pad = buffer_utils::Padding(n, alignment);
  return pad == 0 || persister->Append(buffer_utils::kEmptyBuf, pad);
}

template <typename T>
bool PersistModelWithNameHeader8BytesAligned(const T& model,
                                             StoragePersisterInterface* persister) {
  return buffer_utils::PersistStringAligned(model.GetClassName(), 8, persister) &&
         PersistModelAligned(model, 8, persister);
}

// A new model of the class `name` loaded at `*offset`, or null; the offset
// moves past the model and its padding only on success.
template <typename T, typename Factory>
T* CreateModelByTypeNameAligned(const MemoryChunk& chunk, const std::string& name,
                                size_t alignment, size_t* offset) {
  std::unique_ptr<T> model(Factory::CreateByTypeName(name));
  if (model == nullptr) return nullptr;
  size_t at = *offset;
  if (LoadModelFromMemoryChunkAligned(chunk, alignment, &at, model.get()) == 0) return nullptr;
  *offset = at;
  return model.release();
}

template <typename T, typename Factory>
T* CreateModelWithNameHeaderAligned(const MemoryChunk& chunk, size_t alignment,
                                    size_t* offset) {
  size_t at = *offset;
  std::string name;
  if (!buffer_utils::ReadTypeNameFromPtrWithLengthHeaderAligned(
          chunk.GetConstBasePointer(), chunk.GetSize(), alignment, &at, &name)) {
    return nullptr;
  }
  T* model = CreateModelByTypeNameAligned<T, Factory>(chunk, name, alignment, &at);
  if (model != nullptr) *offset = at;
  return model;
}

}  // namespace i18n_input::engine::storage_utils

#endif  // I18N_INPUT_ENGINE_LIB_STORAGE_UTILS_H_
