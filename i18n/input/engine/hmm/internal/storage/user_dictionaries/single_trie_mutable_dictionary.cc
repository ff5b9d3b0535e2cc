/*
 * Adds, updates and removes pairs in place by keeping a trie, a range table and a phrase table in
 * step. An edit finds the trie nodes of both strings, reads their ranges out of the trie values
 * and looks for the pair among the phrases of the key's range. It then changes the phrase or the
 * ranges, and stores changed ranges back under their strings; until that last step the trie still
 * refers to the old ranges. When the trie moves a node, a callback rewrites the node ids held in
 * phrases, so ids taken before an insert must be looked up again.
 */
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/single_trie_mutable_dictionary.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "base/context/callback.h"
#include "i18n/input/engine/hmm/public/dictionary_utils.h"
#include "i18n/input/engine/lib/storage_utils.h"

namespace i18n_input::engine::hmm {

using mutable_dictionary_utils::kFindOnly;
using mutable_dictionary_utils::ReadRange;
using mutable_dictionary_utils::WriteRange;
using Range = RangeTable::Range;

namespace {

// The first phrase of the range that pairs exactly these two nodes.
bool LookupPairInPhraseTable(const RangeTable& range_table,
                             const PhraseTableInterface& phrase_table, const Range& range,
                             uint32_t key_node_id, uint32_t value_node_id, size_t* position,
                             size_t* phrase_id) {
  return mutable_dictionary_utils::FindPhraseInRange(
      range_table, phrase_table, range,
      [key_node_id, value_node_id](const void* data, size_t length) {
        // Both words have to match because a range mixes the two roles: node 7's range may list
        // (7, 9) as well as (9, 7). A phrase too short to hold both words is no match.
        uint32_t key_word;
        uint32_t value_word;
        return mutable_dictionary_utils::ReadU32(data, length, 0, &key_word) &&
               mutable_dictionary_utils::ReadU32(data, length, 4, &value_word) &&
               key_word == key_node_id && value_word == value_node_id;
      },
      position, phrase_id);
}

}  // namespace

namespace {

// The trie's storage; with a payload encoder, each range an edit links
// into, unlinks from or rewrites a payload through is re-sorted.
class SingleTrieStorage : public mutable_dictionary_utils::SideStorage {
 public:
  static constexpr size_t kPhraseHeaderSize = SingleTrieMutableDictionary::kPhraseHeaderSize;

  SingleTrieStorage(RangeTable* range_table, PhraseTableInterface* phrase_table,
                    TrieInterface::Editor* trie_editor, TrieInterface::Iterator* trie_iterator,
                    bool with_fingerprint, const PayloadEncoderInterface* payload_encoder)
      : SideStorage(range_table, phrase_table, trie_editor, trie_iterator, with_fingerprint),
        payload_encoder_(payload_encoder) {}

  // Searching one range is enough, since both nodes' ranges list the same phrase id and so see the
  // new payload. Only the range passed in is re-sorted. The result is false both when the pair is
  // absent and when its phrase cannot be rewritten.
  bool LookupAndUpdatePhrase(const Range& range, uint32_t key_node_id, uint32_t value_node_id,
                             const MemoryChunk* payload) {
    size_t phrase_id;
    if (!LookupPairInPhraseTable(*range_table_, *phrase_table_, range, key_node_id, value_node_id,
                                 nullptr, &phrase_id) ||
        !UpdatePhrase(phrase_id, kPhraseHeaderSize, nullptr, payload)) {
      return false;
    }
    MaybeSortRange(range);
    return true;
  }

  // For a pair whose key and value are the same string: linking it once keeps it from being listed
  // twice in the node's only range.
  bool AddPhrase(const MemoryChunk& phrase, Range* range) {
    int id;
    return mutable_dictionary_utils::AddPhraseToTable(phrase, phrase_table_, &id) && Link(id, range);
  }

  // Stores one phrase and links its id into both ranges. Linking changes the ranges passed in, so
  // the caller has to write them back to the trie values afterwards.
  bool AddPhrase(const MemoryChunk& phrase, Range* key_range, Range* value_range) {
    int id;
    return mutable_dictionary_utils::AddPhraseToTable(phrase, phrase_table_, &id) &&
           Link(id, key_range) && Link(id, value_range);
  }

