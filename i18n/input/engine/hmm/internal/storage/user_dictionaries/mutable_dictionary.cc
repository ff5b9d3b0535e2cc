/*
 * Stores each key-value pair twice, once from the key's side and once from the value's, so a pair
 * can be reached from either end. A side is a trie, a range table and a phrase table: the trie
 * value gives a range, the range gives phrases, and a phrase opens with the partner's node id in
 * the other trie. The editor carries a change through both sides and writes changed ranges back
 * into the trie values. Since a trie edit can move nodes, callbacks rewrite the ids held by the
 * opposite side. Payload reads resolve an entry id to a phrase or to a value-trie value.
 */
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/mutable_dictionary.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "absl/status/status.h"
#include "base/context/callback.h"
#include "i18n/input/engine/hmm/public/dictionary_utils.h"
#include "i18n/input/engine/lib/storage_utils.h"

namespace i18n_input::engine::hmm {

using mutable_dictionary_utils::kFindOnly;
using mutable_dictionary_utils::ReadRange;
using mutable_dictionary_utils::ReadU32;
using mutable_dictionary_utils::WriteRange;
using Range = RangeTable::Range;
using mutable_dictionary_utils::kNodeIdSize;

namespace {


// The first phrase of the range whose leading word is `node_id`.
bool LookupNodeIdInPhraseTable(const RangeTable& range_table,
                               const PhraseTableInterface& phrase_table, const Range& range,
                               uint32_t node_id, size_t* position, size_t* phrase_id) {
  // Callers that need only the position or only the phrase id pass null for the other output.
  return mutable_dictionary_utils::FindPhraseInRange(
      range_table, phrase_table, range,
      [node_id](const void* data, size_t length) {
        // A phrase too short to hold the leading word counts as no match, so word is compared only
        // after it has been filled.
        uint32_t word;
        return ReadU32(data, length, 0, &word) && word == node_id;
      },
      position, phrase_id);
}

}  // namespace

// Crosses from the value side to the key side. If the value-key phrase holds key node 7 and
// value_node_id is 12, it loads the trie value of key node 7 into scratch, takes the range from it
// and looks there for the phrase that starts with 12.
bool MutableDictionary::GetCorrespondingPhrase(const void* value_key_phrase, size_t value_key_length,
                            uint32_t value_node_id, const TrieInterface& key_trie,
                            const RangeTable& range_table,
                            const PhraseTableInterface& phrase_table, MemoryChunk* scratch,
                            const void** data, size_t* length) {
  uint32_t key_node_id;
  Range range;
  size_t phrase_id;
  // The order matters: a step uses what the one before it produced, and the first failure ends the
  // chain. The outputs are meaningful only when the result is true.
  return ReadU32(value_key_phrase, value_key_length, 0, &key_node_id) &&
         mutable_dictionary_utils::GetTrieValue(key_trie, key_node_id, scratch) &&
         ReadRange(*scratch, &range) &&
         LookupNodeIdInPhraseTable(range_table, phrase_table, range, value_node_id, nullptr,
                                   &phrase_id) &&
         phrase_table.GetPhrase(phrase_id, data, length);
}

namespace {

// One side's storage; a phrase names the partner node in its first word.
class TwoTrieStorage : public mutable_dictionary_utils::SideStorage {
 public:
  using SideStorage::SideStorage;

  // Changes the caller's copy of the range. The new range still has to be written into the trie
  // value, or the trie goes on pointing at the old one.
  bool AddPhrase(const MemoryChunk& phrase, Range* range) {
    return mutable_dictionary_utils::AddPhraseToRange(phrase, range_table_, phrase_table_, range);
  }

  // Removal works on the position in the range table, not on the phrase id, because only the link
  // goes. As with adding, the caller stores the changed range.
  bool RemovePhrase(uint32_t node_id, Range* range) {
    size_t position;
    return LookupNodeIdInPhraseTable(*range_table_, *phrase_table_, *range, node_id, &position,
                                     nullptr) &&
           range_table_->Remove(position, range);
  }

