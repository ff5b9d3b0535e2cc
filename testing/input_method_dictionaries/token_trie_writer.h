// Test writer of the parts a trie-backed token dictionary is made of: a
// marisa trie of token keys, each valued with its 8-byte token id, the token
// indices ascending and each one's key node id; and the bytes a model
// persists.
//
//   tolva_testing::TokenTrie parts = tolva_testing::BuildTokenTrie({{"cba", 5}, {"%", 9}});
//   TokenDictionary dict(2, true, 0, parts.trie.release(), parts.token_ids.release(),
//                        parts.token_node_ids.release());
//   std::string body = tolva_testing::PersistedBytes(dict);
#ifndef TESTING_TOKEN_TRIE_WRITER_H_
#define TESTING_TOKEN_TRIE_WRITER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/public/trie_interface.h"
#include "i18n/input/engine/lib/flat_vector.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace tolva_testing {

struct TokenTrie {
  std::unique_ptr<i18n_input::engine::hmm::TrieInterface> trie;
  std::unique_ptr<i18n_input::engine::hmm::FlatVector<64>> token_ids;
  std::unique_ptr<i18n_input::engine::hmm::FlatVector<32>> token_node_ids;
};

// Keys as stored (the caller reverses them where the dictionary expects
// that) with their token ids; indices must differ. Aborts when the trie
// cannot be built.
TokenTrie BuildTokenTrie(const std::vector<std::pair<std::string, uint64_t>>& tokens);

// What `model.Persist` writes; aborts when it fails.
template <typename T>
std::string PersistedBytes(const T& model) {
  i18n_input::engine::MemoryChunk out;
  i18n_input::engine::MemoryChunkStoragePersister persister(&out);
  if (!model.Persist(&persister)) abort();
  return ChunkBytes(out);
}

}  // namespace tolva_testing

#endif  // TESTING_TOKEN_TRIE_WRITER_H_