  // Unlinks the pair from one range and leaves the phrase itself alone, so a pair of two different
  // strings needs one call for each node's range. `range` is updated and must be stored again by
  // the caller.
  bool RemovePhrase(uint32_t key_node_id, uint32_t value_node_id, Range* range) {
    size_t position;
    if (!LookupPairInPhraseTable(*range_table_, *phrase_table_, *range, key_node_id,
                                 value_node_id, &position, nullptr) ||
        !range_table_->Remove(position, range)) {
      return false;
    }
    MaybeSortRange(*range);
    return true;
  }

  // Highest count first; the order of equal counts is not kept.
  void MaybeSortRange(const Range& range) {
    std::vector<int> ids;
    // Without an encoder there are no counts to order by, so the range keeps the order it has.
    if (payload_encoder_ == nullptr || range.start < 2 || !range_table_->IsValidRange(range) ||
        !range_table_->GetValuesInRange(range, &ids)) {
      return;
    }
    std::vector<std::pair<int, int>> counted;  // (count, phrase id)
    counted.reserve(ids.size());
    // Each count is decoded once here rather than in every comparison. Counts 2, 9 and 5 for
    // phrases 11, 12 and 13 put the ids back as 12, 13, 11.
    for (int id : ids) counted.emplace_back(CountOf(id), id);
    std::sort(counted.begin(), counted.end(),
              [](const std::pair<int, int>& a, const std::pair<int, int>& b) {
                return a.first > b.first;
              });
    // The ids go back into the same slots, so the range's start and length, and the trie value
    // that refers to it, stay valid. Positions inside the range do change, and with them the pair
    // that an entry id taken earlier leads to.
    for (size_t i = 0; i < counted.size(); ++i) {
      range_table_->SetValue(range.start + static_cast<int>(i), counted[i].second);
    }
  }

 private:
  bool Link(int id, Range* range) {
    // Taken before linking, which changes the length. A range that was empty then holds a single
    // phrase and needs no sorting.
    const bool appended = range->length > 0;
    if (!mutable_dictionary_utils::LinkPhraseToRange(id, range_table_, range)) return false;
    if (appended) MaybeSortRange(*range);
    return true;
  }

  // 0 when the phrase or its payload does not read.
  int CountOf(int phrase_id) {
    // A zero count places an unreadable phrase behind those with positive counts instead of
    // stopping the sort.
    const void* data;
    size_t length;
    int count = 0;
    if (!phrase_table_->GetPhrase(static_cast<size_t>(phrase_id), &data, &length) ||
        length < kPhraseHeaderSize) {
      return 0;
    }
    if (!mutable_dictionary_utils::ResizeAndCopy(data, length, kPhraseHeaderSize, &payload_) ||
        !payload_encoder_->FromPayload(payload_, &count, nullptr, nullptr, nullptr, nullptr,
                                       nullptr)) {
      return 0;
    }
    return count;
  }

  // Borrowed, and copied from the dictionary when the editor is made: an encoder set later does
  // not reach this editor, and this one must outlive it. Null turns sorting off.
  const PayloadEncoderInterface* payload_encoder_;
  // Scratch space for CountOf, overwritten by each phrase it reads.
  MemoryChunk payload_;
};

// Run by the trie editor for each node it moves: the node's range lists
// every phrase that names it, on either side.
class SingleTrieNodeIdUpdator {
 public:
  SingleTrieNodeIdUpdator(const TrieInterface* trie, const RangeTable* range_table,
                          PhraseTableInterface* phrase_table)
      : trie_(trie), range_table_(range_table), phrase_table_(phrase_table) {}

