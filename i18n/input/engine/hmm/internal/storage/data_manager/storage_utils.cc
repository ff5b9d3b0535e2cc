/*
 * Creates a registered model class by name and loads it from a memory chunk or a file, with the
 * name given by the caller or read from a header in front of the data. A unique_ptr holds the
 * model until its load succeeds, so a failed load frees it, and only a loaded model is released to
 * the caller.
 */
#include "i18n/input/engine/hmm/internal/storage/data_manager/storage_utils.h"

#include <cstddef>
#include <memory>
#include <string>

#include "absl/log/log.h"
#include "absl/status/status.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/registerer_model_factory.h"
#include "i18n/input/engine/lib/buffer_utils.h"

namespace i18n_input::engine::hmm::storage_utils {

DataModelInterface* CreateModelFromMemoryChunkByName(const MemoryChunk& chunk,
                                                     const std::string& type_name,
                                                     const std::string& load_options,
                                                     size_t* consumed) {
  std::unique_ptr<DataModelInterface> model(DataModelFactory::CreateByTypeName(type_name));
  if (model == nullptr) return nullptr;
  absl::StatusOr<uint64_t> read = model->LoadFromMemoryChunk(chunk, load_options);
  if (!read.ok()) return nullptr;
  // Written only after a successful load, so on failure the caller's value is unchanged.
  if (consumed != nullptr) *consumed = static_cast<size_t>(*read);
  return model.release();
}

DataModelInterface* CreateModelFromFileByName(const std::string& type_name,
                                              const std::string& path,
                                              const std::string& load_options) {
  std::unique_ptr<DataModelInterface> model(DataModelFactory::CreateByTypeName(type_name));
  if (model == nullptr) return nullptr;
  const absl::Status status = model->LoadFromFile(path, load_options);
  // These two codes mean the class cannot load from a file here, so they get a fixed message;
  // other failures log the status text.
  if (absl::IsUnimplemented(status) || absl::IsFailedPrecondition(status)) {
    LOG(ERROR) << "Reading file into memory chunk directly is not supported on this platform";
    return nullptr;
  }
  if (!status.ok()) {
    LOG(ERROR) << "Create model " << type_name << " from " << path
               << " with LoadFromFile failed:\n"
               << status.message();
    return nullptr;
  }
  return model.release();
}

// For "TestModel" the header is 4 + 9 = 13 bytes, padded to 16. The model loads from byte 16 on,
// and if it reads 8 bytes, consumed becomes 24.
DataModelInterface* CreateModelWithNameHeader(const MemoryChunk& chunk,
                                              const std::string& load_options,
                                              size_t* consumed) {
  size_t header = 0;
  std::string name;
  if (!buffer_utils::ReadTypeNameFromPtrWithLengthHeaderAligned(
          chunk.GetConstBasePointer(), chunk.GetSize(), 8, &header, &name)) {
    return nullptr;
  }
  size_t read = 0;
  // The subtraction relies on a successful header read leaving header no larger than the chunk;
  // otherwise the unsigned size would wrap.
  DataModelInterface* model = CreateModelFromMemoryChunkByName(
      chunk.GetSubChunk(header, chunk.GetSize() - header), name, load_options, &read);
  if (model != nullptr && consumed != nullptr) *consumed = header + read;
  return model;
}

}  // namespace i18n_input::engine::hmm::storage_utils
