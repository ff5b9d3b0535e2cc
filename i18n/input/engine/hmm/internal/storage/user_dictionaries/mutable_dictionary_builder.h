// The builders of the editable dictionaries: empty tries from the trie
// builders, then every entry added through the new dictionary's own editor,
// so that a built dictionary is what the same edits make at run time.
// Registered as "MutableDictionaryBuilder" and
// "SingleTrieMutableDictionaryBuilder", with their dictionaries' class
// names as aliases.
//
//   DictionaryBuilderInterface::Options options;
//   options.key_options.trie_type_name = options.value_options.trie_type_name = "DATrie";
//   options.bytes_per_key_value_payload = 6;
//   options.bytes_per_value_payload = 0;
//   std::unique_ptr<DictionaryInterface> dict(MutableDictionaryBuilder().Build(options, &entries));
//
// The entries are sorted in place by key, then value; their entry ids are
// not written. Any entry the editor refuses fails the whole build.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_MUTABLE_DICTIONARY_BUILDER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_MUTABLE_DICTIONARY_BUILDER_H_

#include <vector>

#include "i18n/input/engine/hmm/public/dictionary_builder_interface.h"

namespace i18n_input::engine::hmm {

class MutableDictionaryBuilder : public DictionaryBuilderInterface {
 public:
  DictionaryInterface* Build(const Options& options, std::vector<Entry>* entries) override;
};

class SingleTrieMutableDictionaryBuilder : public DictionaryBuilderInterface {
 public:
  DictionaryInterface* Build(const Options& options, std::vector<Entry>* entries) override;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_MUTABLE_DICTIONARY_BUILDER_H_