  // Finds the phrase in the range that names node_id and hands it on for rewriting. Callers pass
  // null for the part they do not change; the editor passes null for both on the value side, where
  // the call only confirms that the pair is linked.
  bool LookupAndUpdatePhrase(const Range& range, uint32_t node_id, const uint32_t* new_node_id,
                             const MemoryChunk* payload) {
    size_t phrase_id;
    return LookupNodeIdInPhraseTable(*range_table_, *phrase_table_, range, node_id, nullptr,
                                     &phrase_id) &&
           UpdatePhrase(phrase_id, kNodeIdSize, new_node_id, payload);
  }
};

// Run by a trie editor for each node it moves: the other side's phrases
// that name the node are rewritten to its new id.
class TwoTrieNodeIdUpdator {
 public:
  TwoTrieNodeIdUpdator(const TrieInterface* trie, const TrieInterface* other_trie,
                       const RangeTable* range_table, const PhraseTableInterface* phrase_table,
                       TwoTrieStorage* other_storage)
      : trie_(trie),
        other_trie_(other_trie),
        range_table_(range_table),
        phrase_table_(phrase_table),
        other_storage_(other_storage) {}

  // Reads the trie value under the new id, so the trie must have moved the node already. If key
  // node 5 becomes 9 and its range lists value nodes 3 and 8, the phrases that say 5 in the ranges
  // of 3 and 8 are rewritten to say 9. The moved node's own phrases stay as they are, since they
  // name partners and not the node itself.
  void Update(unsigned old_node_id, unsigned new_node_id) {
    MemoryChunk value;
    Range range;
    if (!mutable_dictionary_utils::GetTrieValue(*trie_, new_node_id, &value) ||
        !ReadRange(value, &range)) {
      return;
    }
    // The buffer that held this node's trie value is reused below for the partner's. That works
    // because the range has been read out of it before the loop starts.
    for (int32_t i = 0; i < range.length; ++i) {
      const void* data;
      size_t length;
      uint32_t other_node;
      Range other_range;
      if (!mutable_dictionary_utils::GetPhraseByRangeTablePosition(
              *range_table_, *phrase_table_, range.start + i, nullptr, &data, &length) ||
          !ReadU32(data, length, 0, &other_node) ||
          !mutable_dictionary_utils::GetTrieValue(*other_trie_, other_node, &value) ||
          !ReadRange(value, &other_range) ||
          !other_storage_->LookupAndUpdatePhrase(other_range, old_node_id, &new_node_id,
                                                 nullptr)) {
        return;
      }
    }
  }

 private:
  // trie_, range_table_ and phrase_table_ belong to the side whose node moves; other_trie_ and
  // other_storage_ belong to the side whose phrases name that node. Swapping them would rewrite
  // the wrong phrases.
  const TrieInterface* trie_;
  const TrieInterface* other_trie_;
  const RangeTable* range_table_;
  const PhraseTableInterface* phrase_table_;
  TwoTrieStorage* other_storage_;
};

}  // namespace

// Applies changes to both sides of one dictionary. Its work buffers are members shared by the
// calls, so two edits must not overlap on one editor.
class MutableDictionary::EditorImpl : public MutableDictionaryEditorOf<MutableDictionary> {
 public:
  // The updators are wired crosswise: the one that follows moves in the key trie writes to
  // value_storage_, and the one for the value trie writes to key_storage_.
  EditorImpl(MutableDictionary* dictionary, TrieInterface::Editor* key_editor,
             TrieInterface::Editor* value_editor, TrieInterface::Iterator* key_iterator,
             TrieInterface::Iterator* value_iterator)
      : MutableDictionaryEditorOf(dictionary),
        key_storage_(dictionary->key_value_range_table_.get(),
                     dictionary->key_value_phrase_table_.get(), key_editor, key_iterator,
                     dictionary->meta_.has_key_fingerprint()),
        value_storage_(dictionary->value_key_range_table_.get(),
                       dictionary->value_key_phrase_table_.get(), value_editor, value_iterator,
                       dictionary->meta_.has_value_fingerprint()),
        key_node_id_updator_(dictionary->key_trie_.get(), dictionary->value_trie_.get(),
                             dictionary->key_value_range_table_.get(),
                             dictionary->key_value_phrase_table_.get(), &value_storage_),
        value_node_id_updator_(dictionary->value_trie_.get(), dictionary->key_trie_.get(),
                               dictionary->value_key_range_table_.get(),
                               dictionary->value_key_phrase_table_.get(), &key_storage_) {
    // The callbacks are set before any edit can run, since an insertion or removal may move nodes
    // other than the one being edited. They are permanent because one edit can report several
    // moves, and a callback that runs once would be used up by the first.
    key_storage_.SetNodeIdNotifyCallback(
        NewPermanentCallback(&key_node_id_updator_, &TwoTrieNodeIdUpdator::Update));
    value_storage_.SetNodeIdNotifyCallback(
        NewPermanentCallback(&value_node_id_updator_, &TwoTrieNodeIdUpdator::Update));
    const auto& meta = dictionary->meta_;
    // A key-value phrase has room for the value's node id and the pair's payload. With no payload
    // it shrinks to the node id alone, the same size as a value-key phrase.
    key_value_phrase_buffer_.Resize(kNodeIdSize + PayloadSize(meta.bytes_per_key_value_payload()));
    value_key_phrase_buffer_.Resize(kNodeIdSize);
    // Four bytes of range reference, plus two for the 16-bit fingerprint when one is kept. The
    // value side adds its payload after that: with a fingerprint and an 8-byte payload its buffer
    // has 6 + 8 = 14 bytes.
    key_trie_value_buffer_.Resize(meta.has_key_fingerprint() ? 6 : 4);
    value_trie_value_buffer_.Resize(dictionary->ValueBytesBeforePayload() +
                                    PayloadSize(meta.bytes_per_value_payload()));
  }

