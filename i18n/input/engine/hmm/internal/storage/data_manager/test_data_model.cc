/*
 * Implements the test model's load and registers the class under its name and an alias, so tests
 * can create it by either.
 */
#include "i18n/input/engine/hmm/internal/storage/data_manager/test_data_model.h"

#include <cstdint>
#include <string>

#include "absl/status/status.h"
#include "absl/status/statusor.h"

namespace i18n_input::engine::hmm {

absl::StatusOr<uint64_t> TestModel::LoadFromMemoryChunk(const MemoryChunk& chunk,
                                                        const std::string& options) {
  const uint8_t* base = chunk.GetConstBasePointer();
  // The size is checked first, so an empty chunk's first byte is never read.
  if (chunk.GetSize() < kSize || base[0] == 'X') {
    return absl::InternalError("[TestModel] Failed to load.");
  }
  bytes.assign(reinterpret_cast<const char*>(base), kSize);
  load_options = options;
  return kSize;
}

TOLVA_REGISTER_CLASS(DataModelInterfaceRegisterer, TestModel, "TestModel");
TOLVA_REGISTER_ALIAS(DataModelInterfaceRegisterer, "Tested", "TestModel");

}  // namespace i18n_input::engine::hmm
