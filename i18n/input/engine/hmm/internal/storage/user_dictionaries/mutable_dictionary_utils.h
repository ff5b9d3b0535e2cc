// What the two-trie and the single-trie mutable dictionaries share: the
// range reference at the start of every trie value ((start << 9) | length,
// little-endian), phrase look-ups through a node's range, the meta data
// section in both header forms, the named sections of the image, an
// editor's storage of one side, and the iterators' position and trie walks.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_MUTABLE_DICTIONARY_UTILS_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_MUTABLE_DICTIONARY_UTILS_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "base/context/callback.h"
#include "i18n/input/engine/hmm/internal/storage/tries/phrase_table.h"
#include "i18n/input/engine/hmm/internal/storage/tries/range_table.h"
#include "i18n/input/engine/hmm/public/dictionary_interface.h"
#include "i18n/input/engine/hmm/public/mutable_dictionary_interface.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"
#include "i18n/input/engine/lib/buffer_utils.h"
#include "i18n/input/engine/lib/data_version_header.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "i18n/input/schemas/engine_hmm_dictionary.pb.h"

namespace i18n_input::engine::hmm {

// The meta data of images whose major version is below 3: six u32 words.
struct MutableDictionaryLegacyMetaData {
  static constexpr size_t kSize = 24;
  uint32_t reserved = 0;
  uint32_t bytes_per_key_value_payload = 0;
  uint32_t bytes_per_value_payload = 0;
  uint32_t has_key_fingerprint = 0;
  uint32_t has_value_fingerprint = 0;
  uint32_t size = 0;

  // 24, or 0 (logged) when a word is missing.
  uint64_t Load(const MemoryChunk& chunk, const DataVersionHeader& header);
  uint64_t GetSerializedSizeInBytes(const DataVersionHeader&) const { return kSize; }
};

void ConvertLegacyMetaData(const MutableDictionaryLegacyMetaData& legacy,
                           proto::MutableDictionaryMetaData* meta);

namespace mutable_dictionary_utils {

enum InsertionType { kFindOrInsert = 1, kFindOnly = 2 };

inline constexpr size_t kRangeReferenceSize = 4;
inline constexpr size_t kNodeIdSize = 4;
inline size_t Pad8(size_t n) { return n + buffer_utils::Padding(n, 8); }
inline constexpr size_t kFingerprintOffset = 4;

// False when the value holds no reference.
bool ReadRange(const MemoryChunk& trie_value, RangeTable::Range* range);
// False when the range does not fit a reference or the value is too short.
bool WriteRange(const RangeTable::Range& range, MemoryChunk* trie_value);
bool WriteU32(uint32_t word, size_t offset, MemoryChunk* chunk);
bool WriteU16(uint16_t word, size_t offset, MemoryChunk* chunk);

// The node of `text` and its trie value through an exact-match iterator;
// with kFindOrInsert a missing text is added with an empty range (and its
// fingerprint when asked), `on_node_moved` told of the nodes the trie moves.
bool FindOrInsertToTrie(TrieInterface::Iterator* iterator, TrieInterface::Editor* editor,
                        Callback2<unsigned, unsigned>* on_node_moved, absl::string_view text,
                        InsertionType type, bool with_fingerprint, uint32_t* node_id,
                        MemoryChunk* trie_value);
bool ReadU32(const void* data, size_t length, size_t offset, uint32_t* word);
bool WriteBytes(const MemoryChunk& bytes, size_t offset, MemoryChunk* chunk);
// The range length of the node's value; 0 without a reference.
int32_t GetCorrespondingSizeByNodeId(const TrieInterface& trie, uint32_t node_id);
bool GetTrieValue(const TrieInterface& trie, uint32_t node_id, MemoryChunk* value);

// Out gets the bytes after the first `skip` (resized only when its size
// differs); false when fewer than `skip` bytes are given.
bool ResizeAndCopy(const void* data, size_t length, size_t skip, MemoryChunk* out);

bool GetPhraseByRangeTablePosition(const RangeTable& range_table,
                                   const PhraseTableInterface& phrase_table, int position,
                                   size_t* phrase_id, const void** data, size_t* length);
// The first phrase of the range (in range order) that `matches`; a phrase
// that cannot be read ends the search with false.
bool FindPhraseInRange(const RangeTable& range_table, const PhraseTableInterface& phrase_table,
                       const RangeTable::Range& range,
                       const std::function<bool(const void*, size_t)>& matches,
                       size_t* position, size_t* phrase_id);
// The phrase at the entry id's position in its node's range; false when
// the position is not below the range length.
bool GetPhraseByEntryId(const TrieInterface& trie, const RangeTable& range_table,
                        const PhraseTableInterface& phrase_table, uint64_t entry_id,
                        const void** data, size_t* length);
// The new phrase's id; false when the table refuses it or the id does not
// fit a range element.
bool AddPhraseToTable(const MemoryChunk& phrase, PhraseTableInterface* phrase_table,
                      int* phrase_id);
// Links the id at the end of `range` (a new range when it is empty); the
// range may move.
bool LinkPhraseToRange(int phrase_id, RangeTable* range_table, RangeTable::Range* range);
// Both of the above.
bool AddPhraseToRange(const MemoryChunk& phrase, RangeTable* range_table,
                      PhraseTableInterface* phrase_table, RangeTable::Range* range);

// Section 1 of the image: the legacy words below major 3, else a string of
// the serialized message. `class_name` starts the error messages.
absl::Status LoadMetaData(const MemoryChunk& chunk, const DataVersionHeader& header,
                          const std::string& class_name, size_t* offset,
                          proto::MutableDictionaryMetaData* meta);
bool PersistMetaData(const proto::MutableDictionaryMetaData& meta,
                     StoragePersisterInterface* persister);
// The named or plain sections of the image at `*offset`, or null.
std::unique_ptr<TrieInterface> LoadNamedTrie(const MemoryChunk& chunk, size_t* offset);
std::unique_ptr<PhraseTableInterface> LoadNamedPhraseTable(const MemoryChunk& chunk,
                                                           size_t* offset);
std::unique_ptr<RangeTable> LoadRangeTable(const MemoryChunk& chunk, size_t* offset);
size_t MetaDataSize(const proto::MutableDictionaryMetaData& meta,
                    const DataVersionHeader& header);
// A name header and the model's image, each padded to 8.
template <typename T>
size_t NamedSectionSize(const T& model) {
  return Pad8(4 + model.GetClassName().size()) + Pad8(model.GetSerializedSizeInBytes());
}
// Major 3, minor 1: the header of a load without one.
DataVersionHeader LatestHeader();

// One side's tables, trie editor and exact-match iterator inside an editor.
// The trie editor tells the callback of each node it moves.
class SideStorage {
 public:
  // Takes the trie editor and iterator. New nodes get the fingerprint of
  // their string when `with_fingerprint`.
  SideStorage(RangeTable* range_table, PhraseTableInterface* phrase_table,
              TrieInterface::Editor* trie_editor, TrieInterface::Iterator* trie_iterator,
              bool with_fingerprint)
      : range_table_(range_table),
        phrase_table_(phrase_table),
        trie_editor_(trie_editor),
        trie_iterator_(trie_iterator),
        with_fingerprint_(with_fingerprint) {}

