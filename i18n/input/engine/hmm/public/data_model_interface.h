// DataModelInterface: the base of every model the engine loads from data
// (dictionaries, language models, token dictionaries, expanders). A model is
// created empty by its registered name and then loaded once.
//
//   // my_model.cc
//   TOLVA_REGISTER_CLASS(DataModelInterfaceRegisterer, MyModel, "MyModel");
//   TOLVA_REGISTER_ALIAS(DataModelInterfaceRegisterer, "My", "MyModel");
//
// Users create models by names read from data through DataModelFactory
// (internal/storage/registerer_model_factory.h), never with the ...OrDie
// look-ups.
#ifndef I18N_INPUT_ENGINE_HMM_PUBLIC_DATA_MODEL_INTERFACE_H_
#define I18N_INPUT_ENGINE_HMM_PUBLIC_DATA_MODEL_INTERFACE_H_

#include <cstdint>
#include <string>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "util/registration/registerer.h"

namespace i18n_input::engine::hmm {

class DataModelInterface {
 public:
  DataModelInterface() = default;
  DataModelInterface(const DataModelInterface&) = delete;
  DataModelInterface& operator=(const DataModelInterface&) = delete;
  virtual ~DataModelInterface() = default;

  // Loads from the model's own bytes at the chunk's start (any name header
  // already taken off) and answers how many it read. `load_options` is a
  // serialized LoadOption, or empty.
  virtual absl::StatusOr<uint64_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                                       const std::string& load_options);
  virtual absl::Status LoadFromFile(const std::string& path, const std::string& load_options);
};

// Data models register under their class name, and aliases with
// TOLVA_REGISTER_ALIAS on the same registerer.
using DataModelInterfaceRegisterer = util_registration::ClassRegisterer<DataModelInterface>;

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_PUBLIC_DATA_MODEL_INTERFACE_H_
