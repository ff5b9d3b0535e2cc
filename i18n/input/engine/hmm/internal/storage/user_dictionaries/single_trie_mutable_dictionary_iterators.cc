// The single-trie mutable dictionary's iterators. A node's range lists the
// pairs it takes part in on either side; each iterator keeps only those in
// which the node plays its side.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "absl/log/log.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/single_trie_mutable_dictionary.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_best_path_recorder.h"
#include "i18n/input/engine/hmm/public/dictionary_utils.h"

namespace i18n_input::engine::hmm {

using mutable_dictionary_utils::ReadRange;
using mutable_dictionary_utils::ReadU32;
using Range = RangeTable::Range;

// Walks on two levels: the trie iterator chooses a node, and corresponding_index_ runs through
// that node's range. Side 1 means the node must be the pair's key, side 0 its value. The phrase
// found is kept in phrase_ and phrase_length_, from which the accessors below read.
template <typename TrieIt>
class SingleTrieMutableDictionary::CommonIterator : public mutable_dictionary_utils::PairPosition {
 public:
  CommonIterator(const SingleTrieMutableDictionary* dictionary, TrieIt* trie_iterator, int side)
      : PairPosition(side), dictionary_(dictionary), trie_iterator_(trie_iterator) {}

 protected:
  const TrieInterface& trie() const { return *dictionary_->trie_; }

  // The first node from here on whose range is not empty.
  bool ToNextValidCorrespondingRange() {
    // Tests the current node before moving on, so a caller that is finished with a node has to
    // call Next() first. Nodes whose value cannot be read are passed over like empty ones.
    for (; !trie_iterator_->Done(); trie_iterator_->Next()) {
      Range range;
      if (trie_iterator_->GetNodeId(&node_id_) && trie_iterator_->GetValue(&node_value_) &&
          ReadRange(node_value_, &range) && range.length != 0) {
        range_start_ = static_cast<uint64_t>(range.start);
        range_length_ = static_cast<uint64_t>(range.length);
        corresponding_index_ = 0;
        return true;
      }
    }
    return false;
  }

  // The first pair from the current position on in which the node plays
  // this iterator's side, moving to later nodes when needed.
  bool ToNextValidPhrase() {
    // Loops over nodes because a range can be non-empty and still hold no pair on this side, as
    // for a string used only as a value when keys are walked.
    while (true) {
      for (; corresponding_index_ < range_length_; ++corresponding_index_) {
        const void* data;
        size_t length;
        uint32_t word;
        // Side 1 compares the word at offset 0, side 0 the word at offset 4. For node 5 with the
        // phrases (5, 7), (3, 5) and (5, 5), a key walk stops at the first and third, a value walk
        // at the second and third.
        if (mutable_dictionary_utils::GetPhraseByRangeTablePosition(
                *dictionary_->range_table_, *dictionary_->phrase_table_,
                static_cast<int>(range_start_ + corresponding_index_), nullptr, &data, &length) &&
            length >= kPhraseHeaderSize && ReadU32(data, length, side_ == 1 ? 0 : 4, &word) &&
            word == node_id_) {
          phrase_ = data;
          phrase_length_ = length;
          return true;
        }
      }
      // Cleared before leaving the node, so that at the end of the walk the accessors fail instead
      // of returning the last pair again.
      phrase_ = nullptr;
      phrase_length_ = 0;
      if (trie_iterator_->Done()) return false;
      trie_iterator_->Next();
      if (!ToNextValidCorrespondingRange()) return false;
    }
  }

  void Position() {
    if (ToNextValidCorrespondingRange()) ToNextValidPhrase();
  }

  void NextPair() {
    // The test keeps the index from passing the end of the range, so further calls after the last
    // pair stay at the end.
    if (corresponding_index_ < range_length_) ++corresponding_index_;
    ToNextValidPhrase();
  }

  // Word 0 names the key, word 1 the value.
  bool PhraseWord(size_t word_index, uint32_t* word) const {
    // The length test comes first: after the last pair phrase_ is null and the length is 0.
    return phrase_length_ >= kPhraseHeaderSize &&
           ReadU32(phrase_, phrase_length_, word_index * 4, word);
  }