  void Update(unsigned old_node_id, unsigned new_node_id) {
    MemoryChunk value;
    Range range;
    // The value is looked up under the new id, so this has to run once the moved node can be read
    // there.
    if (old_node_id == new_node_id ||
        !mutable_dictionary_utils::GetTrieValue(*trie_, new_node_id, &value) ||
        !ReadRange(value, &range)) {
      return;
    }
    for (int32_t i = 0; i < range.length; ++i) {
      int id;
      void* data;
      size_t length;
      if (!range_table_->GetElementAt(range.start + i, &id) ||
          !phrase_table_->GetMutablePhrase(static_cast<size_t>(id), &data, &length) ||
          length < SingleTrieMutableDictionary::kPhraseHeaderSize) {
        return;
      }
      uint8_t* bytes = static_cast<uint8_t*>(data);
      // The string may be the key, the value or both. When node 5 moves to 8, the phrases (5, 3),
      // (4, 5) and (5, 5) become (8, 3), (4, 8) and (8, 8). Ranges list phrase ids, not node ids,
      // so they need no change.
      for (size_t at : {size_t{0}, size_t{4}}) {
        uint32_t word;
        std::memcpy(&word, bytes + at, 4);
        if (word == old_node_id) std::memcpy(bytes + at, &new_node_id, 4);
      }
    }
  }

