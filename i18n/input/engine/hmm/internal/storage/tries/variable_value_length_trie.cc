/*
 * Stores values in two layers: an inner trie maps each key to a 4-byte phrase id, and a phrase
 * table maps that id to the value's bytes. Key lookups, node ids and searches go straight to the
 * inner trie, while value reads pass through GetValueByInternalTrieValue. The iterators wrap the
 * inner ones in the same way, and the editor changes both layers. In storage the inner trie comes
 * first and the table second, and Load and Persist must keep that order. Until Load succeeds, or
 * when built without parts, the trie answers as empty.
 */
#include "i18n/input/engine/hmm/internal/storage/tries/variable_value_length_trie.h"

#include <cstring>
#include <utility>

#include "absl/base/internal/endian.h"
#include "i18n/input/engine/hmm/internal/storage/tries/trie_factory.h"
#include "i18n/input/engine/lib/buffer_utils.h"
#include "i18n/input/engine/lib/storage_utils.h"

namespace i18n_input::engine::hmm {

namespace {

// Inner tries of this class nest by recursion; an image may not make the
// load run out of stack.
constexpr int kMaxNesting = 8;
// Counted per thread, so loads running at once on other threads do not use up each other's depth.
// Eight loads may be open inside one another; a ninth returns 0.
thread_local int load_depth = 0;

// The size is checked before four bytes are read, so an inner value of another length counts as no
// phrase id. The id is little-endian on every platform.
bool PhraseIdOf(const MemoryChunk& inner_value, uint32_t* id) {
  if (inner_value.GetSize() != 4) return false;
  *id = absl::little_endian::Load32(inner_value.GetConstBasePointer());
  return true;
}

// The stored size of one part: 4 bytes and the name, padded to 8, then the model, padded to 8. For
// the name "DATrie" and a model of 20 bytes this is 10 + 6 + 20 + 4 = 40.
uint64_t NamedSize(const std::string& name, uint64_t model_size) {
  const uint64_t header = 4 + name.size();
  return header + buffer_utils::Padding(header, 8) + model_size +
         buffer_utils::Padding(model_size, 8);
}

}  // namespace

// Takes ownership of both parts. Neither may be null: the trie counts as loaded from here on, and
// the other methods then use both without checking.
VariableValueLengthTrie::VariableValueLengthTrie(TrieInterface* inner,
                                                 PhraseTableInterface* phrase_table)
    : loaded_(true), inner_(inner), phrase_table_(phrase_table) {}

VariableValueLengthTrie::~VariableValueLengthTrie() = default;

uint64_t VariableValueLengthTrie::Load(const MemoryChunk& chunk) {
  if (load_depth >= kMaxNesting) return 0;
  // Creating the inner trie can lead back into this method when its name is this class again. The
  // depth is lowered right after that call and before any return, so a failed load does not leave
  // the count too high.
  ++load_depth;
  size_t offset = 0;
  std::unique_ptr<TrieInterface> inner(
      storage_utils::CreateModelWithNameHeaderAligned<TrieInterface, TrieFactory>(chunk, 8,
                                                                                  &offset));
  --load_depth;
  if (inner == nullptr) return 0;
  // `offset` was moved past the inner trie by the first call, so the table is read from where that
  // part ended.
  std::unique_ptr<PhraseTableInterface> table(
      storage_utils::CreateModelWithNameHeaderAligned<PhraseTableInterface, PhraseTableFactory>(
          chunk, 8, &offset));
  if (table == nullptr) return 0;
  // The members change once both parts have loaded, so a failed load leaves the earlier content in
  // use. Success frees the old parts. The result is the number of bytes taken up by both parts,
  // which is never mistaken for the 0 of a failure.
  inner_ = std::move(inner);
  phrase_table_ = std::move(table);
  loaded_ = true;
  return offset;
}

bool VariableValueLengthTrie::Persist(StoragePersisterInterface* persister) const {
  if (persister == nullptr || !loaded_) return false;
  // Same order as Load reads. The table is not written if the inner trie fails.
  return storage_utils::PersistModelWithNameHeader8BytesAligned(*inner_, persister) &&
         storage_utils::PersistModelWithNameHeader8BytesAligned(*phrase_table_, persister);
}

uint64_t VariableValueLengthTrie::GetSerializedSizeInBytes() const {
  if (!loaded_) return 0;
  return NamedSize(inner_->GetClassName(), inner_->GetSerializedSizeInBytes()) +
         NamedSize(phrase_table_->GetClassName(), phrase_table_->GetSerializedSizeInBytes());
}

uint64_t VariableValueLengthTrie::Size() const { return loaded_ ? inner_->Size() : 0; }

bool VariableValueLengthTrie::GetKey(unsigned node_id, std::string* key) const {
  // `loaded_` is tested first because `inner_` is null before a load; the lookups below rely on
  // the same order.
  return loaded_ && inner_->GetKey(node_id, key);
}

bool VariableValueLengthTrie::GetNodeId(absl::string_view key, unsigned* node_id) const {
  return loaded_ && inner_->GetNodeId(key, node_id);
}

bool VariableValueLengthTrie::IsValidKey(absl::string_view text) const {
  return loaded_ && inner_->IsValidKey(text);
}

bool VariableValueLengthTrie::IsValidWildCardKey(absl::string_view text) const {
  return loaded_ && inner_->IsValidWildCardKey(text);
}

// Does not test `loaded_`: GetValue does so before calling, and iterators are handed out by loaded
// tries alone.
bool VariableValueLengthTrie::GetValueByInternalTrieValue(const MemoryChunk& inner_value,
                                                          MemoryChunk* value) const {
  uint32_t id;
  if (!PhraseIdOf(inner_value, &id)) return false;
  const void* data;
  size_t length;
  if (!phrase_table_->GetPhrase(id, &data, &length)) return false;
  // With a null `value` the call just tells whether the phrase exists.
  if (value == nullptr) return true;
  // A chunk that already has the right size is kept and overwritten, so reading many values of one
  // length needs no resizing.
  if (value->GetSize() != length && !value->Resize(length)) return false;
  // Leaves before the pointer test, since an empty chunk may have no bytes to point to and would
  // look like a failure.
  if (length == 0) return true;
  uint8_t* out = value->GetBasePointer();
  if (out == nullptr) return false;
  std::memcpy(out, data, length);
  return true;
}

bool VariableValueLengthTrie::GetValue(unsigned node_id, unsigned long value_index,
                                       MemoryChunk* value) const {
  if (!loaded_) return false;
  MemoryChunk inner_value;
  return inner_->GetValue(node_id, value_index, &inner_value) &&
         GetValueByInternalTrieValue(inner_value, value);
}

// Walks the keys of the inner trie and translates just the value. It owns the inner iterator but
// borrows the trie, which has to outlive it.
class VariableValueLengthTrie::KeyIterator : public TrieInterface::Iterator {
 public:
  KeyIterator(const VariableValueLengthTrie* trie, TrieInterface::Iterator* inner)
      : trie_(trie), inner_(inner) {}

