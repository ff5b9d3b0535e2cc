// Helpers the dictionaries share: entry-id coding, trie iterators of a
// dictionary lookup type, breadth-first options for the trie search, and
// the dictionary property payload.
#ifndef I18N_INPUT_ENGINE_HMM_PUBLIC_DICTIONARY_UTILS_H_
#define I18N_INPUT_ENGINE_HMM_PUBLIC_DICTIONARY_UTILS_H_

#include <cstdint>

#include "absl/strings/string_view.h"

#include "i18n/input/engine/hmm/public/dictionary_interface.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"
#include "i18n/input/engine/lib/memory_chunk.h"

namespace i18n_input::engine::hmm {

namespace internal::proto {
class DictionaryPropertyProto;
}  // namespace internal::proto

namespace dictionary_utils {

// A node's list of values is a 32-bit word: length in the low 9 bits (at
// most 511), start in the upper 23.
inline constexpr int kNumValuesPerKeyBits = 9;
inline constexpr uint32_t kMaxValuesPerKey = (1u << kNumValuesPerKeyBits) - 1;
inline constexpr uint32_t kMaxListStart = (1u << (32 - kNumValuesPerKeyBits)) - 1;
inline constexpr uint64_t kKeySideBit = uint64_t{1} << 47;

inline uint64_t MakeKeyEntryId(uint32_t node_id, uint32_t position) {
  return kKeySideBit | (uint64_t{position & kMaxValuesPerKey} << 32) | node_id;
}
inline bool IsKeySideEntryId(uint64_t entry_id) { return (entry_id & kKeySideBit) != 0; }
inline uint32_t EntryIdNode(uint64_t entry_id) { return static_cast<uint32_t>(entry_id); }
inline uint32_t EntryIdPosition(uint64_t entry_id) {
  return static_cast<uint32_t>(entry_id >> 32) & kMaxValuesPerKey;
}

// The low 16 bits of the default 16-bit CRC of the text: the fingerprint
// dictionaries keep beside a value.
uint16_t Fingerprint16(absl::string_view text);

// The trie's key iterator of the same lookup type (0, 1, 2); null for any
// other type without asking the trie.
TrieInterface::Iterator* GetTrieIterator(const TrieInterface* trie,
                                         DictionaryInterface::LookupType type);

bool ParseDictionaryPropertyFromMemoryChunk(const MemoryChunk& chunk,
                                            internal::proto::DictionaryPropertyProto* property);
// On failure the chunk's bytes are zeroed and the answer is false.
bool SerializeDictionaryPropertyToMemoryChunk(
    const internal::proto::DictionaryPropertyProto& property, MemoryChunk* chunk);

}  // namespace dictionary_utils

// Lookup types other than exact and prefix are logged and searched exactly.
TrieInterface::BFSIteratorOptions ToTrieBFSIteratorOptions(
    const DictionaryInterface::BFSIteratorOptions& options);

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_PUBLIC_DICTIONARY_UTILS_H_
