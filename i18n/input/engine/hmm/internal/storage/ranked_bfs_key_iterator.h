// RankedBFSKeyIterator: the breadth-first key iterator of the static
// dictionaries. At each vertex it takes the keys the trie search ends
// there, weighs each by its path (plus the best score up to the path's
// start and a penalty for a prefix match), and yields their (key, value)
// pairs from a max-heap of ranking scores: a key's pairs in list order,
// interleaved with other keys by score.
//
//   class MyDictionary::BFSKeyIterator
//       : public RankedBFSKeyIterator<MyDictionary::BFSKeyIterator> {
//     // FirstPosition, ValueNodeAt, KeyValuePayloadAt, ValuePayloadOf,
//     // ValueOf and FingerprintOf say what a list position holds.
//   };
//
// The derived class (CRTP) answers for its dictionary; kLimitsMultiEdges
// turns on the limit on entries from multi-edge paths.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_RANKED_BFS_KEY_ITERATOR_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_RANKED_BFS_KEY_ITERATOR_H_

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/trie_forwarding_bfs_iterator.h"
#include "i18n/input/engine/hmm/internal/storage/trie_interface.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_best_path_recorder.h"
#include "i18n/input/engine/hmm/public/dictionary_interface.h"
#include "i18n/input/engine/hmm/public/dictionary_utils.h"
#include "i18n/input/engine/lib/memory_chunk.h"

namespace i18n_input::engine::hmm {

// PrepareEntries fills the heap for one vertex, the getters describe the pair on top, and Next
// moves on until Done. Each key has at most one pair in the heap, which is what keeps its list
// order: if key A has pairs scoring 1 then 5 and key B one scoring 3, the order is B's 3, A's 1,
// A's 5.
template <typename Derived>
class RankedBFSKeyIterator : public TrieForwardingBFSIterator {
 public:
  RankedBFSKeyIterator(TrieInterface::BFSIterator* trie_it,
                       const DictionaryInterface::BFSIteratorOptions& options)
      : TrieForwardingBFSIterator(trie_it), options_(options) {}