  bool KeySideValue(std::string* value) const {
    // The phrase holds only the value's node id; the string is rebuilt from the trie, which can
    // turn a node id back into its key.
    uint32_t node;
    if (!PhraseWord(1, &node)) {
      LOG(ERROR) << "Failed to get value node ID.";
      return false;
    }
    if (!trie().GetKey(node, value)) {
      LOG(ERROR) << "Failed to get value by " << node;
      return false;
    }
    return true;
  }
  // The payload after the phrase header, whichever side reads it.
  bool KeySideKeyValuePayload(MemoryChunk* payload) const {
    return phrase_length_ >= kPhraseHeaderSize &&
           mutable_dictionary_utils::ResizeAndCopy(phrase_, phrase_length_, kPhraseHeaderSize,
                                                   payload);
  }
  // The trie iterator stands on the key's node, so the value's fingerprint has to be fetched
  // through the node id in word 1.
  bool KeySideFingerprint(uint16_t* fingerprint) const {
    uint32_t node;
    return dictionary_->meta_.has_value_fingerprint() && PhraseWord(1, &node) &&
           dictionary_->GetValueNodeFingerprint(node, fingerprint);
  }
  bool EntryId(uint64_t* id) const { return EntryIdAt(*trie_iterator_, id); }
  // No pair carries a value payload.
  static bool KeySideValuePayload(MemoryChunk* payload) {
    // Succeeds with an empty chunk rather than failing, and resizes only a chunk that has old
    // content.
    return payload == nullptr || payload->GetSize() == 0 || payload->Resize(0);
  }

  const SingleTrieMutableDictionary* dictionary_;
  scoped_destroyable_ptr<TrieIt> trie_iterator_;
  unsigned node_id_ = 0;
};

// Created with side 1, so it yields the pairs in which the matched string is the key, in the order
// of the node's range.
class SingleTrieMutableDictionary::KeyIterator
    : public mutable_dictionary_utils::KeySideOf<
          mutable_dictionary_utils::DFSIteratorOf<CommonIterator<TrieInterface::Iterator>>> {
 public:
  using KeySideOf::KeySideOf;
};

// Turns the roles round: the node reached in the trie is the value, and the key is found through
// word 0 of the phrase. The payload belongs to the pair, so it is read just as on the key side.
class SingleTrieMutableDictionary::ValueIterator
    : public mutable_dictionary_utils::DFSIteratorOf<CommonIterator<TrieInterface::Iterator>> {
 public:
  using DFSIteratorOf::DFSIteratorOf;

  bool GetKey(std::string* key) const override {
    uint32_t node;
    return PhraseWord(0, &node) && trie().GetKey(node, key);
  }
  bool GetValue(std::string* value) const override { return trie_iterator_->GetKey(value); }
  bool GetKeyValuePayload(MemoryChunk* payload) const override {
    return KeySideKeyValuePayload(payload);
  }
  bool GetValuePayload(MemoryChunk* payload) const override {
    return KeySideValuePayload(payload);
  }
  bool GetValueFingerprint(uint16_t* fingerprint) const override {
    if (!dictionary_->meta_.has_value_fingerprint() || node_value_.GetSize() < kTrieValueSize) {
      return false;
    }
    // The fingerprint is bytes 4 and 5 of the node's own trie value, which is already at hand, so
    // no lookup by id is needed. The size test above covers both bytes.
    std::memcpy(fingerprint, node_value_.GetConstBasePointer() + 4, 2);
    return true;
  }
};

// Used when no ranking score function is given: pairs come key by key as the trie iterator matches
// them, not merged by score.
class SingleTrieMutableDictionary::BFSKeyIterator
    : public mutable_dictionary_utils::KeySideOf<mutable_dictionary_utils::BFSKeyIteratorOf<
          CommonIterator<TrieInterface::BFSIterator>>> {
 public:
  using KeySideOf::KeySideOf;
};

// The pairs of every key matched at a vertex, best score first across
// keys: a max-heap of the keys, each at its current pair.
class SingleTrieMutableDictionary::BFSKeyMergeSortIterator : public DictionaryInterface::BFSIterator {
 public:
  // One matched key and its current pair. base_score is fixed for the key, while score adds the
  // part of the pair at `index`. The key string is copied because the trie iterator has moved on
  // by the time the heap is read. `phrase` points at table data that the node does not own.
  struct MatchedKeyNode {
    uint32_t range_start = 0;
    uint32_t range_length = 0;
    int32_t index = 0;
    const void* phrase = nullptr;
    size_t phrase_length = 0;
    uint32_t value_node_id = 0;
    uint32_t status_id = 0;
    uint32_t node_id = 0;
    std::string key;
    bool exact_match = false;
    float base_score = 0;
    float score = 0;
  };
  static constexpr size_t kMaxFreeNodes = 1000;

