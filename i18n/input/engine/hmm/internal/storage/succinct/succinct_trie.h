// A read-only succinct trie over marisa-trie images, mapped in place: the
// LOUDS tree, terminal and link flags, bases and extras, a text or binary
// tail or further tries, and the cache. Key ids, reverse look-ups and the
// order of predictive search are those of the images' own library.
//
//   SuccinctTrie trie;
//   if (trie.Map(data, size) == 0) ...;  // not a sound image
//   Agent agent;
//   agent.set_query("abc");
//   if (trie.lookup(agent)) agent.key_id();
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_SUCCINCT_SUCCINCT_TRIE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_SUCCINCT_SUCCINCT_TRIE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/input/engine/lib/trie_image.h"

namespace i18n_input::engine::succinct {

// A query, the key found for it and the search position between calls.
class Agent {
 public:
  // A saved search position.
  struct StateData {
    uint64_t node_id = 0;
    uint64_t query_pos = 0;
    uint64_t pending_link_node = UINT32_MAX;  // a node with a multi-byte label, or all ones
    int32_t wildcard = -1;                    // the query byte that matches any label byte
  };
  // What the node-id reverse look-up gives: the whole key, or only the
  // label of the edge into the node.
  enum ReverseLookupType : int32_t { kEdge = 0, kWholeKey = 1 };

  void set_query(std::string_view query) {
    query_ = query;
    status_ = kReady;
  }
  // A longer query with the same beginning, keeping the search position:
  // the incremental walks go on from where they stopped.
  void extend_query(std::string_view query) { query_ = query; }
  void set_query(size_t key_id) {
    query_id_ = key_id;
    status_ = kReady;
  }
  void set_reverse_lookup_type(ReverseLookupType type) {
    reverse_lookup_type_ = type;
    status_ = kReady;
  }
  void store_state(StateData* out) const {
    out->node_id = node_id_;
    out->query_pos = query_pos_;
    out->pending_link_node = pending_link_;
    out->wildcard = wildcard_;
  }
  // After set_query, which forgets the position.
  void restore_state(const StateData& state) {
    node_id_ = static_cast<size_t>(state.node_id);
    query_pos_ = static_cast<size_t>(state.query_pos);
    pending_link_ = static_cast<uint32_t>(state.pending_link_node);
    wildcard_ = state.wildcard;
    status_ = kRestored;
  }
  std::string_view query() const { return query_; }
  size_t query_id() const { return query_id_; }
  std::string_view key() const { return key_; }
  size_t key_id() const { return key_id_; }

 private:
  friend class SuccinctTrie;
  friend struct TrieWalk;

  enum Status {
    kReady = 0,
    kPredicting = 2,
    kEnumerating = 3,
    kIncremental = 4,
    kPredictionEnded = 6,
    kEnumerationEnded = 7,
    kWildcardEnded = 8,
    kRestored = 9,
  };
  static constexpr uint32_t kNoNode = UINT32_MAX;
  struct History {
    uint32_t node_id = 0;
    uint32_t louds_pos = 0;
    uint32_t key_pos = 0;
    uint32_t link_id = UINT32_MAX;
    uint32_t key_id = UINT32_MAX;
  };

  void set_key(size_t key_id) {
    key_ = std::string_view(key_buf_);
    key_id_ = key_id;
  }

  std::string_view query_;
  size_t query_id_ = 0;
  std::string_view key_;
  size_t key_id_ = 0;
  // The search position.
  Status status_ = kReady;
  size_t node_id_ = 0;
  size_t query_pos_ = 0;
  std::string key_buf_;
  std::vector<History> history_;
  // The wildcard look-up's LOUDS position.
  size_t history_pos_ = 0;
  ReverseLookupType reverse_lookup_type_ = kWholeKey;
  // The LOUDS position of the current child in child enumeration; the
  // current candidate in wildcard look-up.
  int64_t sibling_cursor_ = 0;
  uint32_t pending_link_ = kNoNode;
  int32_t wildcard_ = -1;
};

class SuccinctTrie {
 public:
  // Maps the image at `data`, which must outlive the trie; the bytes the
  // image spans, or 0 (the trie unchanged) when it is not a sound image.
  size_t Map(const uint8_t* data, size_t size);
  bool mapped() const { return top_.num_nodes() != 0; }
  size_t num_keys() const { return mapped() ? top_.terminals.num_1s() : 0; }
  size_t num_nodes() const { return top_.num_nodes(); }

  // The query is a key: its id is the agent's key id.
  bool lookup(Agent& agent) const;
  // The key of the agent's query id; false when there is no such key.
  bool reverse_lookup(Agent& agent) const;
  // The next key starting with the query, in the order of the tree; false
  // when there are no more.
  bool predictive_search(Agent& agent) const;

  // The walks that go on from where the agent stopped. Look-ups answer 0
  // when the query is a key, 1 when it is a proper prefix of one, 2 when no
  // key starts with it.
  //
  // Continues from the agent's node and query position (a restored
  // position, or the previous call's); a query ending inside a multi-byte
  // label keeps that node pending, so a longer query continues inside it.
  int incremental_lookup(Agent& agent) const;
  // The query ends with the agent's wildcard byte: each call answers for
  // one child of the node the rest of the query reaches, in node order.
  int incremental_lookup_with_wildcard(Agent& agent) const;
  // The children of the node given as query id, one per call, each with
  // its edge label as key and its node id in the agent's position.
  bool traverse_by_node_id(Agent& agent) const;
  // The key (or edge label) of the node given as query id.
  bool reverse_lookup_by_node_id(Agent& agent) const;
  // The key id of the node given as query id, when it is a key.
  bool lookup_key_id_by_node_id(Agent& agent) const;
  // The node id of the agent's position.
  static size_t node_id(const Agent& agent) { return agent.node_id_; }
  static size_t query_pos(const Agent& agent) { return agent.query_pos_; }
  static uint32_t pending_link(const Agent& agent) { return agent.pending_link_; }

 private:
  int IncrementalLookup(Agent& agent) const;
  int ReportCandidate(Agent& agent, size_t child) const;
  void KeyOf(Agent& agent, size_t node_id) const;
  void EdgeOf(Agent& agent, size_t node_id) const;

  TrieLevel top_;
};

}  // namespace i18n_input::engine::succinct

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_SUCCINCT_SUCCINCT_TRIE_H_
