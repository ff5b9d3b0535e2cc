/*
 * Turns a class name into a new trie through one chain of comparisons in NewTrie, which is silent
 * about unknown names. CreateByTypeName adds the error log, and IsValidTypeName answers by
 * creating a trie and dropping it, so a class added to the chain becomes valid in both.
 */
#include "i18n/input/engine/hmm/internal/storage/tries/trie_factory.h"

#include <memory>

#include "absl/log/log.h"
#include "i18n/input/engine/hmm/internal/storage/tries/da_trie.h"
#include "i18n/input/engine/hmm/internal/storage/tries/darts_clone_trie.h"
#include "i18n/input/engine/hmm/internal/storage/tries/marisa_trie.h"
#include "i18n/input/engine/hmm/internal/storage/tries/variable_value_length_trie.h"

namespace i18n_input::engine::hmm {

namespace {

// The darts-clone name comes from its class; the other names are spelled out and have to equal
// what GetClassName returns.
TrieInterface* NewTrie(const std::string& name) {
  if (name == "DATrie") return new DATrie();
  if (name == DartsCloneTrie::kDartsCloneTrieClassName) return new DartsCloneTrie();
  if (name == "MarisaTrie") return new MarisaTrie();
  if (name == "VariableValueLengthTrie") return new VariableValueLengthTrie();
  return nullptr;
}

}  // namespace

TrieInterface* TrieFactory::CreateByTypeName(const std::string& name) {
  TrieInterface* trie = NewTrie(name);
  if (trie == nullptr) LOG(ERROR) << "Invalid trie type name: " << name;
  return trie;
}

bool TrieFactory::IsValidTypeName(const std::string& name) {
  // Empty tries are cheap to make, and the names stay in one list.
  return std::unique_ptr<TrieInterface>(CreateByTypeName(name)) != nullptr;
}

}  // namespace i18n_input::engine::hmm