  bool Push(absl::string_view segment) override { return inner_->Push(segment); }
  bool Pop() override { return inner_->Pop(); }
  uint64_t GetNumQuerySegments() const override { return inner_->GetNumQuerySegments(); }
  bool GetKey(std::string* key) const override { return inner_->GetKey(key); }
  bool GetValue(MemoryChunk* value) const override {
    return inner_->GetValue(&scratch_) && trie_->GetValueByInternalTrieValue(scratch_, value);
  }
  bool GetValueIndex(unsigned long* value_index) const override {
    return inner_->GetValueIndex(value_index);
  }
  bool GetNodeId(unsigned* node_id) const override { return inner_->GetNodeId(node_id); }
  bool Done() const override { return inner_->Done(); }
  void Next() override { inner_->Next(); }
  void Reset() override { inner_->Reset(); }

 private:
  const VariableValueLengthTrie* trie_;
  scoped_destroyable_ptr<TrieInterface::Iterator> inner_;
  // Receives the phrase id in GetValue; mutable because that method is const. It is reused from
  // call to call, so two threads must not read values from one iterator at the same time.
  mutable MemoryChunk scratch_;
};

// The breadth-first counterpart of KeyIterator, with the same ownership. Status ids, paths,
// weights and pruning belong to the inner search and pass through unchanged, so a pruner sees the
// inner trie's statuses.
class VariableValueLengthTrie::BFSKeyIterator : public TrieInterface::BFSIterator {
 public:
  BFSKeyIterator(const VariableValueLengthTrie* trie, TrieInterface::BFSIterator* inner)
      : trie_(trie), inner_(inner) {}

