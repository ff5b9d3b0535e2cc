// TrieInterface: the abstract trie of the input-method engine's
// dictionaries: byte-string keys, each with a node id and a value, looked up
// segment by segment with key iterators, searched breadth-first over an
// input lattice, walked node by node and, for editable tries, changed
// through an editor.
//
//   std::unique_ptr<TrieInterface::Iterator, DestroyDeleter> it(
//       trie.GetKeyIterator(TrieInterface::kPrefixMatch));
//   for (it->Push("ab"); !it->Done(); it->Next()) it->GetKey(&key);
//
// Iterators and editors are created by their trie, owned by the caller,
// released with Destroy() and must not outlive the trie.
#ifndef I18N_INPUT_ENGINE_HMM_PUBLIC_TRIE_INTERFACE_H_
#define I18N_INPUT_ENGINE_HMM_PUBLIC_TRIE_INTERFACE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "base/context/callback.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"

namespace i18n_input::engine::hmm {

// Releases an object made by a trie, dictionary or manager.
struct DestroyDeleter {
  template <typename T>
  void operator()(T* object) const {
    if (object != nullptr) object->Destroy();
  }
};
template <typename T>
using scoped_destroyable_ptr = std::unique_ptr<T, DestroyDeleter>;

// Decides which lattice paths a breadth-first search follows; borrowed.
class BFSPathArbiterInterface;

// One lattice edge handed to TrieInterface::BFSIterator::Add.
struct BFSIteratorInput {
  uint32_t from = 0;
  int32_t to = 0;
  float weight = 0;
  absl::string_view text;
  uint16_t input_units = 0;
  int32_t edge_id = 0;
  bool can_start = true;
  bool can_continue = true;
  bool extensible = true;
  uint8_t property_bits = 0;
};

class BFSPrunerInterface {
 public:
  virtual bool CanPrune(int start_vertex, int end_vertex, float weight) const = 0;
  virtual void ResetFrom(int vertex) = 0;
  virtual ~BFSPrunerInterface() = default;
};

class BFSPathArbiterInterface {
 public:
  virtual ~BFSPathArbiterInterface() = default;
  virtual bool ShouldAppendInput(unsigned tag, const BFSIteratorInput& input) const = 0;
  virtual bool ShouldTriggerPrefixMatch(int vertex, unsigned tag) const = 0;
  virtual unsigned GetNewTag(unsigned tag, const BFSIteratorInput& input) const = 0;
};

class TrieInterface {
 public:
  enum LookupType { kExactMatch = 0, kPrefixMatch = 1, kWildcardMatch = 2 };

  struct IteratorOptions {
    LookupType lookup_type = kExactMatch;
    std::string wildcard;
    std::vector<std::string> wildcard_expansions;
  };

  struct BFSIteratorOptions {
    // Empty-text edges extend statuses (and may start them at vertex 0).
    bool accept_epsilon = true;
    // An edge repeating the text of the edge that made a status extends it
    // without moving in the trie.
    bool accept_duplicate = false;
    // Prefix matches are offered only to statuses with this many units.
    int32_t min_prefix_input_units = 0;
    LookupType lookup_type = kExactMatch;
    // An edge that may continue paths starts a new one only at vertex 0.
    bool restrict_root_starts = false;
    // The byte matching any byte in wildcard searches; negative for none.
    int32_t wildcard_char = -1;
    int32_t lowest_label = 0;
    int32_t highest_label = 255;
    BFSPathArbiterInterface* path_arbiter = nullptr;
  };

  // Key lookup over a query made of pushed segments.
  class Iterator {
   public:
    virtual bool Push(absl::string_view segment) = 0;
    virtual bool Pop() = 0;
    virtual uint64_t GetNumQuerySegments() const = 0;
    virtual bool GetKey(std::string* key) const = 0;
    virtual bool GetValue(MemoryChunk* value) const = 0;
    virtual bool GetValueIndex(unsigned long* value_index) const = 0;
    virtual bool GetNodeId(unsigned* node_id) const = 0;
    virtual bool Done() const = 0;
    virtual void Next() = 0;
    virtual void Reset() = 0;
    virtual void Destroy() { delete this; }
    virtual ~Iterator() = default;
  };