  // Changes the payloads of a pair that exists. With kFindOnly a missing key, value or link gives
  // false and nothing is inserted.
  bool Update(absl::string_view key, absl::string_view value, const MemoryChunk& key_value_payload,
              const MemoryChunk& value_payload) override {
    return dictionary_->IsValidEntry(&key, &value, &key_value_payload, &value_payload) &&
           AddOrUpdate(key, value, key_value_payload, value_payload, kFindOnly);
  }

  bool Remove(absl::string_view key, absl::string_view value) override {
    uint32_t key_node;
    uint32_t value_node;
    Range key_range;
    Range value_range;
    // Both phrases are unlinked before either trie is edited. key_node and value_node are only
    // good until then, because a trie edit can give nodes new ids.
    if (!key_storage_.FindOrInsertToTrie(key, kFindOnly, &key_node, &key_trie_value_buffer_) ||
        !value_storage_.FindOrInsertToTrie(value, kFindOnly, &value_node,
                                           &value_trie_value_buffer_) ||
        !ReadRange(key_trie_value_buffer_, &key_range) ||
        !ReadRange(value_trie_value_buffer_, &value_range) ||
        !key_storage_.RemovePhrase(value_node, &key_range) ||
        !value_storage_.RemovePhrase(key_node, &value_range)) {
      return false;
    }
    if (!key_storage_.UpdateTrieValueOrRemove(key, key_range, &key_trie_value_buffer_)) {
      return false;
    }
    // By now the pair is unlinked on both sides, so the size goes down even if this last write
    // fails; the failure is still returned.
    const bool result =
        value_storage_.UpdateTrieValueOrRemove(value, value_range, &value_trie_value_buffer_);
    dictionary_->meta_.set_size(dictionary_->meta_.size() - 1);
    return result;
  }

 private:
  // Zero and negative sizes mean no payload: 8 gives 8, while -1 gives 0. Cast directly, -1 would
  // become a huge unsigned size.
  static size_t PayloadSize(int32_t bytes) { return bytes > 0 ? static_cast<size_t>(bytes) : 0; }

