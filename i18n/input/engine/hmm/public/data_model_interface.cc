/*
 * Default loaders for models that do not override them: both ignore their arguments and return an
 * Unimplemented status, so a caller using an unsupported loading route gets an error, not an
 * apparently loaded, empty model.
 */
#include "i18n/input/engine/hmm/public/data_model_interface.h"

#include <cstdint>
#include <string>

#include "absl/status/status.h"
#include "absl/status/statusor.h"

namespace i18n_input::engine::hmm {

absl::StatusOr<uint64_t> DataModelInterface::LoadFromMemoryChunk(const MemoryChunk&,
                                                                 const std::string&) {
  return absl::UnimplementedError("LoadFromMemoryChunk is not implemented for this data model.");
}

absl::Status DataModelInterface::LoadFromFile(const std::string&, const std::string&) {
  return absl::UnimplementedError("LoadFromFile is not implemented for this data model.");
}

}  // namespace i18n_input::engine::hmm
