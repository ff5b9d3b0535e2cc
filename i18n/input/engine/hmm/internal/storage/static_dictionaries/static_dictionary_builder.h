// StaticDictionaryBuilder: makes a loaded StaticDictionary from entries, in
// the basic or compact form or values only. Registered as
// "StaticDictionaryBuilder" with the alias "StaticDictionary".
//
//   StaticDictionaryBuilder builder;
//   std::unique_ptr<DictionaryInterface> dict(builder.Build(options, &entries));
//
// Entries are sorted in place (keyed entries first, by the options' order)
// and get their key-side and value-side entry ids. Every keyed entry needs
// a key-value payload of exactly one byte; value payloads are cut or padded
// to the longest one without its trailing zeros. The basic form holds at
// most 511 values per key and 8388607 entries.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_STATIC_DICTIONARY_BUILDER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_STATIC_DICTIONARY_BUILDER_H_

#include <vector>

#include "absl/types/span.h"
#include "i18n/input/engine/hmm/public/dictionary_builder_interface.h"

namespace i18n_input::engine::hmm {

class StaticDictionaryBuilder : public DictionaryBuilderInterface {
 public:
  DictionaryInterface* Build(const Options& options, std::vector<Entry>* entries) override;

  // Whether the entries and trie types can be built at all (logged when not).
  static bool PreCheck(const Options& options, absl::Span<const Entry> entries);
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_STATIC_DICTIONARY_BUILDER_H_