  // Finds both nodes, inserting them if the type allows. A pair already linked on both sides gets
  // its payloads overwritten; otherwise kFindOrInsert links it on both sides.
  bool AddOrUpdate(absl::string_view key, absl::string_view value,
                   const MemoryChunk& key_value_payload, const MemoryChunk& value_payload,
                   mutable_dictionary_utils::InsertionType type) override {
    uint32_t key_node;
    uint32_t value_node;
    // Inserting the value edits only the value trie, so key_node stays valid, though moved value
    // nodes can cause words in key-side phrases to be rewritten.
    if (!key_storage_.FindOrInsertToTrie(key, type, &key_node, &key_trie_value_buffer_) ||
        !value_storage_.FindOrInsertToTrie(value, type, &value_node, &value_trie_value_buffer_)) {
      return false;
    }
    Range key_range;
    Range value_range;
    if (!ReadRange(key_trie_value_buffer_, &key_range) ||
        !ReadRange(value_trie_value_buffer_, &value_range)) {
      return false;
    }
    // The pair's payload lives in the key-value phrase alone, so the value side has nothing to
    // write and is only checked for the link.
    if (key_storage_.LookupAndUpdatePhrase(key_range, value_node, nullptr, &key_value_payload) &&
        value_storage_.LookupAndUpdatePhrase(value_range, key_node, nullptr, nullptr)) {
      // The value's payload sits in the value trie and not in a phrase, so every key linked to
      // this value shares it. Updating it through one key changes what the others read.
      return mutable_dictionary_utils::WriteBytes(value_payload,
                                                  dictionary_->ValueBytesBeforePayload(),
                                                  &value_trie_value_buffer_) &&
             value_storage_.trie_editor()->Update(value, value_trie_value_buffer_);
    }
    if (type != mutable_dictionary_utils::kFindOrInsert) return false;
    // Both limits are tested before anything is written, and one constant caps values per key as
    // well as keys per value. The cast also turns a negative length into a very large number,
    // which fails the test. After that, each side builds its phrase, links it, puts the new range
    // in its buffer and only then updates its trie.
    if (static_cast<uint32_t>(key_range.length) < dictionary_utils::kMaxValuesPerKey &&
        static_cast<uint32_t>(value_range.length) < dictionary_utils::kMaxValuesPerKey &&
        mutable_dictionary_utils::WriteU32(value_node, 0, &key_value_phrase_buffer_) &&
        mutable_dictionary_utils::WriteBytes(key_value_payload, kNodeIdSize,
                                             &key_value_phrase_buffer_) &&
        key_storage_.AddPhrase(key_value_phrase_buffer_, &key_range) &&
        WriteRange(key_range, &key_trie_value_buffer_) &&
        key_storage_.trie_editor()->Update(key, key_trie_value_buffer_) &&
        mutable_dictionary_utils::WriteU32(key_node, 0, &value_key_phrase_buffer_) &&
        value_storage_.AddPhrase(value_key_phrase_buffer_, &value_range) &&
        WriteRange(value_range, &value_trie_value_buffer_) &&
        mutable_dictionary_utils::WriteBytes(value_payload, dictionary_->ValueBytesBeforePayload(),
                                             &value_trie_value_buffer_) &&
        value_storage_.trie_editor()->Update(value, value_trie_value_buffer_)) {
      // Only a new link raises the size; overwriting payloads above returns without touching it.
      dictionary_->meta_.set_size(dictionary_->meta_.size() + 1);
      return true;
    }
    // No node stays without partners.
    if (key_range.length == 0) key_storage_.trie_editor()->Remove(key);
    // A length of zero means the node has no link at this point, as with a value inserted just
    // above whose linking failed. A value with other keys has a longer range and stays.
    if (value_range.length == 0) value_storage_.trie_editor()->Remove(value);
    return false;
  }