  void Add(const BFSIteratorInput& input) override { inner_->Add(input); }
  void SetSeparator(int vertex) override { inner_->SetSeparator(vertex); }
  void ResetFrom(int vertex) override { inner_->ResetFrom(vertex); }
  void PrepareEntries(int vertex) override { inner_->PrepareEntries(vertex); }
  void Next() override { inner_->Next(); }
  bool Done() const override { return inner_->Done(); }
  bool GetReversedLatticeEdgePath(unsigned status_id,
                                  std::vector<lib::lattice::EdgeStub>* path) const override {
    return inner_->GetReversedLatticeEdgePath(status_id, path);
  }
  bool GetPathRange(unsigned status_id, lib::lattice::Range* range) const override {
    return inner_->GetPathRange(status_id, range);
  }
  bool GetPathWeight(unsigned status_id, float* weight) const override {
    return inner_->GetPathWeight(status_id, weight);
  }
  bool GetStatusId(unsigned* status_id) const override { return inner_->GetStatusId(status_id); }
  bool GetNodeId(unsigned* node_id) const override { return inner_->GetNodeId(node_id); }
  bool GetValue(MemoryChunk* value) const override {
    return inner_->GetValue(&scratch_) && trie_->GetValueByInternalTrieValue(scratch_, value);
  }
  bool GetValueIndex(unsigned long* value_index) const override {
    return inner_->GetValueIndex(value_index);
  }
  bool GetKey(std::string* key) const override { return inner_->GetKey(key); }
  bool IsKeyExactMatch() const override { return inner_->IsKeyExactMatch(); }
  void SetPruner(BFSPrunerInterface* pruner) override { inner_->SetPruner(pruner); }
  uint8_t GetBitwiseProperty(unsigned status_id) const override {
    return inner_->GetBitwiseProperty(status_id);
  }
  uint8_t GetInputEdgeCount(unsigned status_id) const override {
    return inner_->GetInputEdgeCount(status_id);
  }

 private:
  const VariableValueLengthTrie* trie_;
  scoped_destroyable_ptr<TrieInterface::BFSIterator> inner_;
  mutable MemoryChunk scratch_;
};

// Holds two views of the same inner trie: an exact-match iterator to find the phrase id a key has
// now, and an editor to change keys. The phrase table is changed through the const trie pointer,
// which is possible because constness does not extend to what the trie's pointers own.
class VariableValueLengthTrie::EditorImpl : public TrieInterface::Editor {
 public:
  EditorImpl(const VariableValueLengthTrie* trie, TrieInterface::Editor* inner_editor,
             TrieInterface::Iterator* inner_iterator)
      : trie_(trie), editor_(inner_editor), iterator_(inner_iterator) {}

