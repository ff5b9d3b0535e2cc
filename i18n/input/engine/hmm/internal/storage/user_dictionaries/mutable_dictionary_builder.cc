/*
 * Builds editable dictionaries by creating empty tries, range tables and phrase tables of matching
 * widths, handing them to a new dictionary, and adding the sorted entries through its editor. The
 * widths fixed here are the record layout that the editors and iterators rely on, so they must
 * change together. Parts stay in unique_ptrs until all of them are known to exist, and a failure
 * at any step returns null and frees what was made. On success the caller owns the returned
 * dictionary.
 */
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/mutable_dictionary_builder.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/mutable_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/tries/phrase_table.h"
#include "i18n/input/engine/hmm/internal/storage/tries/range_table.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/single_trie_mutable_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/tries/trie_builder.h"

namespace i18n_input::engine::hmm {
namespace {

// Only the inner trie type goes into the options; the outer type is passed to BuildEmptyTrie
// separately. With the outer type "VariableValueLengthTrie" and the inner "DATrie", the first is
// built around the second. `value_length` is the byte width of the value stored at each node.
TrieBuilderInterface::Options TrieOptions(const DictionaryBuilderInterface::KeySetOptions& keys,
                                          int32_t value_length) {
  TrieBuilderInterface::Options options;
  options.alphabet = keys.alphabet;
  options.wildcard_char = static_cast<uint32_t>(keys.wildcard_char);
  options.trie_type_name = keys.inner_trie_type_name;
  options.value_length = value_length;
  return options;
}

// The sizes recorded here must agree with the widths Build gives the tables, since entry checks
// and payload reads go by the metadata.
proto::MutableDictionaryMetaData MetaDataOf(const DictionaryBuilderInterface::Options& options) {
  proto::MutableDictionaryMetaData meta;
  meta.set_bytes_per_key_value_payload(options.bytes_per_key_value_payload);
  meta.set_bytes_per_value_payload(options.bytes_per_value_payload);
  meta.set_has_key_fingerprint(false);
  meta.set_has_value_fingerprint(options.has_value_fingerprint);
  meta.set_supported_token_category(options.supported_token_category);
  return meta;
}

std::unique_ptr<RangeTable> NewRangeTable() {
  auto table = std::make_unique<RangeTable>();
  return table->Initialize() ? std::move(table) : nullptr;
}

std::unique_ptr<PhraseTableInterface> NewPhraseTable(int32_t phrase_size) {
  // This test has to precede the cast: a negative size would turn into a huge size_t.
  if (phrase_size <= 0) return nullptr;
  auto table = std::make_unique<FixedPhraseTable>(static_cast<size_t>(phrase_size));
  return table->Initialize() ? std::move(table) : nullptr;
}

// Adds the entries in key, value order; the dictionary or null.
DictionaryInterface* AddAll(std::unique_ptr<DictionaryInterface> dictionary,
                            std::vector<DictionaryBuilderInterface::Entry>* entries) {
  std::sort(entries->begin(), entries->end(), &DictionaryBuilderInterface::DefaultEntryCompareFunc);
  scoped_destroyable_ptr<DictionaryInterface::Editor> editor(dictionary->Edit());
  // On this and the next failure the editor, a local, is destroyed before the dictionary it edits,
  // which is a parameter. The entries already added go with the dictionary.
  if (editor == nullptr) return nullptr;
  for (const DictionaryBuilderInterface::Entry& entry : *entries) {
    if (!editor->Add(entry.key, entry.value, entry.key_value_payload, entry.value_payload)) {
      return nullptr;
    }
  }
  // The editor is let go before the dictionary passes to the caller, so no edit is open on what is
  // returned.
  editor.reset();
  return dictionary.release();
}

}  // namespace

DictionaryInterface* MutableDictionaryBuilder::Build(const Options& options,
                                                     std::vector<Entry>* entries) {
  if (entries == nullptr || options.bytes_per_key_value_payload < 0 ||
      options.bytes_per_value_payload < 0) {
    return nullptr;
  }
  std::unique_ptr<TrieInterface> key_trie(
      BuildEmptyTrie(options.key_options.trie_type_name, TrieOptions(options.key_options, 4)));
  std::unique_ptr<TrieInterface> value_trie(BuildEmptyTrie(
      options.value_options.trie_type_name,
      TrieOptions(options.value_options,
                  (options.has_value_fingerprint ? 6 : 4) + options.bytes_per_value_payload)));
  std::unique_ptr<RangeTable> key_value_ranges = NewRangeTable();
  std::unique_ptr<RangeTable> value_key_ranges = NewRangeTable();
  std::unique_ptr<PhraseTableInterface> key_value_phrases =
      NewPhraseTable(options.bytes_per_key_value_payload + 4);
  // A value-side phrase holds only the key's node id. The pair's payload is stored once, on the
  // key side.
  std::unique_ptr<PhraseTableInterface> value_key_phrases = NewPhraseTable(4);
  // All parts are checked before the first release, so a failure here leaves the unique_ptrs to
  // free whatever was built.
  if (key_trie == nullptr || value_trie == nullptr || key_value_ranges == nullptr ||
      value_key_ranges == nullptr || key_value_phrases == nullptr || value_key_phrases == nullptr) {
    return nullptr;
  }
  // The two tries, the two range tables and the two phrase tables have pairwise equal types, so
  // swapping a pair would still compile. The key's part comes first in each.
  return AddAll(std::make_unique<MutableDictionary>(
                    MetaDataOf(options), key_trie.release(), value_trie.release(),
                    key_value_ranges.release(), value_key_ranges.release(),
                    key_value_phrases.release(), value_key_phrases.release()),
                entries);
}

// There is one trie, one range table and one phrase table for keys and values together. The trie
// comes from key_options; value_options is not read.
DictionaryInterface* SingleTrieMutableDictionaryBuilder::Build(const Options& options,
                                                               std::vector<Entry>* entries) {
  if (entries == nullptr || options.bytes_per_key_value_payload < 0) return nullptr;
  // The editor writes every trie value at its full width, fingerprint or
  // not: a narrower value table would refuse every node.
  std::unique_ptr<TrieInterface> trie(BuildEmptyTrie(
      options.key_options.trie_type_name,
      TrieOptions(options.key_options, SingleTrieMutableDictionary::kTrieValueSize)));
  std::unique_ptr<RangeTable> range_table = NewRangeTable();
  // Each phrase has room for the dictionary's fixed header followed by the pair's payload.
  std::unique_ptr<PhraseTableInterface> phrase_table = NewPhraseTable(
      options.bytes_per_key_value_payload + SingleTrieMutableDictionary::kPhraseHeaderSize);
  if (trie == nullptr || range_table == nullptr || phrase_table == nullptr) return nullptr;
  return AddAll(std::make_unique<SingleTrieMutableDictionary>(MetaDataOf(options), trie.release(),
                                                              range_table.release(),
                                                              phrase_table.release()),
                entries);
}

TOLVA_REGISTER_CLASS(DictionaryBuilderRegisterer, MutableDictionaryBuilder,
                     "MutableDictionaryBuilder");
TOLVA_REGISTER_ALIAS(DictionaryBuilderRegisterer, "MutableDictionary", "MutableDictionaryBuilder");
TOLVA_REGISTER_CLASS(DictionaryBuilderRegisterer, SingleTrieMutableDictionaryBuilder,
                     "SingleTrieMutableDictionaryBuilder");
TOLVA_REGISTER_ALIAS(DictionaryBuilderRegisterer, "SingleTrieMutableDictionary",
                     "SingleTrieMutableDictionaryBuilder");

}  // namespace i18n_input::engine::hmm