  TrieInterface::Editor* trie_editor() const { return trie_editor_.get(); }

  bool FindOrInsertToTrie(absl::string_view text, InsertionType type, uint32_t* node_id,
                          MemoryChunk* trie_value) {
    return mutable_dictionary_utils::FindOrInsertToTrie(trie_iterator_.get(), trie_editor_.get(),
                                                        callback_.get(), text, type,
                                                        with_fingerprint_, node_id, trie_value);
  }
  // Writes the node's new range into its trie value, or removes the node
  // when the range is empty: no node stays without pairs.
  bool UpdateTrieValueOrRemove(absl::string_view text, const RangeTable::Range& range,
                               MemoryChunk* trie_value);
  void SetNodeIdNotifyCallback(Callback2<unsigned, unsigned>* callback) {
    callback_.reset(callback);
  }

 protected:
  // Writes the payload (when given) after the phrase's `header_size` bytes
  // and the node id (when given) into its first word; false for a phrase
  // shorter than the header or a payload longer than the room after it.
  bool UpdatePhrase(size_t phrase_id, size_t header_size, const uint32_t* node_id,
                    const MemoryChunk* payload);

  RangeTable* range_table_;
  PhraseTableInterface* phrase_table_;

 private:
  scoped_destroyable_ptr<TrieInterface::Editor> trie_editor_;
  scoped_destroyable_ptr<TrieInterface::Iterator> trie_iterator_;
  bool with_fingerprint_;
  // Dropped before the trie editor that calls it.
  std::unique_ptr<Callback2<unsigned, unsigned>> callback_;
};

// Where an iterator of either dictionary stands: the range of pairs of the
// trie node it is at (read from the node's value), the current pair in that
// range and the pair's phrase. `side` is 1 for a key iterator, 0 for a
// value iterator.
class PairPosition : public MutableDictionaryInterface::IteratorBase {
 public:
  explicit PairPosition(int side) : side_(side) {}

  uint64_t GetCorrespondingIndex() const override { return corresponding_index_; }
  uint64_t GetCorrespondingSize() const override { return range_length_; }