 private:
  const TrieInterface* trie_;
  const RangeTable* range_table_;
  PhraseTableInterface* phrase_table_;
};

}  // namespace

// Carries an edit's state in reused buffers: key_value_buffer_ holds the trie value of the key's
// node, value_value_buffer_ that of the value's node, and phrase_buffer_ the phrase being added.
// Each operation fills them anew, and nothing in them is meant to last from one edit to the next.
class SingleTrieMutableDictionary::EditorImpl
    : public MutableDictionaryEditorOf<SingleTrieMutableDictionary> {
 public:
  EditorImpl(SingleTrieMutableDictionary* dictionary, TrieInterface::Editor* trie_editor,
             TrieInterface::Iterator* trie_iterator)
      : MutableDictionaryEditorOf(dictionary),
        // A string's fingerprint is the same in either role, and a node made
        // as a key may later be a value: every new node gets it when any is
        // kept.
        storage_(
            dictionary->range_table_.get(), dictionary->phrase_table_.get(), trie_editor,
            trie_iterator,
            dictionary->meta_.has_key_fingerprint() || dictionary->meta_.has_value_fingerprint(),
            dictionary->payload_encoder_),
        updator_(dictionary->trie_.get(), dictionary->range_table_.get(),
                 dictionary->phrase_table_.get()) {
    // Set before any edit can run, since the first insert may already move nodes that stored
    // phrases name. The callback is a permanent one because a single edit can move several nodes.
    storage_.SetNodeIdNotifyCallback(
        NewPermanentCallback(&updator_, &SingleTrieNodeIdUpdator::Update));
    const int32_t payload = dictionary->meta_.bytes_per_key_value_payload();
    // Sized once for all phrases: a 6-byte payload gives 8 + 6 = 14 bytes. A payload size of zero
    // or less leaves the header alone.
    phrase_buffer_.Resize(kPhraseHeaderSize + (payload > 0 ? static_cast<size_t>(payload) : 0));
    key_value_buffer_.Resize(kTrieValueSize);
    value_value_buffer_.Resize(kTrieValueSize);
  }

  // There are no value payloads to update.
  bool Update(absl::string_view key, absl::string_view value, const MemoryChunk& key_value_payload,
              const MemoryChunk&) override {
    return UpdateKeyValuePayload(key, value, key_value_payload);
  }

  bool Remove(absl::string_view key, absl::string_view value) override {
    uint32_t key_node;
    Range key_range;
    if (!storage_.FindOrInsertToTrie(key, kFindOnly, &key_node, &key_value_buffer_) ||
        !ReadRange(key_value_buffer_, &key_range)) {
      return false;
    }
    // One string is one node with one range, so the pair is unlinked once; a second search of that
    // range would no longer find it and would fail.
    if (key == value) {
      if (!storage_.RemovePhrase(key_node, key_node, &key_range) ||
          !storage_.UpdateTrieValueOrRemove(key, key_range, &key_value_buffer_)) {
        return false;
      }
    } else {
      // Both ranges are unlinked while the node ids just found still hold. The trie changes come
      // last and go by string, so they do not depend on those ids.
      uint32_t value_node;
      Range value_range;
      if (!storage_.FindOrInsertToTrie(value, kFindOnly, &value_node, &value_value_buffer_) ||
          !ReadRange(value_value_buffer_, &value_range) ||
          !storage_.RemovePhrase(key_node, value_node, &key_range) ||
          !storage_.RemovePhrase(key_node, value_node, &value_range) ||
          !storage_.UpdateTrieValueOrRemove(key, key_range, &key_value_buffer_) ||
          !storage_.UpdateTrieValueOrRemove(value, value_range, &value_value_buffer_)) {
        return false;
      }
    }
    // The size counts pairs, not nodes, and drops only after every step has succeeded.
    dictionary_->meta_.set_size(dictionary_->meta_.size() - 1);
    return true;
  }

 private:
  // Expects node ids that are still current and buffers that hold the trie values just found for
  // them. For equal strings `value_range` is not used and may be unset.
  bool LinkNewPair(absl::string_view key, absl::string_view value, uint32_t key_node,
                   uint32_t value_node, const MemoryChunk& payload, Range* key_range,
                   Range* value_range) {
    if (!mutable_dictionary_utils::WriteU32(key_node, 0, &phrase_buffer_) ||
        !mutable_dictionary_utils::WriteU32(value_node, 4, &phrase_buffer_) ||
        !mutable_dictionary_utils::WriteBytes(payload, kPhraseHeaderSize, &phrase_buffer_)) {
      return false;
    }
    if (key == value) {
      return storage_.AddPhrase(phrase_buffer_, key_range) &&
             WriteRange(*key_range, &key_value_buffer_) &&
             storage_.trie_editor()->Update(key, key_value_buffer_);
    }
    // The ranges are written into the buffers only after linking, which changes them; the earlier
    // ranges would lack the new pair.
    return storage_.AddPhrase(phrase_buffer_, key_range, value_range) &&
           WriteRange(*key_range, &key_value_buffer_) &&
           WriteRange(*value_range, &value_value_buffer_) &&
           storage_.trie_editor()->Update(key, key_value_buffer_) &&
           storage_.trie_editor()->Update(value, value_value_buffer_);
  }

  // With kFindOnly this only rewrites the payload of an existing pair. Otherwise it makes missing
  // nodes first, updates the pair if it is there, and links a new one if it is not.
  bool AddOrUpdate(absl::string_view key, absl::string_view value,
                   const MemoryChunk& key_value_payload, const MemoryChunk& /*value_payload*/,
                   mutable_dictionary_utils::InsertionType type) override {
    const auto& meta = dictionary_->meta_;
    uint32_t key_node;
    uint32_t value_node;
    Range key_range;
    Range value_range;
    // Equal strings share one node and one range, so value_range stays unset on this path and must
    // not be read below without testing the strings first.
    if (key == value) {
      if (!storage_.FindOrInsertToTrie(key, type, &key_node, &key_value_buffer_) ||
          !ReadRange(key_value_buffer_, &key_range)) {
        return false;
      }
      value_node = key_node;
    } else {
      if (!storage_.FindOrInsertToTrie(key, type, &key_node, &key_value_buffer_) ||
          !storage_.FindOrInsertToTrie(value, type, &value_node, &value_value_buffer_)) {
        return false;
      }
      // Inserting the value may have moved the key's node.
      if (type == mutable_dictionary_utils::kFindOrInsert &&
          !storage_.FindOrInsertToTrie(key, kFindOnly, &key_node, &key_value_buffer_)) {
        return false;
      }
      if (!ReadRange(key_value_buffer_, &key_range) ||
          !ReadRange(value_value_buffer_, &value_range)) {
        return false;
      }
    }
    // The key's range lists each pair of that key, so the value's range needs no search. A node
    // that was just inserted has no pairs yet and finds nothing.
    const bool updated =
        storage_.LookupAndUpdatePhrase(key_range, key_node, value_node, &key_value_payload);
    if (type == kFindOnly || updated) return updated;
    // The limit applies to a node's whole range, in which pairs of both roles count: a string that
    // is the value of many pairs has less room left as a key. The cast turns a negative length
    // into a huge one, which fails the test.
    if (static_cast<uint32_t>(key_range.length) < dictionary_utils::kMaxValuesPerKey &&
        (key == value ||
         static_cast<uint32_t>(value_range.length) < dictionary_utils::kMaxValuesPerKey) &&
        LinkNewPair(key, value, key_node, value_node, key_value_payload, &key_range,
                    &value_range)) {
      dictionary_->meta_.set_size(meta.size() + 1);
      return true;
    }
    // No node stays without pairs.
    if (key_range.length == 0) storage_.trie_editor()->Remove(key);
    if (key != value && value_range.length == 0) storage_.trie_editor()->Remove(value);
    return false;
  }

  SingleTrieStorage storage_;
  SingleTrieNodeIdUpdator updator_;
  MemoryChunk phrase_buffer_;
  MemoryChunk key_value_buffer_;
  MemoryChunk value_value_buffer_;
};

namespace {

// A phrase is the key's node id, the value's node id and the pair's payload.
constexpr MutableDictionaryBase::PhraseLayout kSingleTriePhraseLayout = {
    SingleTrieMutableDictionary::kPhraseHeaderSize, 4, false};

}  // namespace

// Takes only the addresses of the members. It runs in the constructors' initializer lists, before
// the three pointers are constructed, so nothing may be read through `d` here.
std::vector<MutableDictionaryBase::Side> SingleTrieMutableDictionary::SidesOf(
    SingleTrieMutableDictionary* d) {
  return {{&d->trie_, &d->range_table_, &d->phrase_table_}};
}

SingleTrieMutableDictionary::SingleTrieMutableDictionary()
    : MutableDictionaryBase("SingleTrieMutableDictionary", kSingleTriePhraseLayout, SidesOf(this)) {}

SingleTrieMutableDictionary::SingleTrieMutableDictionary(
    const proto::MutableDictionaryMetaData& meta, TrieInterface* trie, RangeTable* range_table,
    PhraseTableInterface* phrase_table)
    : MutableDictionaryBase("SingleTrieMutableDictionary", kSingleTriePhraseLayout, SidesOf(this), meta),
      trie_(trie),
      range_table_(range_table),
      phrase_table_(phrase_table) {}

SingleTrieMutableDictionary::~SingleTrieMutableDictionary() = default;

bool SingleTrieMutableDictionary::GetPhraseByEntryId(uint64_t entry_id, const void** data,
                                                     size_t* length) const {
  // loaded_ is tested first because the tables are dereferenced next. Refusing phrases shorter
  // than the header lets callers skip 8 bytes without a check of their own.
  return loaded_ &&
         mutable_dictionary_utils::GetPhraseByEntryId(*trie_, *range_table_, *phrase_table_,
                                                      entry_id, data, length) &&
         *length >= kPhraseHeaderSize;
}

bool SingleTrieMutableDictionary::GetKeyValuePayload(uint64_t entry_id,
                                                     MemoryChunk* payload) const {
  const void* data;
  size_t length;
  // A null `payload` only asks whether the entry exists.
  return GetPhraseByEntryId(entry_id, &data, &length) &&
         (payload == nullptr ||
          mutable_dictionary_utils::ResizeAndCopy(data, length, kPhraseHeaderSize, payload));
}

DictionaryInterface::Editor* SingleTrieMutableDictionary::Edit() const {
  if (!loaded_) return nullptr;
  // Both trie objects are held by scoped pointers until the two are known to exist, so if one is
  // missing the other is still destroyed. The new editor then takes them over.
  scoped_destroyable_ptr<TrieInterface::Editor> editor(trie_->Edit());
  scoped_destroyable_ptr<TrieInterface::Iterator> iterator(
      trie_->GetKeyIterator(TrieInterface::kExactMatch));
  if (editor == nullptr || iterator == nullptr) return nullptr;
  // Editing changes the dictionary in place; the editor is its only writer.
  return new EditorImpl(const_cast<SingleTrieMutableDictionary*>(this), editor.release(),
                        iterator.release());
}

TOLVA_REGISTER_CLASS(DataModelInterfaceRegisterer, SingleTrieMutableDictionary,
                     "SingleTrieMutableDictionary");
TOLVA_REGISTER_ALIAS(DataModelInterfaceRegisterer, "SingleTrieMutableDictionary",
                     "SingleTrieMutableDictionary");

}  // namespace i18n_input::engine::hmm