  BFSKeyMergeSortIterator(const SingleTrieMutableDictionary* dictionary,
                          TrieInterface::BFSIterator* trie_iterator,
                          const BFSIteratorOptions& options)
      : dictionary_(dictionary), trie_iterator_(trie_iterator), options_(options) {}

  void Add(const BFSIteratorInput& input) override { trie_iterator_->Add(input); }
  // Runs the trie iterator to its end and gathers its matches in the heap; from then on Done() and
  // Next() depend on the heap alone.
  void PrepareEntries(int vertex) override {
    trie_iterator_->PrepareEntries(vertex);
    PrepareMatchedNodes();
  }
  // Drops the gathered matches as well, so PrepareEntries() has to run again before there is
  // anything to read.
  void ResetFrom(int vertex) override {
    trie_iterator_->ResetFrom(vertex);
    ResetMatchedData();
  }
  bool GetStatusId(uint32_t* status_id) const override {
    if (heap_.empty()) return false;
    *status_id = Top().status_id;
    return true;
  }
  bool GetReversedLatticeEdgePath(uint32_t, std::vector<lib::lattice::EdgeStub>*) const override {
    return false;
  }
  bool GetPathRange(uint32_t status_id, lib::lattice::Range* range) const override {
    return trie_iterator_->GetPathRange(status_id, range);
  }
  bool GetPathWeight(uint32_t status_id, float* weight) const override {
    return trie_iterator_->GetPathWeight(status_id, weight);
  }
  bool GetKey(std::string* key) const override {
    if (heap_.empty()) return false;
    *key = Top().key;
    return true;
  }
  bool GetValue(std::string* value) const override {
    return !heap_.empty() && dictionary_->trie_->GetKey(Top().value_node_id, value);
  }
  bool GetKeyValuePayload(MemoryChunk* payload) const override {
    return !heap_.empty() && Top().phrase_length >= kPhraseHeaderSize &&
           mutable_dictionary_utils::ResizeAndCopy(Top().phrase, Top().phrase_length,
                                                   kPhraseHeaderSize, payload);
  }
  bool GetValuePayload(MemoryChunk* payload) const override {
    return payload == nullptr || payload->GetSize() == 0 || payload->Resize(0);
  }
  bool GetEntryId(uint64_t* id) const override {
    if (heap_.empty()) return false;
    *id = dictionary_utils::MakeKeyEntryId(Top().node_id, static_cast<uint32_t>(Top().index));
    return true;
  }
  bool GetValueFingerprint(uint16_t* fingerprint) const override {
    return !heap_.empty() && dictionary_->GetValueNodeFingerprint(Top().value_node_id, fingerprint);
  }
  float GetRankingScore() const override { return heap_.empty() ? 0 : Top().score; }
  bool IsKeyExactMatch() const override { return !heap_.empty() && Top().exact_match; }
  bool Done() const override { return heap_.empty(); }
  void SetPruner(BFSPrunerInterface* pruner) override { trie_iterator_->SetPruner(pruner); }

