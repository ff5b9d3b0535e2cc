// The two-trie mutable dictionary's key, value and breadth-first key
// iterators, and its lexicon view of the key trie.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "absl/log/log.h"
#include "i18n/input/engine/hmm/internal/storage/base/fast_math.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/mutable_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/base/string_utils.h"
#include "i18n/input/engine/hmm/public/dictionary_utils.h"
#include "i18n/input/engine/hmm/public/lexicon_interface.h"
#include "i18n/input/schemas/engine_hmm_lexicon.pb.h"

namespace i18n_input::engine::hmm {

using mutable_dictionary_utils::ReadRange;
using mutable_dictionary_utils::ReadU32;
using Range = RangeTable::Range;
using mutable_dictionary_utils::kNodeIdSize;

// One side's walk: the nodes the trie iterator yields and, for each, the
// phrases of its range; one position is one pair.
template <typename TrieIt>
class MutableDictionary::CommonIterator : public mutable_dictionary_utils::PairPosition {
 public:
  // The iterator takes ownership of `trie_iterator` and only borrows the rest, so the dictionary
  // must outlive it. `other_trie` is the trie that phrase node ids refer to: the value trie for a
  // key walk, the key trie for a value walk.
  CommonIterator(const MutableDictionary* dictionary, const TrieInterface* other_trie,
                 const RangeTable* range_table, const PhraseTableInterface* phrase_table,
                 TrieIt* trie_iterator, int side)
      : PairPosition(side),
        dictionary_(dictionary),
        other_trie_(other_trie),
        range_table_(range_table),
        phrase_table_(phrase_table),
        trie_iterator_(trie_iterator) {}

 protected:
  // The pair's table position is the range start plus the index in the range: start 40 and index 2
  // read position 42. If the look-up fails the position stays but the phrase becomes null, so the
  // accessors have to allow for a pair without a phrase.
  void LoadPhrase() {
    if (corresponding_index_ >= range_length_ ||
        !mutable_dictionary_utils::GetPhraseByRangeTablePosition(
            *range_table_, *phrase_table_, static_cast<int>(range_start_ + corresponding_index_),
            nullptr, &phrase_, &phrase_length_)) {
      phrase_ = nullptr;
      phrase_length_ = 0;
    }
  }

  // The first node from here on with a range reference.
  void ToNextValidCorrespondingRange() {
    // The old position is cleared first because the return at the end of the trie loads no new
    // one.
    ClearPosition();
    while (!trie_iterator_->Done()) {
      // A node whose value is missing or shorter than a range reference has no pairs to offer and
      // is passed over.
      if (trie_iterator_->GetValue(&node_value_) &&
          node_value_.GetSize() >= mutable_dictionary_utils::kRangeReferenceSize) {
        break;
      }
      trie_iterator_->Next();
    }
    if (trie_iterator_->Done()) return;
    Range range;
    ReadRange(node_value_, &range);
    range_start_ = static_cast<uint64_t>(range.start);
    range_length_ = static_cast<uint64_t>(range.length);
    LoadPhrase();
  }

  void Position() { ToNextValidCorrespondingRange(); }

  // With a range of length 3 the index goes from 0 to 1 to 2, loading a phrase each time; the next
  // call makes it 3, which moves the trie iterator on and starts the next node's range. The first
  // test keeps the index from growing past the length.
  void NextPair() {
    if (corresponding_index_ < range_length_) ++corresponding_index_;
    if (corresponding_index_ < range_length_) {
      LoadPhrase();
      return;
    }
    trie_iterator_->Next();
    ToNextValidCorrespondingRange();
  }

  // On both sides the first word of a phrase is the node id at the other end of the pair, to be
  // looked up in `other_trie_`.
  bool PhraseWord(uint32_t* word) const { return ReadU32(phrase_, phrase_length_, 0, word); }

  bool EntryId(uint64_t* id) const { return EntryIdAt(*trie_iterator_, id); }

