/*
 * Turns a plain description of keys and tokens into an in-memory forward token dictionary.
 * ForwardTokenSpecOf fills the simple case of one key per token; BuildForwardTokenDictionary first
 * builds the trie from the keys, then looks each token's source up in it to fill the parallel
 * tables. The trie has to come first because node ids exist only once it is built.
 */
#include "testing/input_method_dictionaries/forward_token_dictionary_writer.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/base/internal/endian.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "i18n/input/engine/hmm/storage.h"

namespace tolva_testing {

using i18n_input::engine::MemoryChunk;
using i18n_input::engine::hmm::FlatVector;
using i18n_input::engine::hmm::ForwardTokenDictionary;
using i18n_input::engine::hmm::MarisaTrieBuilder;
using i18n_input::engine::hmm::TrieBuilderInterface;
using i18n_input::engine::hmm::TrieInterface;
namespace token_utils = i18n_input::engine::hmm::token_utils;

ForwardTokenSpec ForwardTokenSpecOf(int category, int language,
                                    const std::vector<std::pair<std::string, uint64_t>>& tokens) {
  ForwardTokenSpec spec;
  spec.meta.set_category(category);
  spec.meta.set_language(language);
  // Token i gets the range [i, i + 1), packed as i | (i + 1) << 16; for i = 1 that is 0x00020001.
  // Both ends must fit in 16 bits.
  for (uint32_t i = 0; i < tokens.size(); ++i) {
    spec.keys.emplace_back(tokens[i].first, PositionRange(i, i + 1));
    spec.tokens.push_back({tokens[i].second, tokens[i].first});
  }
  return spec;
}

std::unique_ptr<ForwardTokenDictionary> BuildForwardTokenDictionary(const ForwardTokenSpec& spec) {
  std::vector<TrieBuilderInterface::Entry> entries;
  entries.reserve(spec.keys.size());
  for (const auto& [key, range] : spec.keys) {
    MemoryChunk value;
    // Without values the chunk stays empty, but the entry still gets it, so each key has exactly
    // one value either way.
    if (spec.values) {
      if (!value.Resize(4)) abort();
      absl::little_endian::Store32(value.GetBasePointer(), range);
    }
    TrieBuilderInterface::Entry entry;
    entry.key = key;
    entry.values.push_back(std::move(value));
    entries.push_back(std::move(entry));
  }
  std::unique_ptr<TrieInterface> trie(
      MarisaTrieBuilder().Build(TrieBuilderInterface::Options(), &entries));
  if (trie == nullptr) abort();
  std::vector<uint64_t> ids;
  std::vector<uint32_t> scores, lengths, codes, nodes;
  for (const ForwardToken& token : spec.tokens) {
    // The 0 is what goes into the node table for a source that is not a key.
    unsigned node = 0;
    trie->GetNodeId(token.source, &node);
    ids.push_back(token.id);
    scores.push_back(token.score);
    // A negative length selects the source's size in bytes, so "abc" stores 3; 0 or more is stored
    // as given.
    lengths.push_back(token.length < 0 ? static_cast<uint32_t>(token.source.size())
                                       : static_cast<uint32_t>(token.length));
    // The codes come from the ids in token order and are not sorted here, so the caller's order
    // has to make them ascend.
    codes.push_back(token_utils::GetIndex(token.id));
    nodes.push_back(node);
  }
  MemoryChunk prefix;
  if (!spec.prefix_scores.empty()) {
    if (!prefix.Resize(spec.prefix_scores.size())) abort();
    std::memcpy(prefix.GetBasePointer(), spec.prefix_scores.data(), spec.prefix_scores.size());
  }
  // Each table holds one entry per token at the same position. Four of them share the type
  // FlatVector<32>, so a swapped pair would still compile.
  return std::make_unique<ForwardTokenDictionary>(
      spec.meta, trie.release(), new FlatVector<64>(ids), new FlatVector<32>(scores),
      new FlatVector<32>(lengths), new FlatVector<32>(codes), new FlatVector<32>(nodes),
      std::move(prefix), spec.encoding);
}

}  // namespace tolva_testing
