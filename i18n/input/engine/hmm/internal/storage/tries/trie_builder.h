// Trie builders: a loaded trie made on the device from key/value entries.
// The double-array, marisa and variable-value-length tries can be built;
// darts-clone tries only arrive prebuilt.
//
//   std::unique_ptr<TrieBuilderInterface> builder(
//       TrieBuilderFactory::CreateBuilderByTrieName("MarisaTrie"));
//   std::vector<TrieBuilderInterface::Entry> entries = ...;  // one value each
//   std::unique_ptr<TrieInterface> trie(builder->Build(TrieBuilderInterface::Options(),
//                                                      &entries));
//   // entries[i].node_id is now the node id of entries[i].key
//
// Builders hold no state; failures are logged and answered with null.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_BUILDER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_BUILDER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"
#include "i18n/input/engine/lib/memory_chunk.h"

namespace i18n_input::engine::hmm {

class TrieBuilderInterface {
 public:
  struct Options {
    Options();
    // The bytes keys may use: 1 to 255 unless set.
    std::vector<uint8_t> alphabet;
    // The wildcard byte of a double-array trie.
    uint32_t wildcard_char = 0;
    // 0: node ids in key order; 1: in weight order; else the marisa
    // library's default order.
    int32_t key_order = 0;
    // The inner trie class of a variable-value-length trie.
    std::string trie_type_name;
    // The value length of a variable-value-length trie; -1 is unset.
    int32_t value_length = -1;
  };

  struct Entry {
    // The caller owns the bytes.
    absl::string_view key;
    // Exactly one.
    std::vector<MemoryChunk> values;
    float weight = 0;
    // Written by the builder: the key's node id in the built trie.
    uint32_t node_id = 0;
  };

  virtual ~TrieBuilderInterface() = default;
  // A new trie owned by the caller, or null.
  virtual TrieInterface* Build(const Options& options, std::vector<Entry>* entries) = 0;
};

// Keys with 4-byte values (a signed 32-bit number each), in key order only.
// Unlike the others it returns the trie even when some keys failed.
class DATrieBuilder : public TrieBuilderInterface {
 public:
  TrieInterface* Build(const Options& options, std::vector<Entry>* entries) override;
};

// Keys with values of one common length; the only engine code that builds
// with the marisa library.
class MarisaTrieBuilder : public TrieBuilderInterface {
 public:
  TrieInterface* Build(const Options& options, std::vector<Entry>* entries) override;
};

// Values of `value_length` bytes in a phrase table under an inner trie of
// class `trie_type_name`.
class VariableValueLengthTrieBuilder : public TrieBuilderInterface {
 public:
  TrieInterface* Build(const Options& options, std::vector<Entry>* entries) override;
};

class TrieBuilderFactory {
 public:
  // A new builder owned by the caller, or null (logged for "DartsCloneTrie").
  static TrieBuilderInterface* CreateBuilderByTrieName(absl::string_view name);
};

// A loaded trie of class `trie_name` without keys (editable tries start
// so), or null.
TrieInterface* BuildEmptyTrie(absl::string_view trie_name,
                              const TrieBuilderInterface::Options& options);

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_BUILDER_H_