  // Only the keys' current pairs are compared, so the overall order is by falling score only if
  // each key's range already is. With key A scoring 9 and 4 and key B scoring 7, the result is A
  // 9, B 7, A 4.
  void Next() override {
    if (heap_.empty()) return;
    MatchedKeyNode* top = nodes_[heap_[0]].get();
    ++top->index;
    if (!UpdateNode(top)) {
      if (heap_.size() == 1) {
        heap_.clear();
        return;
      }
      // A key without further pairs gives its place to the last heap element, which then sinks to
      // where it belongs. The node stays in nodes_, so the indexes in the heap remain valid.
      heap_[0] = heap_.back();
      heap_.pop_back();
    }
    AdjustHeap(0);
  }

 private:
  const MatchedKeyNode& Top() const { return *nodes_[heap_[0]]; }
  // Arguments are indexes into nodes_, which is what the heap stores.
  bool Less(size_t a, size_t b) const { return nodes_[a]->score < nodes_[b]->score; }

  // Keeps nodes for reuse up to the limit and lets the rest be freed. A reused node still has its
  // old contents, so its fields must be set again.
  void Recycle(std::unique_ptr<MatchedKeyNode> node) {
    if (free_nodes_.size() < kMaxFreeNodes) free_nodes_.push_back(std::move(node));
  }

  void ResetMatchedData() {
    for (auto& node : nodes_) Recycle(std::move(node));
    nodes_.clear();
    heap_.clear();
  }

  std::unique_ptr<MatchedKeyNode> TakeNode() {
    if (free_nodes_.empty()) return std::make_unique<MatchedKeyNode>();
    std::unique_ptr<MatchedKeyNode> node = std::move(free_nodes_.back());
    free_nodes_.pop_back();
    return node;
  }

  void PrepareMatchedNodes() {
    ResetMatchedData();
    for (; !trie_iterator_->Done(); trie_iterator_->Next()) {
      std::unique_ptr<MatchedKeyNode> node = TakeNode();
      unsigned node_id;
      Range range;
      // Matches without a usable range or status are dropped before any scoring.
      if (!trie_iterator_->GetNodeId(&node_id) || !trie_iterator_->GetValue(&trie_value_) ||
          !ReadRange(trie_value_, &range) || range.length == 0 ||
          !trie_iterator_->GetStatusId(&node->status_id)) {
        Recycle(std::move(node));
        continue;
      }
      node->node_id = node_id;
      node->range_start = static_cast<uint32_t>(range.start);
      node->range_length = static_cast<uint32_t>(range.length);
      node->index = 0;
      trie_iterator_->GetKey(&node->key);
      // The base score is the path's weight, plus the best score from the start to where the path
      // begins if there is a recorder, plus the penalty if the match is not exact. For example,
      // -1, -2 and -0.5 give -3.5.
      float weight = 0;
      trie_iterator_->GetPathWeight(node->status_id, &weight);
      if (options_.best_path_recorder != nullptr) {
        lib::lattice::Range path;
        if (trie_iterator_->GetPathRange(node->status_id, &path)) {
          weight += options_.best_path_recorder->GetBestScoreFromStart(path.begin);
        }
      }
      node->exact_match = trie_iterator_->IsKeyExactMatch();
      if (!node->exact_match) weight += options_.non_exact_match_penalty;
      node->base_score = weight;
      // Finds the first pair and completes the score. A string that occurs only as a value has
      // none, and its node is put back.
      if (!UpdateNode(node.get())) {
        Recycle(std::move(node));
        continue;
      }
      nodes_.push_back(std::move(node));
      heap_.push_back(nodes_.size() - 1);
    }
    // Building the heap once after gathering puts the highest score at the front, where Top()
    // reads it.
    std::make_heap(heap_.begin(), heap_.end(), [this](size_t a, size_t b) { return Less(a, b); });
  }

