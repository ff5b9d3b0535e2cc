// The key iterators of the static dictionaries, over a trie iterator and
// an access class that says what a key's list of values holds:
// ListKeyIterator walks the keys that match a query depth-first, and
// RankedBFSKeyIterator takes the keys a breadth-first lattice search ends
// at a vertex, weighs each by its path (plus the best score up to the
// path's start and a penalty for a prefix match) and yields their pairs
// from a max-heap of ranking scores: a key's pairs in list order,
// interleaved with other keys by score.
//
//   class MyDictionary::ListAccess {  // nested: it reads the tables
//    public:
//     static constexpr bool kLimitsMultiEdges = false;
//     bool FirstPosition(uint32_t key_node, uint32_t* start, uint32_t* count,
//                        uint32_t* position) const;
//     bool ValueNodeAt(uint32_t key_node, uint32_t start, uint32_t count,
//                      uint32_t position, uint32_t* value_node) const;
//     bool KeyValuePayloadAt(uint32_t start, uint32_t count, uint32_t position,
//                            MemoryChunk* payload) const;
//     bool ValuePayloadOf(uint32_t value_node, MemoryChunk* payload) const;
//     bool ValueOf(uint32_t value_node, std::string* value) const;
//     bool FingerprintOf(uint32_t value_node, uint16_t* fingerprint) const;
//   };
//   new ListKeyIterator<MyDictionary::ListAccess>(ListAccess(this), trie_it);
//
// FirstPosition answers false for a key to skip; kLimitsMultiEdges turns
// on the limit on entries from multi-edge paths.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_KEY_LIST_ITERATORS_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_KEY_LIST_ITERATORS_H_

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/trie_forwarding_bfs_iterator.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_best_path_recorder.h"
#include "i18n/input/engine/hmm/public/dictionary_interface.h"
#include "i18n/input/engine/hmm/public/dictionary_utils.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"
#include "i18n/input/engine/lib/memory_chunk.h"

namespace i18n_input::engine::hmm {

template <typename Access>
class ListKeyIterator : public DictionaryInterface::Iterator {
 public:
  ListKeyIterator(Access access, TrieInterface::Iterator* trie_it)
      : access_(std::move(access)), trie_it_(trie_it) {}

  bool Push(absl::string_view segment) override {
    if (!trie_it_->Push(segment)) return false;
    ToNextValueRange();
    return true;
  }
  bool Pop() override {
    Clear();
    return trie_it_->Pop();
  }
  size_t GetNumQuerySegments() const override { return trie_it_->GetNumQuerySegments(); }
  bool GetKey(std::string* key) const override { return trie_it_->GetKey(key); }
  bool GetValue(std::string* value) const override {
    uint32_t node;
    return ValueNode(&node) && access_.ValueOf(node, value);
  }
  bool GetKeyValuePayload(MemoryChunk* payload) const override {
    return !trie_it_->Done() && access_.KeyValuePayloadAt(start_, count_, position_, payload);
  }
  bool GetValuePayload(MemoryChunk* payload) const override {
    uint32_t node;
    return ValueNode(&node) && access_.ValuePayloadOf(node, payload);
  }
  bool GetEntryId(uint64_t* entry_id) const override {
    unsigned node;
    if (trie_it_->Done() || !trie_it_->GetNodeId(&node)) return false;
    *entry_id = dictionary_utils::MakeKeyEntryId(node, position_);
    return true;
  }
  bool GetValueFingerprint(uint16_t* fingerprint) const override {
    uint32_t node;
    return ValueNode(&node) && access_.FingerprintOf(node, fingerprint);
  }
  bool Done() const override { return trie_it_->Done(); }
  void Next() override {
    if (trie_it_->Done()) return;
    if (position_ < count_) ++position_;
    if (position_ >= count_) {
      trie_it_->Next();
      ToNextValueRange();
    }
  }
  void Reset() override {
    trie_it_->Reset();
    Clear();
  }

 private:
  // Moves to the first key from the current one that the access keeps.
  void ToNextValueRange() {
    for (; !trie_it_->Done(); trie_it_->Next()) {
      unsigned node;
      if (trie_it_->GetNodeId(&node) && access_.FirstPosition(node, &start_, &count_, &position_)) {
        return;
      }
      Clear();
    }
  }
  void Clear() {
    start_ = 0;
    count_ = 0;
    position_ = 0;
  }
  bool ValueNode(uint32_t* node) const {
    unsigned key_node;
    return !trie_it_->Done() && trie_it_->GetNodeId(&key_node) &&
           access_.ValueNodeAt(key_node, start_, count_, position_, node);
  }

  Access access_;
  scoped_destroyable_ptr<TrieInterface::Iterator> trie_it_;
  uint32_t start_ = 0;
  uint32_t count_ = 0;
  uint32_t position_ = 0;
};

template <typename Access>
class RankedBFSKeyIterator : public TrieForwardingBFSIterator {
 public:
  RankedBFSKeyIterator(Access access, TrieInterface::BFSIterator* trie_it,
                       const DictionaryInterface::BFSIteratorOptions& options)
      : TrieForwardingBFSIterator(trie_it), access_(std::move(access)), options_(options) {}