  // An existing key with a value of its length is overwritten in place;
  // otherwise the value becomes a new phrase (an old one stays in the table).
  bool Add(absl::string_view key, const MemoryChunk& value, unsigned* node_id,
           Callback2<unsigned, unsigned>* on_node_moved) override {
    // An 8-byte value replaced by another of 8 bytes keeps its phrase id and the table does not
    // grow. Replaced by one of 6 bytes, it gets a new phrase and the key is pointed at the new id
    // below.
    if (Update(key, value)) return true;
    size_t id;
    const uint8_t* bytes = value.GetConstBasePointer();
    // An empty value may come without a pointer; this gives AddPhrase a real address to go with
    // the size 0.
    static constexpr uint8_t kNothing = 0;
    if (!trie_->phrase_table_->AddPhrase(bytes == nullptr ? &kNothing : bytes, value.GetSize(),
                                         &id)) {
      return false;
    }
    // The inner value holds 32 bits: a larger id would name another phrase.
    if (id > UINT32_MAX) return false;
    // Four little-endian bytes, the form PhraseIdOf accepts when the value is read back.
    if (!scratch_.Resize(4) || scratch_.GetBasePointer() == nullptr) return false;
    absl::little_endian::Store32(scratch_.GetBasePointer(), static_cast<uint32_t>(id));
    return editor_->Add(key, scratch_, node_id, on_node_moved);
  }

  bool Update(absl::string_view key, const MemoryChunk& value) override {
    // The iterator is kept between calls, so segments of the previous key have to go first;
    // otherwise the new key would be appended to them.
    iterator_->Reset();
    // Being done right after the push means that the key is not in the trie. Add then goes on to
    // insert it, while a direct caller gets false.
    if (!iterator_->Push(key) || iterator_->Done()) return false;
    if (!iterator_->GetValue(&scratch_)) return false;
    uint32_t id;
    if (!PhraseIdOf(scratch_, &id)) return false;
    void* data;
    size_t length;
    if (!trie_->phrase_table_->GetMutablePhrase(id, &data, &length)) return false;
    // The phrase is overwritten where it lies, so its length cannot change. False here sends Add
    // on to make a new phrase.
    if (value.GetSize() != length) return false;
    if (length != 0) std::memcpy(data, value.GetConstBasePointer(), length);
    return true;
  }

  // Takes the key out of the inner trie; its phrase stays in the table.
  bool Remove(absl::string_view key) override { return editor_->Remove(key); }

 private:
  const VariableValueLengthTrie* trie_;
  scoped_destroyable_ptr<TrieInterface::Editor> editor_;
  scoped_destroyable_ptr<TrieInterface::Iterator> iterator_;
  MemoryChunk scratch_;
};

// The caller owns the result. A lookup type the inner trie answers with null gives null here too,
// so a wrapper always has an inner iterator to forward to.
TrieInterface::Iterator* VariableValueLengthTrie::GetKeyIterator(LookupType type) const {
  if (!loaded_) return nullptr;
  TrieInterface::Iterator* inner = inner_->GetKeyIterator(type);
  if (inner == nullptr) return nullptr;
  return new KeyIterator(this, inner);
}

TrieInterface::BFSIterator* VariableValueLengthTrie::GetBFSIterator(
    const BFSIteratorOptions& options) const {
  if (!loaded_) return nullptr;
  TrieInterface::BFSIterator* inner = inner_->GetBFSIterator(options);
  if (inner == nullptr) return nullptr;
  return new BFSKeyIterator(this, inner);
}

// Null when the inner trie offers no editor or no exact-match iterator. Both are held by owning
// pointers until the test is passed, so if one is missing the other is still destroyed; release
// then hands them to the new editor.
TrieInterface::Editor* VariableValueLengthTrie::Edit() const {
  if (!loaded_) return nullptr;
  scoped_destroyable_ptr<TrieInterface::Editor> editor(inner_->Edit());
  scoped_destroyable_ptr<TrieInterface::Iterator> iterator(inner_->GetKeyIterator(kExactMatch));
  if (editor == nullptr || iterator == nullptr) return nullptr;
  return new EditorImpl(this, editor.release(), iterator.release());
}

}  // namespace i18n_input::engine::hmm
