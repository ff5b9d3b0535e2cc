// Creation by a configured type name over a class registry: the registered
// name itself, else the name an alias stands for. Names come from data, so
// an unknown one is answered with null, never fatal.
//
//   std::unique_ptr<DataModelInterface> model(DataModelFactory::CreateByTypeName(name));
//   if (model != nullptr && model->LoadFromMemoryChunk(chunk, "").ok()) ...
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_REGISTERER_MODEL_FACTORY_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_REGISTERER_MODEL_FACTORY_H_

#include <string>

#include "i18n/input/engine/hmm/public/data_model_interface.h"
#include "i18n/input/engine/hmm/public/token_encoding_interface.h"

namespace i18n_input::engine::storage_utils {

template <typename Interface, typename Registerer>
class RegistererModelFactory {
 public:
  static bool IsValidTypeName(const std::string& name) {
    return Registerer::ResolveName(name).ok();
  }
  // A new, not yet loaded model owned by the caller, or null.
  static Interface* CreateByTypeName(const std::string& name) {
    auto model = Registerer::CreateByNameOrAlias(name);
    return model.ok() ? model->release() : nullptr;
  }
};

}  // namespace i18n_input::engine::storage_utils

namespace i18n_input::engine::hmm {

using DataModelFactory =
    ::i18n_input::engine::storage_utils::RegistererModelFactory<DataModelInterface, DataModelInterfaceRegisterer>;
using TokenEncodingFactory = ::i18n_input::engine::storage_utils::RegistererModelFactory<
    TokenEncodingInterface, TokenEncodingInterfaceRegisterer>;

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_REGISTERER_MODEL_FACTORY_H_
