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

#include "i18n/input/engine/hmm/internal/storage/succinct/trie_image.h"

namespace i18n_input::engine::succinct {

// A query, the key found for it and the search position between calls.
class Agent {
 public:
  void set_query(std::string_view query) {
    query_ = query;
    status_ = kReady;
  }
  void set_query(size_t key_id) {
    query_id_ = key_id;
    status_ = kReady;
  }
  std::string_view query() const { return query_; }
  size_t query_id() const { return query_id_; }
  std::string_view key() const { return key_; }
  size_t key_id() const { return key_id_; }

 private:
  friend class SuccinctTrie;
  friend struct TrieWalk;

  enum Status { kReady, kPredicting, kPredictionEnded };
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
  size_t history_pos_ = 0;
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

 private:
  TrieLevel top_;
};

}  // namespace i18n_input::engine::succinct

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_SUCCINCT_SUCCINCT_TRIE_H_
