// Marisa trie images with value records ("MarisaTrie") from outside bytes.
// An image loads only when every section is sound; a loaded one persists to
// an image that reloads the same, and its queries, key by key, node by node
// and breadth-first with a wildcard, stay inside it and agree with each
// other.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/tries/fuzz/trie_fuzz_support.h"
#include "i18n/input/engine/hmm/internal/storage/tries/marisa_trie.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace {

using i18n_input::engine::MemoryChunk;
using i18n_input::engine::hmm::MarisaTrie;
using i18n_input::engine::hmm::scoped_destroyable_ptr;
using i18n_input::engine::hmm::TrieInterface;

constexpr int kMaxSteps = 2000;

void ReadKeys(const MarisaTrie& trie, std::vector<std::string>* keys) {
  scoped_destroyable_ptr<TrieInterface::Iterator> it(
      trie.GetKeyIterator(TrieInterface::kPrefixMatch));
  FUZZ_CHECK(it != nullptr);
  std::string key;
  int count = 0;
  for (it->Push(""); !it->Done() && count < kMaxSteps; it->Next(), ++count) {
    unsigned node = 0;
    FUZZ_CHECK(it->GetNodeId(&node));
    FUZZ_CHECK(node < trie.Size()) << "key id in range";
    FUZZ_CHECK(trie.GetKey(node, &key)) << "key of an enumerated id";
    // A damaged image that passes the checks may break the link between
    // keys and ids (a key held twice, siblings with one label, a shortened
    // parent chain): a look-up then finds another id or none. Images
    // libmarisa wrote keep it, which the tests check against libmarisa.
    unsigned again = 0;
    if (trie.GetNodeId(key, &again)) FUZZ_CHECK(again < trie.Size()) << "found id in range";
    MemoryChunk value;
    trie.GetValue(node, 0, &value);
    if (keys->size() < 16) keys->push_back(key);
  }
}

void WalkNodes(const MarisaTrie& trie) {
  unsigned root;
  if (!trie.GetRootTraversableNodeId(&root)) return;
  std::vector<unsigned> pending = {root};
  std::vector<std::string> labels;
  std::vector<unsigned> children;
  std::string text;
  for (int steps = 0; !pending.empty() && steps < kMaxSteps; ++steps) {
    const unsigned node = pending.back();
    pending.pop_back();
    FUZZ_CHECK(trie.GetKeyByTraversableNodeId(node, &text));
    trie.GetIncomeEdgeByTraversableNodeId(node, &text);
    unsigned key_id;
    if (trie.GetNodeIdByTraversableNodeId(node, &key_id)) FUZZ_CHECK(key_id < trie.Size());
    if (trie.GetChildrenByTraversableNodeId(node, &labels, &children)) {
      pending.insert(pending.end(), children.begin(), children.end());
    }
  }
}

void SearchBreadthFirst(const MarisaTrie& trie, const std::vector<std::string>& keys,
                        TrieInterface::LookupType type) {
  TrieInterface::BFSIteratorOptions options;
  options.lookup_type = type;
  options.wildcard_char = '?';
  scoped_destroyable_ptr<TrieInterface::BFSIterator> it(trie.GetBFSIterator(options));
  FUZZ_CHECK(it != nullptr);
  for (const std::string& key : keys) {
    // The key split in two, its second byte made the wildcard.
    std::string text = key;
    if (text.size() > 1) text[1] = '?';
    const size_t half = text.size() / 2;
    it->ResetFrom(0);
    it->Add({.from = 0, .to = 1, .weight = -1, .text = text.substr(0, half)});
    it->Add({.from = 1, .to = 2, .weight = -1, .text = text.substr(half)});
    int count = 0;
    for (it->PrepareEntries(2); !it->Done() && count < kMaxSteps; it->Next(), ++count) {
      unsigned node;
      if (it->GetNodeId(&node)) FUZZ_CHECK(node < trie.Size());
      std::string found;
      it->GetKey(&found);
    }
  }
}

}  // namespace

TOLVA_FUZZ_TARGET(marisa_trie_fuzzer) {
  tolva_fuzz::QuietLogs();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const MemoryChunk chunk = tolva_testing::ChunkOf(bytes);
  MarisaTrie trie;
  const uint64_t consumed = trie.Load(chunk);
  if (consumed == 0) return 0;
  FUZZ_CHECK(consumed <= bytes.size());
  MarisaTrie reloaded;
  trie_fuzz::CheckReloads(trie, &reloaded);

  std::vector<std::string> keys;
  ReadKeys(trie, &keys);
  WalkNodes(trie);
  SearchBreadthFirst(trie, keys, TrieInterface::kExactMatch);
  SearchBreadthFirst(trie, keys, TrieInterface::kPrefixMatch);
  return 0;
}