  // Key side: the phrase names the value.
  bool KeySideValue(std::string* value) const {
    uint32_t node;
    return PhraseWord(&node) && other_trie_->GetKey(node, value);
  }
  // The payload is what follows the 4-byte node id, so a 10-byte phrase gives 6 bytes. The length
  // test keeps the skipped part within the phrase.
  bool KeySideKeyValuePayload(MemoryChunk* payload) const {
    return phrase_ != nullptr && phrase_length_ >= kNodeIdSize &&
           mutable_dictionary_utils::ResizeAndCopy(phrase_, phrase_length_, kNodeIdSize, payload);
  }
  // Fingerprint and value payload belong to the value, not to the pair, so a key walk must follow
  // the phrase to the value's node and read the bytes stored there.
  bool KeySideValueTrieValue(MemoryChunk* value) const {
    uint32_t node;
    return PhraseWord(&node) && mutable_dictionary_utils::GetTrieValue(*other_trie_, node, value);
  }
  bool KeySideValuePayload(MemoryChunk* payload) const {
    return KeySideValueTrieValue(&scratch_) && ValuePayloadOf(scratch_, payload);
  }
  bool KeySideFingerprint(uint16_t* fingerprint) const {
    return KeySideValueTrieValue(&scratch_) && FingerprintOf(scratch_, fingerprint);
  }
  // The bytes skipped are those the dictionary keeps ahead of the payload in a value node. A
  // shorter value is refused, so the copy never starts past its end.
  bool ValuePayloadOf(const MemoryChunk& value, MemoryChunk* payload) const {
    const size_t skip = dictionary_->ValueBytesBeforePayload();
    return value.GetSize() >= skip &&
           mutable_dictionary_utils::ResizeAndCopy(value.GetConstBasePointer(), value.GetSize(),
                                                   skip, payload);
  }
  // Bytes 0 to 3 are the range reference and bytes 4 and 5 the fingerprint, hence the minimum of
  // 6. The metadata is asked first because without fingerprints the bytes at offset 4 may belong
  // to the value payload. memcpy makes no demand on alignment.
  bool FingerprintOf(const MemoryChunk& value, uint16_t* fingerprint) const {
    if (!dictionary_->meta_.has_value_fingerprint() || value.GetSize() < 6) return false;
    std::memcpy(fingerprint, value.GetConstBasePointer() + 4, 2);
    return true;
  }

  const MutableDictionary* dictionary_;
  const TrieInterface* other_trie_;
  const RangeTable* range_table_;
  const PhraseTableInterface* phrase_table_;
  scoped_destroyable_ptr<TrieIt> trie_iterator_;
  // A work buffer that the const accessors overwrite, so even const calls on one iterator must not
  // run in parallel.
  mutable MemoryChunk scratch_;
};

class MutableDictionary::DFSIteratorBase
    : public mutable_dictionary_utils::DFSIteratorOf<CommonIterator<TrieInterface::Iterator>> {
 public:
  using DFSIteratorOf::DFSIteratorOf;
};

class MutableDictionary::KeyIterator : public mutable_dictionary_utils::KeySideOf<DFSIteratorBase> {
 public:
  using KeySideOf::KeySideOf;
};

// The trie walked here is the value trie, so the value and its own data come from the current
// node, while the key is found through the phrase.
class MutableDictionary::ValueIterator : public DFSIteratorBase {
 public:
  using DFSIteratorBase::DFSIteratorBase;

