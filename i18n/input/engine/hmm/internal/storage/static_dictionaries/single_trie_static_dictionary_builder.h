// SingleTrieStaticDictionaryBuilder: makes a loaded
// SingleTrieStaticDictionary from entries, in the basic or compact form.
// Registered as "SingleTrieStaticDictionaryBuilder" with the alias
// "SingleTrieStaticDictionary".
//
//   SingleTrieStaticDictionaryBuilder builder;
//   std::vector<DictionaryBuilderInterface::Entry> entries = {
//       {"k", "a", {}, {}}, {"k", "b", {}, {}}, {"a", "a", {}, {}}};
//   std::unique_ptr<DictionaryInterface> dict(builder.Build(options, &entries));
//
// Every value V also becomes the entry (V, V), so that it is a key of the
// one data trie; a value that is a key with other values must therefore be
// listed as (V, V) by the caller. Entries are sorted in place and get their
// entry ids. Key-value payloads are empty or one byte; value payloads are
// cut to the longest one without its trailing zeros, which every value's
// payload must reach. The basic form holds at most 511 values per key and
// 8388607 entries. An input that breaks these rules is logged at error
// severity and builds nothing.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_SINGLE_TRIE_STATIC_DICTIONARY_BUILDER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_SINGLE_TRIE_STATIC_DICTIONARY_BUILDER_H_

#include <vector>

#include "absl/types/span.h"
#include "i18n/input/engine/hmm/public/dictionary_builder_interface.h"

namespace i18n_input::engine::hmm {

class SingleTrieStaticDictionaryBuilder : public DictionaryBuilderInterface {
 public:
  class BuilderBase;
  class BasicBuilder;
  class CompactBuilder;

  DictionaryInterface* Build(const Options& options, std::vector<Entry>* entries) override;

  // Whether the entries and trie types can be built at all (logged when not).
  static bool PreCheck(const Options& options, absl::Span<const Entry> entries);
  // The compact or the basic builder, owned by the caller.
  static DictionaryBuilderInterface* GetBuilder(const Options& options);
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_SINGLE_TRIE_STATIC_DICTIONARY_BUILDER_H_