  // Breadth-first search of the keys spelled along the paths of a lattice.
  class BFSIterator {
   public:
    virtual void Add(const BFSIteratorInput& input) = 0;
    virtual void SetSeparator(int vertex) = 0;
    virtual void ResetFrom(int vertex) = 0;
    virtual void PrepareEntries(int vertex) = 0;
    virtual void Next() = 0;
    virtual bool Done() const = 0;
    virtual bool GetReversedLatticeEdgePath(unsigned status_id,
                                            std::vector<lib::lattice::EdgeStub>* path) const = 0;
    virtual bool GetPathRange(unsigned status_id, lib::lattice::Range* range) const = 0;
    virtual bool GetPathWeight(unsigned status_id, float* weight) const = 0;
    virtual bool GetStatusId(unsigned* status_id) const = 0;
    virtual bool GetNodeId(unsigned* node_id) const = 0;
    virtual bool GetValue(MemoryChunk* value) const = 0;
    virtual bool GetValueIndex(unsigned long* value_index) const = 0;
    virtual bool GetKey(std::string* key) const = 0;
    virtual bool IsKeyExactMatch() const = 0;
    virtual void SetPruner(BFSPrunerInterface* pruner) = 0;
    virtual void Destroy() { delete this; }
    virtual uint8_t GetBitwiseProperty(unsigned status_id) const { return 0; }
    virtual uint8_t GetInputEdgeCount(unsigned status_id) const { return 0; }
    virtual ~BFSIterator() = default;
  };

  class Editor {
   public:
    // on_node_moved, when given, runs with (old node id, new node id) for
    // every existing key the edit moves; it must be repeatable.
    virtual bool Add(absl::string_view key, const MemoryChunk& value, unsigned* node_id,
                     Callback2<unsigned, unsigned>* on_node_moved) = 0;
    virtual bool Update(absl::string_view key, const MemoryChunk& value) = 0;
    virtual bool Remove(absl::string_view key) = 0;
    virtual void Destroy() { delete this; }
    virtual ~Editor() = default;
  };

  virtual ~TrieInterface() = default;

  virtual std::string GetClassName() const = 0;
  // Bytes consumed from the start of the chunk; 0 on failure.
  virtual uint64_t Load(const MemoryChunk& chunk) = 0;
  // Writes exactly GetSerializedSizeInBytes() bytes.
  virtual bool Persist(StoragePersisterInterface* persister) const = 0;
  virtual uint64_t GetSerializedSizeInBytes() const = 0;
  virtual uint64_t Size() const = 0;
  // Null when the trie cannot serve the lookup type or is not loaded.
  virtual Iterator* GetKeyIterator(LookupType type) const = 0;
  virtual Iterator* GetKeyIteratorWithOptions(const IteratorOptions& options) const {
    return GetKeyIterator(options.lookup_type);
  }
  virtual BFSIterator* GetBFSIterator(const BFSIteratorOptions& options) const = 0;
  virtual bool GetKey(unsigned node_id, std::string* key) const = 0;
  virtual bool GetValue(unsigned node_id, unsigned long value_index, MemoryChunk* value) const = 0;
  virtual bool GetNodeId(absl::string_view key, unsigned* node_id) const = 0;
  virtual bool IsValidKey(absl::string_view text) const = 0;
  virtual bool IsValidWildCardKey(absl::string_view text) const = 0;
  // Null for read-only tries.
  virtual Editor* Edit() const = 0;

  // Node-by-node walks; a traversable node id names any inner position.
  virtual bool GetRootTraversableNodeId(unsigned* id) const { return false; }
  virtual bool GetChildrenByTraversableNodeId(unsigned id, std::vector<std::string>* edge_labels,
                                              std::vector<unsigned>* child_ids) const {
    return false;
  }
  virtual bool GetKeyByTraversableNodeId(unsigned id, std::string* key) const { return false; }
  virtual bool GetIncomeEdgeByTraversableNodeId(unsigned id, std::string* edge) const {
    return false;
  }
  virtual bool GetNodeIdByTraversableNodeId(unsigned id, unsigned* node_id) const {
    return false;
  }
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_PUBLIC_TRIE_INTERFACE_H_
