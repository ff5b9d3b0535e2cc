/*
 * Builds a trie whose values are the full token ids, then two parallel tables sorted by token
 * index, where the same position holds an index and its key's trie node. The trie has to come
 * first because the node ids are read back from the entries after the build.
 */
#include "testing/input_method_dictionaries/token_trie_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "absl/base/internal/endian.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "i18n/input/engine/hmm/storage.h"

namespace tolva_testing {

using i18n_input::engine::MemoryChunk;
using i18n_input::engine::hmm::FlatVector;
using i18n_input::engine::hmm::MarisaTrieBuilder;
using i18n_input::engine::hmm::TrieBuilderInterface;
namespace token_utils = i18n_input::engine::hmm::token_utils;

TokenTrie BuildTokenTrie(const std::vector<std::pair<std::string, uint64_t>>& tokens) {
  std::vector<TrieBuilderInterface::Entry> entries;
  for (const auto& [key, id] : tokens) {
    MemoryChunk value;
    if (!value.Resize(8)) abort();
    absl::little_endian::Store64(value.GetBasePointer(), id);
    TrieBuilderInterface::Entry entry;
    entry.key = key;
    entry.values.push_back(std::move(value));
    entries.push_back(std::move(entry));
  }
  TokenTrie out;
  // The entries go in by pointer, and the loop below relies on entries[i] still belonging to
  // tokens[i] afterwards.
  out.trie.reset(MarisaTrieBuilder().Build(TrieBuilderInterface::Options(), &entries));
  if (out.trie == nullptr) abort();
  std::vector<std::pair<uint64_t, uint32_t>> by_index;
  for (size_t i = 0; i < tokens.size(); ++i) {
    by_index.emplace_back(token_utils::GetIndex(tokens[i].second), entries[i].node_id);
  }
  // Sorting pairs keeps each node beside its index; the node decides only between equal indices.
  std::sort(by_index.begin(), by_index.end());
  std::vector<uint64_t> ids;
  std::vector<uint32_t> nodes;
  for (const auto& [index, node] : by_index) {
    ids.push_back(index);
    nodes.push_back(node);
  }
  out.token_ids = std::make_unique<FlatVector<64>>(ids);
  out.token_node_ids = std::make_unique<FlatVector<32>>(nodes);
  return out;
}

}  // namespace tolva_testing
