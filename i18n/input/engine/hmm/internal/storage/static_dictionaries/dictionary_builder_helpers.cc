/*
 * Shared steps for building static dictionaries: checking options and input, ordering entries,
 * measuring payloads, building a trie and copying option flags to the meta fields. The functions
 * keep no state; failures are reported through false or null.
 */
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/dictionary_builder_helpers.h"

#include <algorithm>
#include <memory>

#include "absl/log/log.h"
#include "i18n/input/engine/hmm/internal/storage/tries/trie_factory.h"

namespace i18n_input::engine::hmm::dictionary_builder_helpers {

using Entry = DictionaryBuilderInterface::Entry;
using Options = DictionaryBuilderInterface::Options;

// False means that nothing can be built. Empty input is logged as a warning, bad options as
// errors.
bool PreCheck(const Options& options, absl::Span<const Entry> entries) {
  if (entries.empty()) {
    LOG(WARNING) << "There is no input entries.";
    return false;
  }
  if (!TrieFactory::IsValidTypeName(options.key_options.trie_type_name)) {
    LOG(ERROR) << "Invalid underlying trie type for keys: " << options.key_options.trie_type_name;
    return false;
  }
  if (!TrieFactory::IsValidTypeName(options.value_options.trie_type_name)) {
    LOG(ERROR) << "Invalid underlying trie type for values: "
               << options.value_options.trie_type_name;
    return false;
  }
  // Compaction restricts the key trie alone; the value trie may be of any valid type.
  if (options.compact && options.key_options.trie_type_name != "MarisaTrie" &&
      options.key_options.trie_type_name != "DartsCloneTrie") {
    LOG(ERROR) << "Invalid underlying trie type for compacted dictionary.";
    return false;
  }
  return true;
}

// `stable` keeps entries that compare equal in their input order.
void SortEntries(const Options& options, bool stable, std::vector<Entry>* entries) {
  auto compare = options.entry_compare_func != nullptr
                     ? options.entry_compare_func
                     : &DictionaryBuilderInterface::DefaultEntryCompareFunc;
  if (stable) {
    std::stable_sort(entries->begin(), entries->end(), compare);
  } else {
    std::sort(entries->begin(), entries->end(), compare);
  }
  // Moves entries without a key to the end and keeps the order within both groups: keys "", "a",
  // "b" become "a", "b", "".
  std::stable_partition(entries->begin(), entries->end(),
                        [](const Entry& entry) { return !entry.key.empty(); });
}

bool KeyFollows(absl::string_view key, absl::string_view previous) {
  // Equal neighbours pass, so duplicate keys are allowed. An empty key passes after any other,
  // which fits SortEntries putting those last.
  if (key.empty() || !(key < previous)) return true;
  LOG(ERROR) << "The input entries should be sorted by using key string "
             << "as the primary key. Error is " << key << " after " << previous;
  return false;
}

// The longest payload once trailing zero bytes are cut: bytes 5 0 7 0 0 count as 3, because the
// inner zero stays. The result is 0 for no entries or for zeros alone.
size_t DetectValuePayloadSize(absl::Span<const Entry> entries) {
  size_t longest = 0;
  for (const Entry& entry : entries) {
    // A null payload counts as length 0.
    const uint8_t* bytes = entry.value_payload.GetConstBasePointer();
    size_t n = bytes == nullptr ? 0 : entry.value_payload.GetSize();
    while (n > 0 && bytes[n - 1] == 0) --n;
    longest = std::max(longest, n);
  }
  return longest;
}

TrieInterface* BuildTrie(const DictionaryBuilderInterface::KeySetOptions& key_set, int value_length,
                         std::vector<TrieBuilderInterface::Entry>* entries) {
  std::unique_ptr<TrieBuilderInterface> builder(
      TrieBuilderFactory::CreateBuilderByTrieName(key_set.trie_type_name));
  // Null when no builder exists for the trie type name.
  if (builder == nullptr) return nullptr;
  TrieBuilderInterface::Options options;
  options.alphabet = key_set.alphabet;
  options.wildcard_char = static_cast<uint32_t>(key_set.wildcard_char);
  options.key_order = 0;
  options.value_length = value_length;
  // The builder is destroyed on return; just the trie is handed to the caller.
  return builder->Build(options, entries);
}

void FillMetaFields(const Options& options, StaticDictionaryMetaFields* fields) {
  fields->supported_token_category = static_cast<uint32_t>(options.supported_token_category);
  fields->build_value_only = options.build_value_only;
  fields->reserved_flag = options.reserved_flag;
  fields->values_are_full_words = options.values_are_full_words;
}

}  // namespace i18n_input::engine::hmm::dictionary_builder_helpers
