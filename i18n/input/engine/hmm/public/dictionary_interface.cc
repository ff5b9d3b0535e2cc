/*
 * Shared code behind the dictionary and builder interfaces: defaults for key sets and entry order,
 * the value fingerprint, the property payload's conversion to and from bytes, and the translation
 * of dictionary look-up settings into trie ones. The functions keep no state between calls;
 * results go back by return value or through the caller's pointers.
 */
#include "i18n/input/engine/hmm/public/dictionary_interface.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "absl/log/log.h"
#include "i18n/input/engine/hmm/public/dictionary_builder_interface.h"
#include "i18n/input/engine/hmm/public/dictionary_utils.h"
#include "i18n/input/schemas/engine_hmm_internal.pb.h"
#include "util/hash/crc.h"

namespace i18n_input::engine::hmm {

size_t DictionaryInterface::GetSerializedSizeInBytes(const DataVersionHeader&) const {
  LOG(ERROR) << "Get size by version is not supported by the dictionary.";
  return 0;
}

DictionaryBuilderInterface::KeySetOptions::KeySetOptions() {
  alphabet.reserve(255);
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never end.
  // Byte 0 stays out of the alphabet.
  for (int b = 1; b <= 255; ++b) alphabet.push_back(static_cast<uint8_t>(b));
}

bool DictionaryBuilderInterface::DefaultEntryCompareFunc(const Entry& a, const Entry& b) {
  // string_view compares as unsigned bytes, a proper prefix first.
  if (a.key != b.key) return a.key < b.key;
  // Reached only for equal keys, so ("a", "x") sorts before ("a", "y"), and both before ("ab",
  // "b"). Entries equal in both fields compare false either way, as a strict ordering requires.
  return a.value < b.value;
}

namespace dictionary_utils {

uint16_t Fingerprint16(absl::string_view text) {
  const CRC* crc = CRC::Default(16, 0);
  uint64_t lo;
  uint64_t hi;
  // Empty must run before Extend, as it gives lo and hi their first values. A 16-bit CRC fits in
  // lo, so hi is dropped.
  crc->Empty(&lo, &hi);
  crc->Extend(&lo, &hi, text.data(), text.size());
  return static_cast<uint16_t>(lo);
}

TrieInterface::Iterator* GetTrieIterator(const TrieInterface* trie,
                                         DictionaryInterface::LookupType type) {
  switch (type) {
    case DictionaryInterface::kExactMatch:
      return trie->GetKeyIterator(TrieInterface::kExactMatch);
    case DictionaryInterface::kPrefixMatch:
      return trie->GetKeyIterator(TrieInterface::kPrefixMatch);
    case DictionaryInterface::kWildcardMatch:
      return trie->GetKeyIterator(TrieInterface::kWildcardMatch);
  }
  return nullptr;
}

bool ParseDictionaryPropertyFromMemoryChunk(const MemoryChunk& chunk,
                                            internal::proto::DictionaryPropertyProto* property) {
  const uint8_t* base = chunk.GetConstBasePointer();
  // A chunk without bytes is parsed as an empty message, which clears fields left in property from
  // earlier use.
  if (base == nullptr) return property->ParseFromString(std::string());
  return property->ParseFromArray(base, static_cast<int>(chunk.GetSize()));
}

bool SerializeDictionaryPropertyToMemoryChunk(
    const internal::proto::DictionaryPropertyProto& property, MemoryChunk* chunk) {
  const size_t size = property.ByteSizeLong();
  // The base pointer is fetched only after the resize, so it refers to the resized chunk. An empty
  // message needs no bytes and succeeds even with a null base.
  if (chunk->Resize(size)) {
    uint8_t* base = chunk->GetBasePointer();
    if (size == 0 ||
        (base != nullptr && property.SerializeToArray(base, static_cast<int>(size)))) {
      return true;
    }
  }
  // A failed resize, a null base and a failed serialization all end here; the last may have left
  // part of a message behind.
  chunk->SetZeroMemory();
  return false;
}

}  // namespace dictionary_utils

// The penalty, best-path recorder, ranking function and multi-edge limit are not carried over, so
// the trie search does not see them. The arbiter is copied as a bare pointer and must stay alive
// while the trie options are in use.
TrieInterface::BFSIteratorOptions ToTrieBFSIteratorOptions(
    const DictionaryInterface::BFSIteratorOptions& options) {
  TrieInterface::BFSIteratorOptions trie_options;
  trie_options.accept_epsilon = options.iterator_options.accept_epsilon;
  trie_options.accept_duplicate = options.iterator_options.accept_duplicate;
  trie_options.min_prefix_input_units = options.min_prefix_input_units;
  trie_options.restrict_root_starts = options.restrict_root_starts;
  trie_options.wildcard_char = options.wildcard_char;
  trie_options.lowest_label = options.lowest_label;
  trie_options.highest_label = options.highest_label;
  trie_options.path_arbiter = options.path_arbiter;
  switch (options.lookup_type) {
    case DictionaryInterface::kExactMatch:
      trie_options.lookup_type = TrieInterface::kExactMatch;
      break;
    case DictionaryInterface::kPrefixMatch:
      trie_options.lookup_type = TrieInterface::kPrefixMatch;
      break;
    // kWildcardMatch lands here too, although GetTrieIterator accepts it.
    default:
      LOG(ERROR) << "Unknown BFSIterator Type : " << static_cast<int>(options.lookup_type);
      trie_options.lookup_type = TrieInterface::kExactMatch;
  }
  return trie_options;
}

}  // namespace i18n_input::engine::hmm
