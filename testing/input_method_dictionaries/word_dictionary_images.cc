/*
 * Turns each word into a builder entry with its key cost as a one-byte chunk and its other numbers
 * packed into 8 bytes, then builds and persists a static dictionary. No name header is added here.
 */
#include "testing/input_method_dictionaries/word_dictionary_images.h"

#include <cstdlib>
#include <memory>

#include "i18n/input/engine/hmm/public/dictionary_interface.h"
#include "i18n/input/engine/hmm/storage.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/input_method_dictionaries/token_trie_writer.h"

namespace tolva_testing {

using i18n_input::engine::hmm::DictionaryBuilderInterface;
using i18n_input::engine::hmm::DictionaryInterface;
using i18n_input::engine::hmm::StaticDictionaryBuilder;

std::string StaticWordValuePayload(const StaticWord& word) {
  // The fields fill bits 0-7, 8-31, 32-39 and 40-63. Widening comes before shifting because a
  // 32-bit type cannot be shifted by 32 or 40. The masks stop a large id from spilling into its
  // neighbour: 0x1000002 is stored as 2.
  const uint64_t d = uint64_t{word.value_cost} | (uint64_t{word.payload_id & 0xffffff} << 8) |
                     (uint64_t{word.property_bits} << 32) |
                     (uint64_t{word.payload_sub_id & 0xffffff} << 40);
  std::string bytes(8, '\0');
  // The lowest byte goes first on any host: cost 2 with payload id 3 starts 02 03 00 00.
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(d >> (8 * i));
  return bytes;
}

std::string StaticWordDictionaryImage(const std::vector<StaticWord>& words,
                                      bool values_are_full_words) {
  std::vector<DictionaryBuilderInterface::Entry> entries;
  entries.reserve(words.size());
  for (const StaticWord& w : words) {
    entries.emplace_back(w.key, w.value, ChunkOf(std::string(1, static_cast<char>(w.key_cost))),
                         ChunkOf(StaticWordValuePayload(w)));
  }
  DictionaryBuilderInterface::Options options;
  options.key_options.trie_type_name = "MarisaTrie";
  options.value_options.trie_type_name = "MarisaTrie";
  options.values_are_full_words = values_are_full_words;
  options.supported_token_category = -1;
  std::unique_ptr<DictionaryInterface> dict(StaticDictionaryBuilder().Build(options, &entries));
  if (dict == nullptr) abort();
  return PersistedBytes(*dict);
}

}  // namespace tolva_testing
