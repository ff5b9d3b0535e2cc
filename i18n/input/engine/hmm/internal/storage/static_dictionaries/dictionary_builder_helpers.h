// Steps the static dictionary builders share: checking the options and
// entries, ordering the entries, the key-order check of the group walk,
// the common value payload size, building a trie from a key set, the
// metadata fields taken from the options and the 16-bit value fingerprint.
//
//   if (!dictionary_builder_helpers::PreCheck(options, *entries)) return nullptr;
//   dictionary_builder_helpers::SortEntries(options, /*stable=*/true, entries);
//   std::unique_ptr<TrieInterface> trie(
//       dictionary_builder_helpers::BuildTrie(options.key_options, 4, &trie_entries));
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_BUILDER_HELPERS_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_BUILDER_HELPERS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "absl/strings/string_view.h"
#include "absl/types/span.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/static_dictionary_meta_fields.h"
#include "i18n/input/engine/hmm/internal/storage/tries/trie_builder.h"
#include "i18n/input/engine/hmm/public/dictionary_builder_interface.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"

namespace i18n_input::engine::hmm::dictionary_builder_helpers {

// Whether the entries and trie types can be built at all (logged when not).
bool PreCheck(const DictionaryBuilderInterface::Options& options,
              absl::Span<const DictionaryBuilderInterface::Entry> entries);

// By the options' order, then the entries with an empty key last.
void SortEntries(const DictionaryBuilderInterface::Options& options, bool stable,
                 std::vector<DictionaryBuilderInterface::Entry>* entries);

// Whether a new key group may follow `previous` (empty keys close the
// list); logs when the entries are out of key order.
bool KeyFollows(absl::string_view key, absl::string_view previous);

// The longest value payload without its trailing zero bytes.
size_t DetectValuePayloadSize(absl::Span<const DictionaryBuilderInterface::Entry> entries);

// A new trie of the key set's class over the entries, or null.
TrieInterface* BuildTrie(const DictionaryBuilderInterface::KeySetOptions& key_set, int value_length,
                         std::vector<TrieBuilderInterface::Entry>* entries);

// The metadata fields that come from the options as they are.
void FillMetaFields(const DictionaryBuilderInterface::Options& options,
                    StaticDictionaryMetaFields* fields);

}  // namespace i18n_input::engine::hmm::dictionary_builder_helpers

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_BUILDER_HELPERS_H_