  bool GetKey(std::string* key) const override {
    uint32_t node;
    return PhraseWord(&node) && other_trie_->GetKey(node, key);
  }
  bool GetValue(std::string* value) const override { return trie_iterator_->GetKey(value); }
  // Value-side phrases carry no payload. The current value node and the key node named by the
  // phrase identify the pair, and the key-side tables supply its phrase; the payload again follows
  // that phrase's 4-byte node id.
  bool GetKeyValuePayload(MemoryChunk* payload) const override {
    unsigned value_node;
    const void* data;
    size_t length;
    return phrase_ != nullptr && trie_iterator_->GetNodeId(&value_node) &&
           GetCorrespondingPhrase(phrase_, phrase_length_, value_node, *other_trie_,
                                  *dictionary_->key_value_range_table_,
                                  *dictionary_->key_value_phrase_table_, &scratch_, &data,
                                  &length) &&
           mutable_dictionary_utils::ResizeAndCopy(data, length, kNodeIdSize, payload);
  }
  bool GetValuePayload(MemoryChunk* payload) const override {
    // The current node is the value's own, so its stored bytes are at hand and no other trie is
    // needed.
    return ValuePayloadOf(node_value_, payload);
  }
  bool GetValueFingerprint(uint16_t* fingerprint) const override {
    return FingerprintOf(node_value_, fingerprint);
  }
};

class MutableDictionary::BFSKeyIterator
    : public mutable_dictionary_utils::KeySideOf<mutable_dictionary_utils::BFSKeyIteratorOf<
          CommonIterator<TrieInterface::BFSIterator>>> {
 public:
  using KeySideOf::KeySideOf;
};

// Returns null for an unloaded dictionary or when no trie iterator is available for the look-up
// type. The key trie is walked with the key-to-value tables and the value trie resolves the
// phrases; the final 1 marks the key side.
DictionaryInterface::Iterator* MutableDictionary::GetKeyIterator(LookupType type) const {
  if (!loaded_) return nullptr;
  TrieInterface::Iterator* it = dictionary_utils::GetTrieIterator(key_trie_.get(), type);
  if (it == nullptr) return nullptr;
  return new KeyIterator(this, value_trie_.get(), key_value_range_table_.get(),
                         key_value_phrase_table_.get(), it, 1);
}

// The mirror of GetKeyIterator: tries and tables change places, and the final 0 marks the value
// side. Passing the key-side tables here would make value ranges point at unrelated phrases.
DictionaryInterface::Iterator* MutableDictionary::GetValueIterator(LookupType type) const {
  if (!loaded_) return nullptr;
  TrieInterface::Iterator* it = dictionary_utils::GetTrieIterator(value_trie_.get(), type);
  if (it == nullptr) return nullptr;
  return new ValueIterator(this, key_trie_.get(), value_key_range_table_.get(),
                           value_key_phrase_table_.get(), it, 0);
}

DictionaryInterface::BFSIterator* MutableDictionary::GetBFSKeyIterator(
    const BFSIteratorOptions& options) const {
  if (!loaded_) return nullptr;
  // The options are turned into the trie's own form first, since the breadth-first matching takes
  // place in the key trie.
  TrieInterface::BFSIterator* it = key_trie_->GetBFSIterator(ToTrieBFSIteratorOptions(options));
  if (it == nullptr) return nullptr;
  return new BFSKeyIterator(this, value_trie_.get(), key_value_range_table_.get(),
                            key_value_phrase_table_.get(), it, 1);
}

// The key trie walked character by character; a term's probability grows
// with the largest count among the key's pairs.
class MutableDictionary::TraversableLexiconImpl : public keyboard::decoder::LexiconInterface {
 public:
  TraversableLexiconImpl(const MutableDictionary* dictionary, const std::string* config)
      : dictionary_(dictionary) {
    // A null config leaves the defaults. A failed parse can leave some fields set, so the message
    // is cleared to get back to real defaults.
    if (config != nullptr && !config_.ParseFromString(*config)) {
      LOG(ERROR) << "Failed to parse config string, default config is used.";
      config_.Clear();
    }
  }

  keyboard::decoder::LexiconNode GetRootNode() const override {
    keyboard::decoder::LexiconNode root;
    unsigned id = 0;
    // The node keeps its default id if there is no trie or the trie gives no root.
    if (trie() != nullptr && trie()->GetRootTraversableNodeId(&id)) root.id = id;
    return root;
  }

  std::string GetKey(const keyboard::decoder::LexiconNode& node) const override {
    std::string key;
    if (trie() == nullptr || !trie()->GetKeyByTraversableNodeId(NodeId(node), &key)) return "";
    if (config_.has_ignored_key_char()) {
      const char separator = static_cast<char>(config_.ignored_key_char());
      // The result can differ from the stored key: with an apostrophe as the ignored character,
      // "xi'an" comes back as "xian".
      key.erase(std::remove(key.begin(), key.end(), separator), key.end());
    }
    return key;
  }

  void GetChildren(const keyboard::decoder::LexiconNode& node,
                   std::vector<keyboard::decoder::LexiconNode>* children) const override {
    children->clear();
    AppendChildren("", NodeId(node), children);
  }

  bool TermLogProb(const keyboard::decoder::LexiconNode& node, float* log_prob) const override {
    // The result is the natural logarithm of the largest count, computed as the base-2 logarithm
    // times ln 2: a count of 1 gives 0 and a count of 8 gives about 3 * 0.693 = 2.08. It is not
    // normalized, so it is not negative as a true log probability would be. A count of 0 has no
    // logarithm and returns false.
    const int32_t n = GetMaxKeyValueCount(node);
    if (n <= 0) return false;
    *log_prob = FastMathClass::Log2(static_cast<float>(n)) * 0.6931472f;
    return true;
  }
  bool PrefixLogProb(const keyboard::decoder::LexiconNode&, float*) const override {
    return false;
  }
  bool IsEndOfTerm(const keyboard::decoder::LexiconNode& node) const override {
    unsigned key_node;
    // A node ends a term when it maps to a key's node, whatever the counts are. A key whose pairs
    // all have count 0 thus ends a term although TermLogProb returns false for it.
    return trie() != nullptr && trie()->GetNodeIdByTraversableNodeId(NodeId(node), &key_node);
  }
  bool HasPrefixProbabilities() const override { return false; }
  bool EncodesCodepoints() const override { return config_.encode_codepoints(); }