 protected:
  void ClearPosition();
  // The entry id of the current pair of the node the trie iterator is at:
  // the side at bit 47, the place in the range above bit 32, the node below.
  template <typename TrieIt>
  bool EntryIdAt(const TrieIt& trie_iterator, uint64_t* id) const {
    unsigned node;
    if (!trie_iterator.GetNodeId(&node)) return false;
    *id = EntryIdOf(node);
    return true;
  }

  int side_;
  uint64_t range_start_ = 0;
  uint64_t range_length_ = 0;
  uint64_t corresponding_index_ = 0;
  const void* phrase_ = nullptr;
  size_t phrase_length_ = 0;
  MemoryChunk node_value_;

 private:
  uint64_t EntryIdOf(unsigned node) const;
};

// The depth-first iterators' operations that go to the trie search, over a
// walker that has `trie_iterator_`, `ClearPosition()`, `Position()` (onto the
// first pair from the trie iterator's node on), `NextPair()` and `EntryId()`.
template <typename Walker>
class DFSIteratorOf : public DictionaryInterface::Iterator, public Walker {
 public:
  using Walker::Walker;

  bool Push(absl::string_view segment) override {
    if (!this->trie_iterator_->Push(segment)) return false;
    this->Position();
    return true;
  }
  bool Pop() override {
    this->ClearPosition();
    return this->trie_iterator_->Pop();
  }
  size_t GetNumQuerySegments() const override {
    return static_cast<size_t>(this->trie_iterator_->GetNumQuerySegments());
  }
  bool Done() const override { return this->trie_iterator_->Done(); }
  void Next() override { this->NextPair(); }
  void Reset() override {
    this->ClearPosition();
    this->trie_iterator_->Reset();
  }
  bool GetEntryId(uint64_t* id) const override { return this->EntryId(id); }
};

// The breadth-first key iterators' operations that go to the trie search,
// over a walker that has `trie_iterator_`, `ClearPosition()`, `Position()`
// (onto the first pair from the trie iterator's entry on), `NextPair()` and
// `EntryId()`.
// An edge into, or a reset of, the prepared vertex clears the current pair.
template <typename Walker>
class BFSKeyIteratorOf : public DictionaryInterface::BFSIterator, public Walker {
 public:
  using Walker::Walker;

  void PrepareEntries(int vertex) override {
    this->ClearPosition();
    prepared_vertex_ = vertex;
    this->trie_iterator_->PrepareEntries(vertex);
    this->Position();
  }
  void Next() override { this->NextPair(); }

  void Add(const BFSIteratorInput& input) override {
    if (input.to <= prepared_vertex_) this->ClearPosition();
    this->trie_iterator_->Add(input);
  }
  void ResetFrom(int vertex) override {
    if (prepared_vertex_ >= vertex) this->ClearPosition();
    this->trie_iterator_->ResetFrom(vertex);
  }
  bool GetStatusId(uint32_t* status_id) const override {
    return this->trie_iterator_->GetStatusId(status_id);
  }
  bool GetReversedLatticeEdgePath(uint32_t status_id,
                                  std::vector<lib::lattice::EdgeStub>* path) const override {
    return this->trie_iterator_->GetReversedLatticeEdgePath(status_id, path);
  }
  bool GetPathRange(uint32_t status_id, lib::lattice::Range* range) const override {
    return this->trie_iterator_->GetPathRange(status_id, range);
  }
  bool GetPathWeight(uint32_t status_id, float* weight) const override {
    return this->trie_iterator_->GetPathWeight(status_id, weight);
  }
  bool GetEntryId(uint64_t* id) const override { return this->EntryId(id); }
  bool IsKeyExactMatch() const override { return this->trie_iterator_->IsKeyExactMatch(); }
  bool Done() const override { return this->trie_iterator_->Done(); }
  void SetPruner(BFSPrunerInterface* pruner) override { this->trie_iterator_->SetPruner(pruner); }

 protected:
  int prepared_vertex_ = 0;
};

// A key iterator, depth- or breadth-first, over an iterator whose walker
// reads the current pair from its key: `KeySideValue()`,
// `KeySideKeyValuePayload()`, `KeySideValuePayload()` and
// `KeySideFingerprint()`. The key is the trie iterator's.
template <typename Base>
class KeySideOf : public Base {
 public:
  using Base::Base;

  bool GetKey(std::string* key) const override { return this->trie_iterator_->GetKey(key); }
  bool GetValue(std::string* value) const override { return this->KeySideValue(value); }
  bool GetKeyValuePayload(MemoryChunk* payload) const override {
    return this->KeySideKeyValuePayload(payload);
  }
  bool GetValuePayload(MemoryChunk* payload) const override {
    return this->KeySideValuePayload(payload);
  }
  bool GetValueFingerprint(uint16_t* fingerprint) const override {
    return this->KeySideFingerprint(fingerprint);
  }
};

}  // namespace mutable_dictionary_utils
}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_MUTABLE_DICTIONARY_UTILS_H_
