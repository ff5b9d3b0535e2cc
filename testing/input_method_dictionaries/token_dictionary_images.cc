/*
 * Builds each kind of token dictionary in memory and turns it into bytes through one shared step,
 * which persists the model behind its name header or aborts. The trie form gets its parts from
 * BuildTokenTrie, the direct form fills two parallel vectors from its ranges, and the forward form
 * comes from BuildForwardTokenDictionary. Callers receive plain strings and never see the
 * dictionary objects.
 */
#include "testing/input_method_dictionaries/token_dictionary_images.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/storage.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "i18n/input/engine/lib/storage_utils.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/input_method_dictionaries/token_trie_writer.h"

namespace tolva_testing {
namespace {

namespace hmm = ::i18n_input::engine::hmm;

template <typename T>
std::string WithNameHeader(const T& model) {
  i18n_input::engine::MemoryChunk out;
  i18n_input::engine::MemoryChunkStoragePersister persister(&out);
  if (!i18n_input::engine::storage_utils::PersistModelWithNameHeader8BytesAligned(model,
                                                                                  &persister)) {
    abort();
  }
  return ChunkBytes(out);
}

}  // namespace

std::string TrieTokenDictionaryImage(int category, int language,
                                     const std::vector<std::pair<std::string, uint64_t>>& tokens) {
  TokenTrie parts = BuildTokenTrie(tokens);
  // release() empties the three pointers in parts, so its destructor frees none of the tables the
  // dictionary now points to.
  hmm::TokenDictionary dict(category, /*case_sensitive=*/true, language, parts.trie.release(),
                            parts.token_ids.release(), parts.token_node_ids.release());
  return WithNameHeader(dict);
}

std::string DirectTokenDictionaryImage(int category, int language,
                                       const std::vector<std::pair<uint32_t, uint32_t>>& ranges,
                                       bool token_string_reversed) {
  hmm::DirectTokenDictionary::MetaData meta;
  meta.category = category;
  meta.language = language;
  meta.case_sensitive = 1;
  meta.token_string_reversed = token_string_reversed ? 1 : 0;
  std::vector<uint32_t> starts;
  std::vector<uint32_t> lengths;
  // Entry i of both vectors describes one range: {0x61, 26} gives start 0x61 and length 26, the
  // code points 0x61 to 0x7a. Ranges keep the caller's order; nothing here sorts or merges them.
  for (const auto& [start, length] : ranges) {
    starts.push_back(start);
    lengths.push_back(length);
  }
  hmm::DirectTokenDictionary dict(meta, new hmm::FlatVector<32>(starts),
                                  new hmm::FlatVector<32>(lengths));
  return WithNameHeader(dict);
}

std::string ForwardTokenDictionaryImage(const ForwardTokenSpec& spec) {
  return WithNameHeader(*BuildForwardTokenDictionary(spec));
}

}  // namespace tolva_testing
