// Finding a dictionary's builder by the dictionary's class name, and
// building a dictionary in one call.
//
//   std::unique_ptr<DictionaryInterface> dict(dictionary_builder_utils::BuildDictionary(
//       "MutableDictionary", options, &entries));
//
// Names come from data: an unknown one is logged and answered with null.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_BUILDER_FACTORY_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_BUILDER_FACTORY_H_

#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/public/dictionary_builder_interface.h"
#include "i18n/input/engine/hmm/public/dictionary_interface.h"

namespace i18n_input::engine::hmm {

class DictionaryBuilderFactory {
 public:
  // A new builder owned by the caller: the one registered under the name or
  // under the name it is an alias of; null (logged) for any other name.
  static DictionaryBuilderInterface* CreateBuilderByDictionaryName(
      absl::string_view dictionary_name);
};

namespace dictionary_builder_utils {

// The built dictionary owned by the caller, or null when there is no
// builder of that name or the build fails.
DictionaryInterface* BuildDictionary(absl::string_view dictionary_name,
                                     const DictionaryBuilderInterface::Options& options,
                                     std::vector<DictionaryBuilderInterface::Entry>* entries);

}  // namespace dictionary_builder_utils
}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_BUILDER_FACTORY_H_
