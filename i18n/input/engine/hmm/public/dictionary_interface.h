// DictionaryInterface: the common face of the engine's key/value
// dictionaries. An entry is a (key, value) pair of byte strings with an
// optional one-per-pair key-value payload, a per-value payload and a 16-bit
// value fingerprint. Keys are looked up segment by segment (Iterator) or
// breadth-first over an input lattice (BFSIterator); single entries are
// read back by 64-bit entry id.
//
//   scoped_destroyable_ptr<DictionaryInterface::Iterator> it(
//       dict->GetKeyIterator(DictionaryInterface::kExactMatch));
//   for (it->Push("ab"); !it->Done(); it->Next()) it->GetValue(&value);
//
// Entry id layout, shared by every dictionary: bits 0-31 a node id of the
// key or value trie, bits 32-40 the position among the values (or keys) of
// that node, bit 47 set for a key-side id. An id is only valid for the
// dictionary that made it. Iterators and editors are owned by the caller,
// released with Destroy() and must not outlive the dictionary.
#ifndef I18N_INPUT_ENGINE_HMM_PUBLIC_DICTIONARY_INTERFACE_H_
#define I18N_INPUT_ENGINE_HMM_PUBLIC_DICTIONARY_INTERFACE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice.h"
#include "i18n/input/engine/hmm/public/data_model_interface.h"
#include "i18n/input/engine/hmm/public/token_dictionary_interface.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"
#include "i18n/input/engine/lib/data_version_header.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"

namespace keyboard::decoder {
class LexiconInterface;
}  // namespace keyboard::decoder

namespace i18n_input::engine::lib::lattice {
class LatticeBestPathFromStartRecorder;
}  // namespace i18n_input::engine::lib::lattice

namespace i18n_input::engine::hmm {

class DictionaryInterface : public DataModelInterface {
 public:
  enum LookupType : int32_t { kExactMatch = 0, kPrefixMatch = 1, kWildcardMatch = 2 };

  struct BFSIteratorOptions {
    DictionaryIteratorOptions iterator_options;
    int32_t min_prefix_input_units = 0;
    LookupType lookup_type = kExactMatch;
    bool restrict_root_starts = false;
    int32_t wildcard_char = -1;
    int32_t lowest_label = 0;
    int32_t highest_label = 255;
    // Added to the path weight of an entry whose key is only a prefix.
    float non_exact_match_penalty = 0;
    // Borrowed; when set, the best score up to a path's start is added.
    const lib::lattice::LatticeBestPathFromStartRecorder* best_path_recorder = nullptr;
    // (key-value payload, value payload) -> added to an entry's weight to
    // form its ranking score.
    std::function<float(const MemoryChunk&, const MemoryChunk&)> ranking_score_function;
    BFSPathArbiterInterface* path_arbiter = nullptr;
    // 0 or less: no limit.
    int32_t max_multi_edge_entries = 0;
  };

  class Iterator {
   public:
    virtual bool Push(absl::string_view segment) = 0;
    virtual bool Pop() = 0;
    virtual size_t GetNumQuerySegments() const = 0;
    virtual bool GetKey(std::string* key) const = 0;
    virtual bool GetValue(std::string* value) const = 0;
    virtual bool GetKeyValuePayload(MemoryChunk* payload) const = 0;
    virtual bool GetValuePayload(MemoryChunk* payload) const = 0;
    virtual bool GetEntryId(uint64_t* entry_id) const = 0;
    virtual bool GetValueFingerprint(uint16_t* fingerprint) const = 0;
    virtual bool Done() const = 0;
    virtual void Next() = 0;
    virtual void Reset() = 0;
    virtual void Destroy() { delete this; }
    virtual ~Iterator() = default;
  };