  // The node's first pair as key from its index on, scored.
  bool UpdateNode(MatchedKeyNode* node) {
    // Starts at the current index without advancing, so Next() has to increase it first. The sign
    // is tested before the cast, which would turn a negative index into a large one.
    for (; node->index >= 0 && static_cast<uint32_t>(node->index) < node->range_length;
         ++node->index) {
      const void* data;
      size_t length;
      const int position = static_cast<int>(node->range_start) + node->index;
      // A slot that cannot be resolved ends this key's pairs, whereas a pair in which the node is
      // only the value is skipped.
      if (!mutable_dictionary_utils::GetPhraseByRangeTablePosition(
              *dictionary_->range_table_, *dictionary_->phrase_table_, position, nullptr, &data,
              &length)) {
        LOG(ERROR) << "Failed to locate value at " << position;
        return false;
      }
      uint32_t key_word;
      if (length < kPhraseHeaderSize || !ReadU32(data, length, 0, &key_word) ||
          key_word != node->node_id) {
        continue;
      }
      node->phrase = data;
      node->phrase_length = length;
      // Cannot fail here, because the length test above covers both words.
      ReadU32(data, length, 4, &node->value_node_id);
      mutable_dictionary_utils::ResizeAndCopy(data, length, kPhraseHeaderSize, &payload_);
      // The second argument stands for the value payload, which these pairs do not have.
      node->score = node->base_score + options_.ranking_score_function(payload_, empty_);
      return true;
    }
    return false;
  }

  // Sifts the heap's element at `at` down; equal scores never swap.
  void AdjustHeap(size_t at) {
    // Scores 4, 7, 9 become 9, 7, 4: the larger child has to rise, or it would end up below a
    // smaller parent.
    while (true) {
      const size_t left = 2 * at + 1;
      const size_t right = left + 1;
      if (left >= heap_.size()) return;
      size_t child;
      if (Less(heap_[at], heap_[left])) {
        child = right < heap_.size() && Less(heap_[left], heap_[right]) ? right : left;
      } else if (right < heap_.size() && Less(heap_[at], heap_[right])) {
        child = right;
      } else {
        return;
      }
      std::swap(heap_[at], heap_[child]);
      at = child;
    }
  }

  // Borrowed: the dictionary has to outlive the iterator, while the trie iterator below is owned.
  const SingleTrieMutableDictionary* dictionary_;
  scoped_destroyable_ptr<TrieInterface::BFSIterator> trie_iterator_;
  const BFSIteratorOptions options_;
  std::vector<std::unique_ptr<MatchedKeyNode>> nodes_;
  std::vector<size_t> heap_;
  std::vector<std::unique_ptr<MatchedKeyNode>> free_nodes_;
  MemoryChunk trie_value_;
  MemoryChunk payload_;
  const MemoryChunk empty_;
};

DictionaryInterface::Iterator* SingleTrieMutableDictionary::GetKeyIterator(LookupType type) const {
  if (!loaded_) return nullptr;
  TrieInterface::Iterator* it = dictionary_utils::GetTrieIterator(trie_.get(), type);
  if (it == nullptr) return nullptr;
  // The caller owns the result. Null means that the dictionary is not loaded or that no trie
  // iterator was made for this lookup type.
  return new KeyIterator(this, it, 1);
}

DictionaryInterface::Iterator* SingleTrieMutableDictionary::GetValueIterator(
    LookupType type) const {
  if (!loaded_) return nullptr;
  // Searches the same trie as a key lookup, since values are nodes there too; side 0 makes the
  // difference.
  TrieInterface::Iterator* it = dictionary_utils::GetTrieIterator(trie_.get(), type);
  if (it == nullptr) return nullptr;
  return new ValueIterator(this, it, 0);
}

DictionaryInterface::BFSIterator* SingleTrieMutableDictionary::GetBFSKeyIterator(
    const BFSIteratorOptions& options) const {
  if (!loaded_) return nullptr;
  TrieInterface::BFSIterator* it = trie_->GetBFSIterator(ToTrieBFSIteratorOptions(options));
  if (it == nullptr) return nullptr;
  // Scoring needs all of a vertex's matches gathered first, so a ranking function selects the
  // iterator with the heap.
  if (options.ranking_score_function) return new BFSKeyMergeSortIterator(this, it, options);
  return new BFSKeyIterator(this, it, 1);
}

}  // namespace i18n_input::engine::hmm
