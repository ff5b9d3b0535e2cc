/*
 * Turns a dictionary's registered name or alias into a builder, and in one further step into a
 * built dictionary. Raw pointers carry ownership out to the caller, and a failed name lookup is
 * logged here and passed on as null.
 */
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/dictionary_builder_factory.h"

#include <memory>
#include <vector>

#include "absl/log/log.h"

namespace i18n_input::engine::hmm {

DictionaryBuilderInterface* DictionaryBuilderFactory::CreateBuilderByDictionaryName(
    absl::string_view dictionary_name) {
  auto builder = DictionaryBuilderRegisterer::CreateByNameOrAlias(dictionary_name);
  if (!builder.ok()) {
    LOG(ERROR) << "No dictionary builder for " << dictionary_name << ": " << builder.status();
    return nullptr;
  }
  return builder->release();
}

namespace dictionary_builder_utils {

DictionaryInterface* BuildDictionary(absl::string_view dictionary_name,
                                     const DictionaryBuilderInterface::Options& options,
                                     std::vector<DictionaryBuilderInterface::Entry>* entries) {
  // The raw builder is owned here from the moment it is returned, so it is destroyed on both
  // paths, after Build has handed back its result.
  std::unique_ptr<DictionaryBuilderInterface> builder(
      DictionaryBuilderFactory::CreateBuilderByDictionaryName(dictionary_name));
  if (builder == nullptr) return nullptr;
  return builder->Build(options, entries);
}

}  // namespace dictionary_builder_utils
}  // namespace i18n_input::engine::hmm
