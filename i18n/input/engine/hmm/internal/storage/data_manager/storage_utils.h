// Creating data models by name and loading them, for the data manager's
// creators and for readers whose data nests models.
//
//   size_t consumed = 0;
//   std::unique_ptr<DataModelInterface> model(
//       hmm::storage_utils::CreateModelWithNameHeader(chunk, "", &consumed));
//
// Every function returns a new model owned by the caller, or null: for a
// name that is not registered (as a class or an alias), an unreadable name
// header or a failed load.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_STORAGE_UTILS_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_STORAGE_UTILS_H_

#include <cstddef>
#include <string>

#include "i18n/input/engine/hmm/public/data_model_interface.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_utils.h"

namespace i18n_input::engine::hmm::storage_utils {

// Inside namespace hmm this namespace hides the container's helpers of the
// same name; they stay reachable as storage_utils:: here too.
using namespace ::i18n_input::engine::storage_utils;  // NOLINT(build/namespaces)

// `consumed`, when not null, gets the bytes the model read.
DataModelInterface* CreateModelFromMemoryChunkByName(const MemoryChunk& chunk,
                                                     const std::string& type_name,
                                                     const std::string& load_options,
                                                     size_t* consumed);
DataModelInterface* CreateModelFromFileByName(const std::string& type_name,
                                              const std::string& path,
                                              const std::string& load_options);
// The class named by the header at the chunk's start (a 32-bit length of at
// most 128, ASCII, zero bytes to a multiple of 8), loaded from the bytes after
// it; `consumed` gets the header's size plus the model's.
DataModelInterface* CreateModelWithNameHeader(const MemoryChunk& chunk,
                                              const std::string& load_options,
                                              size_t* consumed);

}  // namespace i18n_input::engine::hmm::storage_utils

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_STORAGE_UTILS_H_
