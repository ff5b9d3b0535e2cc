// TrieFactory: a new, empty trie of a class named in a model container
// ("DATrie", "DartsCloneTrie", "MarisaTrie", "VariableValueLengthTrie"),
// which the caller fills with Load. Names are compared byte for byte.
//
//   std::unique_ptr<TrieInterface> trie(TrieFactory::CreateByTypeName(name));
//   if (trie == nullptr || trie->Load(chunk) == 0) ...;
//
// It is the factory the container's named-model helpers take for tries:
//   storage_utils::CreateModelWithNameHeaderAligned<TrieInterface, TrieFactory>(chunk, 8, &at);
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_FACTORY_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_FACTORY_H_

#include <string>

#include "i18n/input/engine/hmm/public/trie_interface.h"

namespace i18n_input::engine::hmm {

class TrieFactory {
 public:
  // A new trie owned by the caller, or null after logging the name.
  static TrieInterface* CreateByTypeName(const std::string& name);
  // Whether the name is a trie class; logs the name when it is not.
  static bool IsValidTypeName(const std::string& name);
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_FACTORY_H_