  void PrepareEntries(int vertex) override {
    trie_it_->PrepareEntries(vertex);
    Release();
    multi_edge_count_ = 0;
    for (; !trie_it_->Done(); trie_it_->Next()) {
      MatchedNode node;
      unsigned key_node;
      unsigned status_id;
      if (!trie_it_->GetNodeId(&key_node) || !trie_it_->GetStatusId(&status_id) ||
          !access_.FirstPosition(key_node, &node.range_start, &node.range_count, &node.position)) {
        continue;
      }
      node.key_node_id = key_node;
      node.status_id = status_id;
      trie_it_->GetKey(&node.key);
      float weight = 0;
      trie_it_->GetPathWeight(status_id, &weight);
      if (options_.best_path_recorder != nullptr) {
        lib::lattice::Range range;
        if (trie_it_->GetPathRange(status_id, &range)) {
          weight += options_.best_path_recorder->GetBestScoreFromStart(range.begin);
        }
      }
      node.exact_match = trie_it_->IsKeyExactMatch();
      if (!node.exact_match) weight += options_.non_exact_match_penalty;
      node.path_weight = weight;
      node.multi_edge = Access::kLimitsMultiEdges &&
                        (trie_it_->GetBitwiseProperty(status_id) & 1) != 0 &&
                        trie_it_->GetInputEdgeCount(status_id) > 1;
      Update(&node);
      nodes_.push_back(std::move(node));
      heap_.push_back(nodes_.size() - 1);
    }
    std::make_heap(heap_.begin(), heap_.end(), Less());
  }
  void ResetFrom(int vertex) override {
    trie_it_->ResetFrom(vertex);
    Release();
  }
  bool GetStatusId(uint32_t* status_id) const override {
    if (Done()) return false;
    *status_id = Top().status_id;
    return true;
  }
  bool GetKey(std::string* key) const override {
    if (Done()) return false;
    *key = Top().key;
    return true;
  }
  bool GetValue(std::string* value) const override {
    return !Done() && Top().has_value_node && access_.ValueOf(Top().value_node_id, value);
  }
  bool GetKeyValuePayload(MemoryChunk* payload) const override {
    return !Done() &&
           access_.KeyValuePayloadAt(Top().range_start, Top().range_count, Top().position, payload);
  }
  bool GetValuePayload(MemoryChunk* payload) const override {
    return !Done() && Top().has_value_node && access_.ValuePayloadOf(Top().value_node_id, payload);
  }
  bool GetEntryId(uint64_t* entry_id) const override {
    if (Done()) return false;
    *entry_id = dictionary_utils::MakeKeyEntryId(Top().key_node_id, Top().position);
    return true;
  }
  bool GetValueFingerprint(uint16_t* fingerprint) const override {
    return !Done() && Top().has_value_node &&
           access_.FingerprintOf(Top().value_node_id, fingerprint);
  }
  float GetRankingScore() const override { return Done() ? 0 : Top().ranking_score; }
  bool IsKeyExactMatch() const override { return !Done() && Top().exact_match; }
  void Next() override {
    if (Done()) return;
    MatchedNode& top = nodes_[heap_.front()];
    ++top.position;
    if (top.multi_edge) {
      ++multi_edge_count_;
      if (options_.max_multi_edge_entries >= 1 &&
          multi_edge_count_ >= options_.max_multi_edge_entries) {
        heap_.erase(std::remove_if(heap_.begin(), heap_.end(),
                                   [this](size_t i) { return nodes_[i].multi_edge; }),
                    heap_.end());
        std::make_heap(heap_.begin(), heap_.end(), Less());
        return;
      }
    }
    std::pop_heap(heap_.begin(), heap_.end(), Less());
    if (top.position < top.range_count) {
      Update(&top);
      std::push_heap(heap_.begin(), heap_.end(), Less());
    } else {
      heap_.pop_back();
    }
  }
  bool Done() const override { return heap_.empty(); }

 private:
  struct MatchedNode {
    uint32_t range_start = 0;
    uint32_t range_count = 0;
    uint32_t position = 0;
    uint32_t status_id = 0;
    uint32_t key_node_id = 0;
    std::string key;
    bool exact_match = false;
    float path_weight = 0;
    float ranking_score = 0;
    bool has_value_node = false;
    uint32_t value_node_id = 0;
    bool multi_edge = false;
  };
  // Heap order over indexes into nodes_: the highest ranking score on top.
  struct ByScore {
    const std::vector<MatchedNode>* nodes;
    bool operator()(size_t a, size_t b) const {
      return (*nodes)[a].ranking_score < (*nodes)[b].ranking_score;
    }
  };

  ByScore Less() const { return ByScore{&nodes_}; }
  const MatchedNode& Top() const { return nodes_[heap_.front()]; }
  void Release() {
    // clear() keeps the records' storage for the next vertex.
    nodes_.clear();
    heap_.clear();
  }
  void Update(MatchedNode* node) const {
    node->has_value_node =
        access_.ValueNodeAt(node->key_node_id, node->range_start, node->range_count, node->position,
                            &node->value_node_id);
    node->ranking_score = node->path_weight;
    if (options_.ranking_score_function) {
      MemoryChunk key_value_payload;
      MemoryChunk value_payload;
      if (node->has_value_node) {
        access_.KeyValuePayloadAt(node->range_start, node->range_count, node->position,
                                  &key_value_payload);
        access_.ValuePayloadOf(node->value_node_id, &value_payload);
      }
      node->ranking_score += options_.ranking_score_function(key_value_payload, value_payload);
    }
  }

  Access access_;
  DictionaryInterface::BFSIteratorOptions options_;
  std::vector<MatchedNode> nodes_;
  std::vector<size_t> heap_;
  int32_t multi_edge_count_ = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_KEY_LIST_ITERATORS_H_