  TwoTrieStorage key_storage_;
  TwoTrieStorage value_storage_;
  TwoTrieNodeIdUpdator key_node_id_updator_;
  TwoTrieNodeIdUpdator value_node_id_updator_;
  MemoryChunk key_value_phrase_buffer_;
  MemoryChunk value_key_phrase_buffer_;
  MemoryChunk key_trie_value_buffer_;
  MemoryChunk value_trie_value_buffer_;
};

namespace {

// Key-value phrases: the value's node id, then the pair's payload;
// value-key phrases: the key's node id.
constexpr MutableDictionaryBase::PhraseLayout kTwoTriePhraseLayout = {kNodeIdSize, 0, true};

}  // namespace

// Gives out the addresses of the smart pointers, not the objects they hold. The constructors can
// therefore pass the result to the base, which is initialized before these members exist; the base
// must not look through the addresses until then.
std::vector<MutableDictionaryBase::Side> MutableDictionary::SidesOf(MutableDictionary* d) {
  return {{&d->key_trie_, &d->key_value_range_table_, &d->key_value_phrase_table_, "key ",
           "key-value "},
          {&d->value_trie_, &d->value_key_range_table_, &d->value_key_phrase_table_, "value ",
           "value-key "}};
}

MutableDictionary::MutableDictionary()
    : MutableDictionaryBase("MutableDictionary", kTwoTriePhraseLayout, SidesOf(this)) {}

MutableDictionary::MutableDictionary(const proto::MutableDictionaryMetaData& meta,
                                     TrieInterface* key_trie, TrieInterface* value_trie,
                                     RangeTable* key_value_range_table,
                                     RangeTable* value_key_range_table,
                                     PhraseTableInterface* key_value_phrase_table,
                                     PhraseTableInterface* value_key_phrase_table)
    : MutableDictionaryBase("MutableDictionary", kTwoTriePhraseLayout, SidesOf(this), meta),
      key_trie_(key_trie),
      value_trie_(value_trie),
      key_value_range_table_(key_value_range_table),
      value_key_range_table_(value_key_range_table),
      key_value_phrase_table_(key_value_phrase_table),
      value_key_phrase_table_(value_key_phrase_table) {}

MutableDictionary::~MutableDictionary() = default;

// The pair's payload is kept on the key side. A key-side entry id leads straight to it, while a
// value-side id first yields a value-key phrase and from that the matching key-value phrase.
bool MutableDictionary::GetKeyValuePayload(uint64_t entry_id, MemoryChunk* payload) const {
  if (!loaded_) return false;
  const void* data;
  size_t length;
  if (dictionary_utils::IsKeySideEntryId(entry_id)) {
    if (!mutable_dictionary_utils::GetPhraseByEntryId(*key_trie_, *key_value_range_table_,
                                                      *key_value_phrase_table_, entry_id, &data,
                                                      &length)) {
      return false;
    }
  } else {
    const void* value_key;
    size_t value_key_length;
    MemoryChunk scratch;
    if (!mutable_dictionary_utils::GetPhraseByEntryId(*value_trie_, *value_key_range_table_,
                                                      *value_key_phrase_table_, entry_id,
                                                      &value_key, &value_key_length) ||
        !GetCorrespondingPhrase(value_key, value_key_length, dictionary_utils::EntryIdNode(entry_id),
                                *key_trie_, *key_value_range_table_, *key_value_phrase_table_,
                                &scratch, &data, &length)) {
      return false;
    }
  }
  // A phrase with only the node id passes and gives an empty payload. A null payload pointer turns
  // the call into a test that the entry exists.
  if (length < kNodeIdSize) return false;
  return payload == nullptr ||
         mutable_dictionary_utils::ResizeAndCopy(data, length, kNodeIdSize, payload);
}

// The offset of the payload within a value-trie value. The editor writes there and GetValuePayload
// reads there, so both must take it from here.
size_t MutableDictionary::ValueBytesBeforePayload() const {
  return meta_.has_value_fingerprint() ? 6 : 4;
}

// loaded_ is tested first, because the tries may not be there before loading.
bool MutableDictionary::GetValueTrieValue(uint64_t entry_id, MemoryChunk* value) const {
  uint32_t node;
  return loaded_ && GetValueNodeId(entry_id, &node) &&
         mutable_dictionary_utils::GetTrieValue(*value_trie_, node, value);
}

bool MutableDictionary::GetValuePayload(uint64_t entry_id, MemoryChunk* payload) const {
  MemoryChunk value;
  if (!GetValueTrieValue(entry_id, &value)) return false;
  // A value shorter than its fixed part is refused; one of exactly that length gives an empty
  // payload.
  if (value.GetSize() < ValueBytesBeforePayload()) return false;
  return payload == nullptr ||
         mutable_dictionary_utils::ResizeAndCopy(value.GetConstBasePointer(), value.GetSize(),
                                                 ValueBytesBeforePayload(), payload);
}

// The caller owns the returned editor. Although the method is const, that editor changes this
// dictionary and not a copy.
DictionaryInterface::Editor* MutableDictionary::Edit() const {
  if (!loaded_) return nullptr;
  // The scoped pointers destroy whatever was made if one of the four is missing. They are released
  // only when the editor takes them over.
  scoped_destroyable_ptr<TrieInterface::Editor> key_editor(key_trie_->Edit());
  scoped_destroyable_ptr<TrieInterface::Editor> value_editor(value_trie_->Edit());
  scoped_destroyable_ptr<TrieInterface::Iterator> key_iterator(
      key_trie_->GetKeyIterator(TrieInterface::kExactMatch));
  scoped_destroyable_ptr<TrieInterface::Iterator> value_iterator(
      value_trie_->GetKeyIterator(TrieInterface::kExactMatch));
  if (key_editor == nullptr || value_editor == nullptr || key_iterator == nullptr ||
      value_iterator == nullptr) {
    return nullptr;
  }
  // Editing changes the dictionary in place; the editor is its only writer.
  return new EditorImpl(const_cast<MutableDictionary*>(this), key_editor.release(),
                        value_editor.release(), key_iterator.release(), value_iterator.release());
}

TOLVA_REGISTER_CLASS(DataModelInterfaceRegisterer, MutableDictionary, "MutableDictionary");
TOLVA_REGISTER_ALIAS(DataModelInterfaceRegisterer, "MutableDictionary", "MutableDictionary");

}  // namespace i18n_input::engine::hmm