  // Runs the trie iterator to its end at this vertex and copies what is needed into nodes_, since
  // the heap needs all the keys scored before the first can be yielded.
  void PrepareEntries(int vertex) override {
    trie_it_->PrepareEntries(vertex);
    Release();
    multi_edge_count_ = 0;
    for (; !trie_it_->Done(); trie_it_->Next()) {
      MatchedNode node;
      unsigned key_node;
      unsigned status_id;
      // A key without a node, a status or a first position never enters the heap.
      if (!trie_it_->GetNodeId(&key_node) || !trie_it_->GetStatusId(&status_id) ||
          !self().FirstPosition(key_node, &node.range_start, &node.range_count, &node.position)) {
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
          // Adding the best score up to where the path begins makes paths with different starts
          // comparable. A path without a range keeps its own weight.
          weight += options_.best_path_recorder->GetBestScoreFromStart(range.begin);
        }
      }
      node.exact_match = trie_it_->IsKeyExactMatch();
      // The penalty is added, so a negative value ranks prefix matches lower: weight -2, best
      // score -3 and penalty -1 give -6.
      if (!node.exact_match) weight += options_.non_exact_match_penalty;
      node.path_weight = weight;
      // When the derived class turns the limit off, this is false without asking the trie
      // iterator.
      node.multi_edge = Derived::kLimitsMultiEdges &&
                        (trie_it_->GetBitwiseProperty(status_id) & 1) != 0 &&
                        trie_it_->GetInputEdgeCount(status_id) > 1;
      // The score has to be set before the heap is built, as it is the only thing the heap
      // compares.
      Update(&node);
      nodes_.push_back(std::move(node));
      // The heap holds indexes because nodes_ may reallocate while it grows, and because moving an
      // index is cheaper than moving a record with its string.
      heap_.push_back(nodes_.size() - 1);
    }
    std::make_heap(heap_.begin(), heap_.end(), Less());
  }
  void ResetFrom(int vertex) override {
    trie_it_->ResetFrom(vertex);
    // Dropping the old entries leaves Done true until the next PrepareEntries.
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
    return !Done() && Top().has_value_node && self().ValueOf(Top().value_node_id, value);
  }
  bool GetKeyValuePayload(MemoryChunk* payload) const override {
    // Unlike the value getters, this one works from the list position and does not need a value
    // node.
    return !Done() && self().KeyValuePayloadAt(Top().range_start, Top().range_count,
                                               Top().position, payload);
  }
  bool GetValuePayload(MemoryChunk* payload) const override {
    return !Done() && Top().has_value_node && self().ValuePayloadOf(Top().value_node_id, payload);
  }
  bool GetEntryId(uint64_t* entry_id) const override {
    // The position is part of the id, as the pairs of one key share its key node.
    if (Done()) return false;
    *entry_id = dictionary_utils::MakeKeyEntryId(Top().key_node_id, Top().position);
    return true;
  }
  bool GetValueFingerprint(uint16_t* fingerprint) const override {
    return !Done() && Top().has_value_node && self().FingerprintOf(Top().value_node_id, fingerprint);
  }
  // Zero can also be a real score, so callers should tell the end by Done.
  float GetRankingScore() const override { return Done() ? 0 : Top().ranking_score; }
  bool IsKeyExactMatch() const override { return !Done() && Top().exact_match; }
  void Next() override {
    if (Done()) return;
    MatchedNode& top = nodes_[heap_.front()];
    // Moving the position while the node is still on top is harmless to the heap, which compares
    // only scores. The score itself must not change until pop_heap has taken the node out of the
    // ordering.
    ++top.position;
    if (top.multi_edge) {
      ++multi_edge_count_;
      // A limit below 1 means no limit. With a limit of 2, passing the second multi-edge pair
      // removes every multi-edge node, the current top included, so nothing is left to pop.
      // Erasing breaks the heap order, hence the rebuild.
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
    // pop_heap has moved the node's index to the back. If pairs remain, it is rescored and pushed
    // again from there; otherwise the index is dropped and its record stays in nodes_ until
    // Release.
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
    // Fixed for the key, while ranking_score is worked out again for each position.
    float path_weight = 0;
    float ranking_score = 0;
    // value_node_id is meaningful only while this is true.
    bool has_value_node = false;
    uint32_t value_node_id = 0;
    bool multi_edge = false;
  };
  // Heap order over indexes into nodes_: the highest ranking score on top.
  struct ByScore {
    // Points at the vector, not its elements, so it stays valid when the vector reallocates.
    const std::vector<MatchedNode>* nodes;
    bool operator()(size_t a, size_t b) const {
      return (*nodes)[a].ranking_score < (*nodes)[b].ranking_score;
    }
  };

  const Derived& self() const { return static_cast<const Derived&>(*this); }
  ByScore Less() const { return ByScore{&nodes_}; }
  // Requires a heap that is not empty, so callers test Done first.
  const MatchedNode& Top() const { return nodes_[heap_.front()]; }
  void Release() {
    // clear() keeps the records' storage for the next vertex.
    nodes_.clear();
    heap_.clear();
  }
  void Update(MatchedNode* node) const {
    node->has_value_node = self().ValueNodeAt(node->key_node_id, node->range_start,
                                              node->range_count, node->position,
                                              &node->value_node_id);
    // Starts afresh from the path weight, so scores do not pile up over positions: a path weight
    // of -2 with function results -1 and then -4 gives -3 and then -6.
    node->ranking_score = node->path_weight;
    if (options_.ranking_score_function) {
      MemoryChunk key_value_payload;
      MemoryChunk value_payload;
      // A pair without a value node is still scored, with both payloads left as
      // default-constructed chunks.
      if (node->has_value_node) {
        self().KeyValuePayloadAt(node->range_start, node->range_count, node->position,
                                 &key_value_payload);
        self().ValuePayloadOf(node->value_node_id, &value_payload);
      }
      node->ranking_score += options_.ranking_score_function(key_value_payload, value_payload);
    }
  }

  DictionaryInterface::BFSIteratorOptions options_;
  std::vector<MatchedNode> nodes_;
  std::vector<size_t> heap_;
  // Counts the multi-edge pairs passed at the current vertex, across all its keys.
  int32_t multi_edge_count_ = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_RANKED_BFS_KEY_ITERATOR_H_