  class BFSIterator {
   public:
    virtual void Add(const BFSIteratorInput& edge) = 0;
    virtual void PrepareEntries(int vertex) = 0;
    virtual void ResetFrom(int vertex) = 0;
    virtual bool GetStatusId(uint32_t* status_id) const = 0;
    virtual bool GetReversedLatticeEdgePath(uint32_t status_id,
                                            std::vector<lib::lattice::EdgeStub>* path) const = 0;
    virtual bool GetPathRange(uint32_t status_id, lib::lattice::Range* range) const = 0;
    virtual bool GetPathWeight(uint32_t status_id, float* weight) const = 0;
    virtual bool GetKey(std::string* key) const = 0;
    virtual bool GetValue(std::string* value) const = 0;
    virtual bool GetKeyValuePayload(MemoryChunk* payload) const = 0;
    virtual bool GetValuePayload(MemoryChunk* payload) const = 0;
    virtual bool GetEntryId(uint64_t* entry_id) const = 0;
    virtual bool GetValueFingerprint(uint16_t* fingerprint) const = 0;
    virtual float GetRankingScore() const { return 0; }
    // Whether the current key spans the whole path.
    virtual bool IsKeyExactMatch() const = 0;
    virtual void Next() = 0;
    virtual bool Done() const = 0;
    virtual void SetPruner(BFSPrunerInterface* pruner) = 0;
    virtual void Destroy() { delete this; }
    virtual ~BFSIterator() = default;
  };

  class Editor {
   public:
    virtual bool Add(absl::string_view key, absl::string_view value,
                     const MemoryChunk& key_value_payload, const MemoryChunk& value_payload) = 0;
    virtual bool Update(absl::string_view key, absl::string_view value,
                        const MemoryChunk& key_value_payload,
                        const MemoryChunk& value_payload) = 0;
    virtual bool UpdateKeyValuePayload(absl::string_view key, absl::string_view value,
                                       const MemoryChunk& key_value_payload) = 0;
    virtual bool Remove(absl::string_view key, absl::string_view value) = 0;
    virtual void Destroy() { delete this; }
    virtual ~Editor() = default;
  };

  // False when the persister is null, the dictionary is not loaded or a
  // write fails.
  virtual bool Persist(StoragePersisterInterface* persister) const = 0;
  // Exactly the bytes Persist writes; 0 while not loaded.
  virtual size_t GetSerializedSizeInBytes() const = 0;
  // The image size for a version; dictionaries without versions log and
  // answer 0.
  virtual size_t GetSerializedSizeInBytes(const DataVersionHeader& header) const;
  virtual size_t Size() const = 0;
  virtual int32_t GetSupportedTokenCategory() const = 0;
  virtual bool ValuesAreFullWords() const { return true; }
  virtual Iterator* GetKeyIterator(LookupType type) const = 0;
  virtual Iterator* GetValueIterator(LookupType type) const = 0;
  virtual BFSIterator* GetBFSKeyIterator(const BFSIteratorOptions& options) const = 0;
  virtual BFSIterator* GetBFSValueIterator(const BFSIteratorOptions& options) const {
    return nullptr;
  }
  virtual bool GetKey(uint64_t entry_id, std::string* key) const = 0;
  virtual bool GetValue(uint64_t entry_id, std::string* value) const = 0;
  // The chunk is resized to the payload; a null chunk only tests the id.
  virtual bool GetKeyValuePayload(uint64_t entry_id, MemoryChunk* payload) const = 0;
  virtual bool GetValuePayload(uint64_t entry_id, MemoryChunk* payload) const = 0;
  virtual bool GetValueFingerprint(uint64_t entry_id, uint16_t* fingerprint) const = 0;
  // Null for read-only dictionaries.
  virtual Editor* Edit() const = 0;
  virtual bool GetPropertyPayload(MemoryChunk* payload) const { return false; }
  virtual keyboard::decoder::LexiconInterface* GetTraversableLexiconInterface(
      const std::string* config) const {
    return nullptr;
  }
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_PUBLIC_DICTIONARY_INTERFACE_H_