  // The largest count (low 27 bits of the payload's first word) among the
  // key's pairs; 0 when the node ends no key.
  int32_t GetMaxKeyValueCount(const keyboard::decoder::LexiconNode& node) const {
    unsigned key_node;
    MemoryChunk value;
    Range range;
    if (trie() == nullptr || !trie()->GetNodeIdByTraversableNodeId(NodeId(node), &key_node) ||
        !mutable_dictionary_utils::GetTrieValue(*trie(), key_node, &value) ||
        !ReadRange(value, &range)) {
      return 0;
    }
    int32_t best = 0;
    for (int32_t i = 0; i < range.length; ++i) {
      const void* data;
      size_t length;
      uint32_t word;
      // The count is read just after the phrase's node id. A pair whose phrase is missing or too
      // short for that word is skipped and does not end the search.
      if (!mutable_dictionary_utils::GetPhraseByRangeTablePosition(
              *dictionary_->key_value_range_table_, *dictionary_->key_value_phrase_table_,
              range.start + i, nullptr, &data, &length) ||
          !ReadU32(data, length, kNodeIdSize, &word)) {
        continue;
      }
      // The mask drops the upper 5 bits, so 0x08000005 counts as 5. The largest result, 134217727,
      // fits in a positive int32_t.
      best = std::max(best, static_cast<int32_t>(word & 0x7FFFFFF));
    }
    return best;
  }

 private:
  static unsigned NodeId(const keyboard::decoder::LexiconNode& node) {
    return static_cast<unsigned>(node.id);
  }
  const TrieInterface* trie() const { return dictionary_->key_trie_.get(); }

  // Adds the visible children of a node, descending through edges that do not make a child by
  // themselves. `prefix` holds the bytes of a character begun on the edges above; it is empty at
  // the start.
  void AppendChildren(const std::string& prefix, unsigned id,
                      std::vector<keyboard::decoder::LexiconNode>* children) const {
    std::vector<std::string> labels;
    std::vector<unsigned> ids;
    if (trie() == nullptr || !trie()->GetChildrenByTraversableNodeId(id, &labels, &ids)) return;
    for (size_t i = 0; i < labels.size() && i < ids.size(); ++i) {
      const std::string& label = labels[i];
      // An ignored character gets no node of its own: the children below it are listed in its
      // place, with the prefix unchanged. Both sides are cast to uint8_t because a plain char may
      // be negative, so a byte such as 0xE9 would not equal 233.
      if (config_.has_ignored_key_char() && label.size() == 1 &&
          static_cast<uint8_t>(label[0]) == static_cast<uint8_t>(config_.ignored_key_char())) {
        AppendChildren(prefix, ids[i], children);
        continue;
      }
      keyboard::decoder::LexiconNode child;
      child.id = ids[i];
      if (config_.encode_codepoints()) {
        // For a character of bytes C3 A9 on two edges, the first text, C3, is incomplete and is
        // carried down as the prefix; the second, C3 A9, decodes to 0xE9. The child then has the
        // id of the node below the last byte, so walking on from it starts after the whole
        // character.
        const std::string text = prefix + label;
        size_t pos = 0;
        const char32_t c = string_utils::DecodeUTF8Char(text, &pos);
        // An incomplete character: its next bytes are on the edges below.
        if (c == 0xFFFD) {
          AppendChildren(text, ids[i], children);
          continue;
        }
        child.code = static_cast<int32_t>(c);
      } else {
        if (label.empty()) continue;
        // The cast keeps the code of a byte in 0 to 255 where char is signed.
        child.code = static_cast<uint8_t>(label[0]);
      }
      children->push_back(child);
    }
  }

  // Borrowed, so the dictionary must outlive the lexicon.
  const MutableDictionary* dictionary_;
  proto::DictionaryBasedLexiconConfig config_;
};

keyboard::decoder::LexiconInterface* MutableDictionary::GetTraversableLexiconInterface(
    const std::string* config) const {
  // The lexicon is made even for a dictionary without a key trie; its methods test for the trie
  // themselves and then report no key and no children.
  return new TraversableLexiconImpl(this, config);
}

}  // namespace i18n_input::engine::hmm
