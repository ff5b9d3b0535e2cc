// DictionaryBuilderInterface: turns a list of entries into a new, loaded
// in-memory dictionary, which the caller then persists. Builders register in
// DictionaryBuilderRegisterer under their own name, with the class name of
// the dictionary they make as an alias.
//
//   std::vector<DictionaryBuilderInterface::Entry> entries = {{"a", "x", {}, {}}};
//   DictionaryBuilderInterface::Options options;
//   options.key_options.trie_type_name = options.value_options.trie_type_name = "MarisaTrie";
//   std::unique_ptr<DictionaryInterface> dict(builder->Build(options, &entries));
//   // entries[0].key_entry_id now names the built pair
#ifndef I18N_INPUT_ENGINE_HMM_PUBLIC_DICTIONARY_BUILDER_INTERFACE_H_
#define I18N_INPUT_ENGINE_HMM_PUBLIC_DICTIONARY_BUILDER_INTERFACE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/public/dictionary_interface.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "util/registration/registerer.h"

namespace i18n_input::engine::hmm {

class DictionaryBuilderInterface {
 public:
  struct KeySetOptions {
    KeySetOptions();
    // The bytes keys may use: 1 to 255 unless set.
    std::vector<uint8_t> alphabet;
    int32_t wildcard_char = 0;
    std::string trie_type_name;
    // The inner trie of a "VariableValueLengthTrie".
    std::string inner_trie_type_name;
  };

  struct Entry {
    Entry() = default;
    Entry(absl::string_view key, absl::string_view value, MemoryChunk key_value_payload,
          MemoryChunk value_payload)
        : key(key),
          value(value),
          key_value_payload(std::move(key_value_payload)),
          value_payload(std::move(value_payload)) {}

    // The caller owns the bytes.
    absl::string_view key;
    absl::string_view value;
    MemoryChunk key_value_payload;
    MemoryChunk value_payload;
    // Written by the builder; 0 until then.
    uint64_t key_entry_id = 0;
    uint64_t value_entry_id = 0;
  };

  // By key, then by value; unsigned bytes, a proper prefix first.
  static bool DefaultEntryCompareFunc(const Entry& a, const Entry& b);

  struct Options {
    KeySetOptions key_options;
    KeySetOptions value_options;
    bool (*entry_compare_func)(const Entry&, const Entry&) = &DefaultEntryCompareFunc;
    int32_t bytes_per_key_value_payload = -1;
    int32_t bytes_per_value_payload = -1;
    bool has_value_fingerprint = false;
    bool compact = false;
    int32_t supported_token_category = 0;
    bool build_value_only = false;
    bool reserved_flag = true;
    bool values_are_full_words = true;
  };

  virtual ~DictionaryBuilderInterface() = default;
  // A new loaded dictionary owned by the caller, or null. The builder may
  // reorder `entries` and writes the ids of the entries it placed.
  virtual DictionaryInterface* Build(const Options& options, std::vector<Entry>* entries) = 0;
};

using DictionaryBuilderRegisterer = util_registration::ClassRegisterer<DictionaryBuilderInterface>;

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_PUBLIC_DICTIONARY_BUILDER_INTERFACE_H_
