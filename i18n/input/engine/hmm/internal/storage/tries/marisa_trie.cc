/*
 * Maps a stored trie image and its value records out of a memory chunk and answers key, value and
 * node queries on them. Load fills the state that the const queries and the iterators share, and
 * until it succeeds they report failure, zero or null. Two numberings are in use: key ids, which
 * also index the value records, and the trie's own node ids, used for walking. Key iterators
 * extend one query segment by segment, while the breadth-first ones carry sets of positions
 * between pushes and turn a position into a key id when an entry is read.
 */
#include "i18n/input/engine/hmm/internal/storage/tries/marisa_trie.h"

#include <array>
#include <utility>

#include "absl/base/internal/endian.h"
#include "i18n/input/engine/hmm/internal/storage/tries/bfs_trie_iterator_base.h"
#include "i18n/input/engine/hmm/internal/storage/tries/trie_search_status_holder.h"
#include "i18n/input/engine/lib/buffer_utils.h"

namespace i18n_input::engine::hmm {

using succinct::Agent;
using succinct::SuccinctTrie;

namespace {

// Marks a state with no pending link; it equals the default of MarisaSearchStatus::pending_link.
constexpr uint32_t kNoNode = UINT32_MAX;

// Packs a position so that an agent can resume there: the node reached, how many query bytes are
// behind it, the pending link and the wildcard byte, with -1 for no wildcard.
Agent::StateData StateAt(uint64_t node_id, uint64_t query_pos, uint32_t pending_link,
                         int32_t wildcard) {
  Agent::StateData state;
  state.node_id = node_id;
  state.query_pos = query_pos;
  state.pending_link_node = pending_link;
  state.wildcard = wildcard;
  return state;
}

// Writes the bytes and then zeros up to the next multiple of 8, so 20 bytes are followed by 4
// zeros. Load steps over the same padding, so the two must change together. An empty chunk skips
// the first append.
bool AppendPadded(StoragePersisterInterface* persister, const MemoryChunk& chunk) {
  static constexpr uint8_t kZeros[8] = {};
  const size_t size = chunk.GetSize();
  return (size == 0 || persister->Append(chunk.GetConstBasePointer(), size)) &&
         persister->Append(kZeros, buffer_utils::Padding(size, 8));
}

}  // namespace

// Nothing is checked here: the trie must already be mapped on the image, and the values must hold
// value_length bytes for each key id, because GetValue checks the id but not the size of the
// chunk.
MarisaTrie::MarisaTrie(MemoryChunk image, std::unique_ptr<SuccinctTrie> trie, MemoryChunk values,
                       uint64_t value_length)
    : loaded_(true),
      image_chunk_(std::move(image)),
      trie_(std::move(trie)),
      value_chunk_(std::move(values)),
      value_length_(value_length) {}

// Returns the number of bytes used, or 0 on failure. With an image of 20 bytes and 3 keys of
// 2-byte values it returns 16 + 20 + 4 + 6 + 2 = 48. Bytes after that are left alone, so the chunk
// may be longer.
uint64_t MarisaTrie::Load(const MemoryChunk& chunk) {
  const uint8_t* base = chunk.GetConstBasePointer();
  const size_t size = chunk.GetSize();
  if (base == nullptr || size < 16) return 0;
  const uint64_t image_length = absl::little_endian::Load64(base);
  const uint64_t value_length = absl::little_endian::Load64(base + 8);
  size_t offset = 16;
  // Compares by subtracting from what remains, since adding an outside length to the offset could
  // wrap. The order matters: the last subtraction cannot go below zero once image_length is known
  // to fit.
  if (image_length == 0 || image_length > size - offset ||
      buffer_utils::Padding(image_length, 8) > size - offset - image_length) {
    return 0;
  }
  MemoryChunk image = chunk.GetSubChunk(offset, image_length);
  offset += image_length + buffer_utils::Padding(image_length, 8);
  // The image is checked whole before it is used.
  auto trie = std::make_unique<SuccinctTrie>();
  // The trie must use up exactly the stated length; an image with bytes left over is refused too.
  if (trie->Map(image.GetConstBasePointer(), image.GetSize()) != image_length) return 0;
  MemoryChunk values;
  const uint64_t num_keys = trie->num_keys();
  // Tests the product by division before it is formed; a wrapped product could pass the size check
  // below while ids point far past the records. The zero test comes first to avoid dividing by
  // zero.
  if (value_length != 0 && num_keys > UINT64_MAX / value_length) return 0;
  const uint64_t value_bytes = num_keys * value_length;
  // With no keys or a value length of 0 there is no record block, so the offset stays at the end
  // of the padded image.
  if (value_bytes != 0) {
    if (value_bytes > size - offset ||
        buffer_utils::Padding(value_bytes, 8) > size - offset - value_bytes) {
      return 0;
    }
    values = chunk.GetSubChunk(offset, value_bytes);
    offset += value_bytes + buffer_utils::Padding(value_bytes, 8);
  }
  // Members change only after the last check, so a failed Load leaves an earlier loaded trie as it
  // was. The image chunk is kept beside the trie because the trie is mapped on its bytes.
  image_chunk_ = std::move(image);
  trie_ = std::move(trie);
  value_chunk_ = std::move(values);
  value_length_ = value_length;
  loaded_ = true;
  return offset;
}

// Writes the layout Load reads. The head holds the image size without padding, and the value
// length is written even when there are no records.
bool MarisaTrie::Persist(StoragePersisterInterface* persister) const {
  if (persister == nullptr || !loaded_) return false;
  uint8_t head[16];
  absl::little_endian::Store64(head, image_chunk_.GetSize());
  absl::little_endian::Store64(head + 8, value_length_);
  return persister->Append(head, sizeof(head)) && AppendPadded(persister, image_chunk_) &&
         AppendPadded(persister, value_chunk_);
}

// Must add up the same parts as Persist, padding included; it is also the count Load returns for
// this data.
uint64_t MarisaTrie::GetSerializedSizeInBytes() const {
  if (!loaded_) return 0;
  const size_t image = image_chunk_.GetSize();
  const size_t values = value_chunk_.GetSize();
  return 16 + image + buffer_utils::Padding(image, 8) + values + buffer_utils::Padding(values, 8);
}

uint64_t MarisaTrie::Size() const { return loaded_ ? trie_->num_keys() : 0; }

// Takes a key id, not a trie node id. A null key turns the call into a test of whether the id can
// be looked up.
bool MarisaTrie::GetKey(unsigned node_id, std::string* key) const {
  if (!loaded_ || node_id >= trie_->num_keys()) return false;
  Agent agent;
  agent.set_query(size_t{node_id});
  if (!trie_->reverse_lookup(agent)) return false;
  if (key != nullptr) key->assign(agent.key());
  return true;
}

bool MarisaTrie::GetValue(unsigned node_id, unsigned long value_index, MemoryChunk* value) const {
  if (!loaded_ || node_id >= trie_->num_keys() || value_length_ == 0) return false;
  // Records lie in key id order, so id 3 with 4-byte records starts at byte 12. The product is
  // 64-bit because value_length_ is. There is one record per key, and value_index is not
  // consulted.
  if (value != nullptr) *value = value_chunk_.GetSubChunk(node_id * value_length_, value_length_);
  return true;
}

// The walk starts at node 0. A trie without keys reports no root.
bool MarisaTrie::GetRootTraversableNodeId(unsigned* id) const {
  if (!loaded_ || trie_->num_keys() == 0) return false;
  if (id != nullptr) *id = 0;
  return true;
}

bool MarisaTrie::GetChildrenByTraversableNodeId(unsigned id, std::vector<std::string>* edge_labels,
                                                std::vector<unsigned>* child_ids) const {
  if (!loaded_ || edge_labels == nullptr || child_ids == nullptr) return false;
  edge_labels->clear();
  child_ids->clear();
  Agent agent;
  agent.set_query(size_t{id});
  // The agent keeps its place among the children, so each call moves to the next one until none is
  // left. Both outputs are filled in step: label i leads to child i. A leaf gives empty outputs
  // and false.
  while (trie_->traverse_by_node_id(agent)) {
    edge_labels->emplace_back(agent.key());
    child_ids->push_back(static_cast<unsigned>(SuccinctTrie::node_id(agent)));
  }
  return !child_ids->empty();
}

// Here the id is a trie node id, so the result may be a mere prefix of keys and need not be a key
// itself.
bool MarisaTrie::GetKeyByTraversableNodeId(unsigned id, std::string* key) const {
  if (!loaded_) return false;
  Agent agent;
  agent.set_query(size_t{id});
  if (!trie_->reverse_lookup_by_node_id(agent)) return false;
  if (key != nullptr) key->assign(agent.key());
  return true;
}

bool MarisaTrie::GetIncomeEdgeByTraversableNodeId(unsigned id, std::string* edge) const {
  if (!loaded_) return false;
  Agent agent;
  // Narrows the reverse look-up to the label leading into the node; without it the agent would
  // give the whole path, as in GetKeyByTraversableNodeId.
  agent.set_reverse_lookup_type(Agent::kEdge);
  agent.set_query(size_t{id});
  if (!trie_->reverse_lookup_by_node_id(agent)) return false;
  if (edge != nullptr) edge->assign(agent.key());
  return true;
}

// Bridges the two numberings: takes a trie node id and gives the key id that GetKey and GetValue
// expect. It fails for a node that has no key id.
bool MarisaTrie::GetNodeIdByTraversableNodeId(unsigned id, unsigned* node_id) const {
  if (!loaded_) return false;
  Agent agent;
  agent.set_query(size_t{id});
  if (!trie_->lookup_key_id_by_node_id(agent)) return false;
  if (node_id != nullptr) *node_id = static_cast<unsigned>(agent.key_id());
  return true;
}

// Key iterators: each pushed segment is looked up from the node and query
// position the previous one reached.
class MarisaTrie::IteratorBase : public TrieInterface::Iterator {
 public:
  explicit IteratorBase(const MarisaTrie* trie) : trie_(trie) {}

  // A failed segment is cut off again, so the earlier segments stay and a different one can be
  // tried. The iterator is then Done() all the same, because the failed Lookup has cleared found_.
  bool Push(absl::string_view segment) override {
    const size_t before = query_.size();
    query_.append(segment.data(), segment.size());
    if (!Lookup()) {
      query_.resize(before);
      return false;
    }
    segments_.push_back({segment.size(), SuccinctTrie::node_id(agent_),
                         SuccinctTrie::query_pos(agent_)});
    return true;
  }
  // Shortens the query without a new look-up, so the iterator is Done() afterwards even if the
  // remaining text is a key. found_ is cleared even when there is nothing to pop.
  bool Pop() override {
    found_ = false;
    if (segments_.empty()) return false;
    query_.resize(query_.size() - segments_.back()[0]);
    segments_.pop_back();
    return true;
  }
  uint64_t GetNumQuerySegments() const override { return segments_.size(); }
  // The key accessors answer only while positioned on a key.
  bool GetKey(std::string* key) const override {
    if (!found_) return false;
    if (key != nullptr) key->assign(agent_.key());
    return true;
  }
  bool GetValue(MemoryChunk* value) const override {
    return found_ && trie_->GetValue(static_cast<unsigned>(agent_.key_id()), 0, value);
  }
  bool GetValueIndex(unsigned long* value_index) const override {
    if (!found_) return false;
    // Index 0 is the sole value index, as a key has one record at most.
    if (value_index != nullptr) *value_index = 0;
    return true;
  }
  bool GetNodeId(unsigned* node_id) const override {
    if (!found_) return false;
    if (node_id != nullptr) *node_id = static_cast<unsigned>(agent_.key_id());
    return true;
  }
  bool Done() const override { return !found_; }
  // The agent keeps its old state, which does no harm because Lookup gives it the query afresh.
  void Reset() override {
    found_ = false;
    query_.clear();
    segments_.clear();
  }

 protected:
  // Looks the query up; false when no key starts with it.
  virtual bool Lookup() = 0;

  // Borrowed, so the trie must outlive its iterators.
  const MarisaTrie* trie_;
  Agent agent_;
  // The accepted segments joined together; its size is the sum of the lengths in segments_, which
  // Pop relies on.
  std::string query_;
  // Per segment: its length, then the node and query position it reached.
  std::vector<std::array<uint64_t, 3>> segments_;
  bool found_ = false;
};

class MarisaTrie::ExactMatchIterator : public MarisaTrie::IteratorBase {
 public:
  using IteratorBase::IteratorBase;
  // An exact query matches one key at most, so any step ends the iteration.
  void Next() override { found_ = false; }

 private:
  // Resumes at the node and query position saved by the last segment: after "ab", pushing "c" does
  // not walk again the bytes already passed. With no segments it starts at node 0, position 0.
  bool Lookup() override {
    agent_.set_query(query_);
    agent_.restore_state(segments_.empty()
                             ? StateAt(0, 0, kNoNode, -1)
                             : StateAt(segments_.back()[1], segments_.back()[2], kNoNode, -1));
    const int result = trie_->trie_->incremental_lookup(agent_);
    // 0 means the query is a key and 2 that no key starts with it. Any other result is a proper
    // prefix: the push succeeds, so more can be added, yet the iterator is Done().
    found_ = result == 0;
    return result != 2;
  }
};

class MarisaTrie::PrefixIterator : public MarisaTrie::IteratorBase {
 public:
  using IteratorBase::IteratorBase;
  // found_ is tested first so that a finished search is not advanced again.
  void Next() override { found_ = found_ && trie_->trie_->predictive_search(agent_); }

 private:
  // Searches the whole joined query anew instead of resuming from the saved positions, and stops
  // on the first completion. Next then draws the others from the same agent.
  bool Lookup() override {
    agent_.set_query(query_);
    found_ = trie_->trie_->predictive_search(agent_);
    return found_;
  }
};

// The caller owns the iterator, which keeps a pointer to this trie. An unloaded trie or another
// look-up type gives null.
TrieInterface::Iterator* MarisaTrie::GetKeyIterator(LookupType type) const {
  if (!loaded_) return nullptr;
  switch (type) {
    case kExactMatch:
      return new ExactMatchIterator(this);
    case kPrefixMatch:
      return new PrefixIterator(this);
    default:
      return nullptr;
  }
}

// One whole-key look-up: the iterator's copies of the query and its
// per-segment records are not needed here.
bool MarisaTrie::GetNodeId(absl::string_view key, unsigned* node_id) const {
  if (!loaded_) return false;
  Agent agent;
  agent.set_query(std::string_view(key.data(), key.size()));
  if (!trie_->lookup(agent)) return false;
  if (node_id != nullptr) *node_id = static_cast<unsigned>(agent.key_id());
  return true;
}

// Breadth-first search: each status holds the trie positions a path's
// text reaches (several where a wildcard matched several labels).
class MarisaTrie::BFSIteratorBase
    : public BFSTrieIteratorBase<TrieSearchStatusHolder<MarisaSearchStatus>> {
 public:
  using Holder = TrieSearchStatusHolder<MarisaSearchStatus>;

  BFSIteratorBase(const MarisaTrie* trie, const BFSIteratorOptions& options)
      : BFSTrieIteratorBase(options), trie_(trie), wildcard_(options.wildcard_char) {}

 protected:
  bool PushFromRoot(const absl::string_view& text, Holder* to_state) override {
    Holder root;
    root.Add(MarisaSearchStatus{});
    // Nothing is carried over at the root; bytes left from an earlier push would shift the query
    // positions.
    query_buffer_.clear();
    return PushInternal(text, root, to_state);
  }

  bool Push(const absl::string_view& text, const Holder& from_state, int from_vertex,
            int from_index, Holder* to_state) override {
    bool any = false;
    for (size_t i = 0; i < from_state.size(); ++i) {
      const MarisaSearchStatus& s = from_state[i];
      // The buffer must hold just the bytes this status has not consumed, and that number differs
      // between statuses. Hence each is pushed alone, and one whose bytes cannot be rebuilt is
      // passed over.
      if (!QuerySuffix(from_vertex, from_index, s.unconsumed, &query_buffer_)) continue;
      Holder one;
      one.Add(s);
      if (PushInternal(text, one, to_state)) any = true;
    }
    return any;
  }

  // The last `length` bytes of the query of a status.
  bool QuerySuffix(int vertex, int index, size_t length, std::string* out) const {
    out->clear();
    // Succeeds without rebuilding the path's text, as nothing of it is needed.
    if (length == 0) return true;
    std::string query;
    if (!GetQuery(vertex, index, &query) || query.size() < length) return false;
    out->assign(query, query.size() - length, length);
    return true;
  }

  // Walks `text` from each status of `in`, one wildcard-ended piece at a
  // time, adding the positions reached to `out`.
  bool PushInternal(absl::string_view text, const Holder& in, Holder* out) {
    if (in.empty()) return false;
    size_t piece_length = text.size();
    if (wildcard_ >= 0) {
      const size_t at = text.find(static_cast<char>(wildcard_ & 0xFF));
      // The piece ends just after the wildcard, so "a?b" is walked as "a?" and then "b". The
      // wildcard can reach several nodes, and the rest must go on from each of them.
      if (at != absl::string_view::npos) piece_length = at + 1;
    }
    const size_t before = query_buffer_.size();
    absl::string_view query = text;
    // Joins the carried bytes and this piece. Text with no carry and no further piece is used in
    // place; otherwise the buffer must grow, since the next round reads the earlier pieces from
    // it.
    if (!query_buffer_.empty() || piece_length < text.size()) {
      query_buffer_.append(text.data(), piece_length);
      query = query_buffer_;
    }
    const bool whole = piece_length == text.size();
    Holder rest;
    // Positions after an inner piece are kept apart, so that the caller's set receives just those
    // reached by the complete text.
    Holder* target = whole ? out : &rest;
    bool stored = false;
    for (size_t i = 0; i < in.size(); ++i) {
      const MarisaSearchStatus& s = in[i];
      // Such a status would begin before the start of the buffer, and the subtraction below would
      // wrap.
      if (s.unconsumed > before) continue;
      search_agent_.set_query(std::string_view(query.data(), query.size()));
      // Resumes at the first unconsumed byte: with "a?" in the buffer and 1 byte unconsumed, the
      // walk restarts at position 1 and reads the wildcard again.
      search_agent_.restore_state(StateAt(s.node_id, before - s.unconsumed, s.pending_link, wildcard_));
      auto store = [&](int result) {
        MarisaSearchStatus next;
        next.node_id = static_cast<uint32_t>(SuccinctTrie::node_id(search_agent_));
        next.unconsumed =
            static_cast<uint16_t>(query.size() - SuccinctTrie::query_pos(search_agent_));
        next.is_key = result == 0;
        next.pending_link = SuccinctTrie::pending_link(search_agent_);
        target->Add(next);
        stored = true;
      };
      // The cast makes a negative wildcard a large number, so "no wildcard" takes the plain
      // look-up with its single result.
      if (static_cast<uint32_t>(wildcard_) > 255) {
        const int result = trie_->trie_->incremental_lookup(search_agent_);
        if (result != 2) store(result);
      } else {
        // The agent goes on from its last match, so each turn gives another position until 2 ends
        // the loop.
        for (int result; (result = trie_->trie_->incremental_lookup_with_wildcard(search_agent_)) != 2;) {
          store(result);
        }
      }
    }
    if (whole) return stored;
    // If no position was stored, the set passed on is empty and the next call returns false at
    // once.
    return PushInternal(text.substr(piece_length), rest, out);
  }

  // The next key status of the entry set, from the cursor on.
  bool FindNextMatchedEntry() {
    // Steps before it looks: from -1 the search begins at status 0, and later calls continue
    // behind the current entry.
    for (++cursor_; entry_set_ != nullptr && static_cast<size_t>(cursor_) < entry_set_->size();
         ++cursor_) {
      const MarisaSearchStatus& s = (*entry_set_)[cursor_];
      if (!s.is_key) continue;
      entry_agent_.set_query(size_t{s.node_id});
      if (!trie_->trie_->lookup_key_id_by_node_id(entry_agent_)) continue;
      exact_match_ = true;
      return true;
    }
    exact_match_ = false;
    return false;
  }
  bool PrepareExact(const Holder& state, int vertex, int index) {
    // Keeps the address of the caller's set, which must stay alive and unchanged while its entries
    // are read.
    entry_set_ = &state;
    cursor_ = -1;
    vertex_ = vertex;
    index_ = index;
    return FindNextMatchedEntry();
  }

  bool EntryDone() const override { return !exact_match_; }
  bool GetEntryNodeId(unsigned* node_id) const override {
    if (EntryDone()) return false;
    if (node_id != nullptr) *node_id = static_cast<unsigned>(entry_agent_.key_id());
    return true;
  }
  bool GetEntryValue(MemoryChunk* value) const override {
    return !EntryDone() && trie_->GetValue(static_cast<unsigned>(entry_agent_.key_id()), 0, value);
  }
  bool GetEntryValueIndex(unsigned long* value_index) const override {
    if (EntryDone()) return false;
    if (value_index != nullptr) *value_index = 0;
    return true;
  }

  const MarisaTrie* trie_;
  // A value from 0 to 255 is the byte that matches any label; a negative one turns wildcards off.
  const int32_t wildcard_;
  // Means "on an entry" and drives EntryDone(). In the prefix iterator a completion sets it too,
  // so it does not by itself show an exact match.
  bool exact_match_ = false;
  Agent entry_agent_;
  std::string query_buffer_;
  // Kept apart from entry_agent_, so a push does not disturb the entry being read.
  Agent search_agent_;
  int32_t vertex_ = 0;
  int32_t index_ = 0;
  const Holder* entry_set_ = nullptr;
  int32_t cursor_ = -1;
};

class MarisaTrie::BFSExactMatchIterator : public MarisaTrie::BFSIteratorBase {
 public:
  using BFSIteratorBase::BFSIteratorBase;

 protected:
  // The prefix flag has no effect here; entries are the key statuses of the set.
  bool PrepareEntry(const Holder& state, bool prefix, int vertex, int index) override {
    return PrepareExact(state, vertex, index);
  }
  void NextEntry() override { FindNextMatchedEntry(); }
  // The text as pushed: a wildcard byte stays; the node id names the key.
  bool GetEntryKey(std::string* key) const override {
    return !EntryDone() && key != nullptr && GetQuery(vertex_, index_, key);
  }
  bool IsEntryKeyExactMatch() const override { return exact_match_; }
};

class MarisaTrie::BFSPrefixIterator : public MarisaTrie::BFSIteratorBase {
 public:
  using BFSIteratorBase::BFSIteratorBase;

 protected:
  bool PrepareEntry(const Holder& state, bool prefix, int vertex, int index) override {
    no_prediction_ = !prefix;
    if (no_prediction_) return PrepareExact(state, vertex, index);
    vertex_ = vertex;
    index_ = index;
    entry_set_ = &state;
    exact_match_ = false;
    if (state.empty()) return false;
    const MarisaSearchStatus& s = state[0];
    // The search starts inside the trie at the status's node, so its query is just the bytes not
    // yet consumed, not the whole pushed text.
    if (!QuerySuffix(vertex, index, s.unconsumed, &prediction_text_)) return false;
    entry_agent_.set_query(prediction_text_);
    entry_agent_.restore_state(StateAt(s.node_id, 0, kNoNode, -1));
    prediction_start_ = s.unconsumed;
    exact_match_ = trie_->trie_->predictive_search(entry_agent_);
    // Reports that the search was started; EntryDone() tells whether it found a key.
    return true;
  }
  // Without prediction only the first key status is an entry.
  void NextEntry() override {
    exact_match_ = !no_prediction_ && exact_match_ && trie_->trie_->predictive_search(entry_agent_);
  }
  // The text as pushed, then the completion of the key.
  bool GetEntryKey(std::string* key) const override {
    if (EntryDone() || key == nullptr || !GetQuery(vertex_, index_, key)) return false;
    if (!no_prediction_) {
      const absl::string_view found(entry_agent_.key().data(), entry_agent_.key().size());
      if (found.size() > prediction_start_) {
        // The found text begins with the unconsumed bytes, which the pushed text already has. With
        // "hel" pushed, 1 byte unconsumed and "lp" found, only "p" is added, giving "help".
        key->append(found.data() + prediction_start_, found.size() - prediction_start_);
      }
    }
    return true;
  }
  bool IsEntryKeyExactMatch() const override {
    // A completion no longer than the unconsumed bytes adds nothing, so the pushed text is itself
    // the key.
    return exact_match_ &&
           (no_prediction_ || entry_agent_.key().size() == static_cast<size_t>(prediction_start_));
  }

 private:
  std::string prediction_text_;
  int32_t prediction_start_ = 0;
  bool no_prediction_ = false;
};

// The caller owns the result, which points back to this trie. The look-up type picks the class,
// and types other than the two listed give null.
TrieInterface::BFSIterator* MarisaTrie::GetBFSIterator(const BFSIteratorOptions& options) const {
  if (!loaded_) return nullptr;
  switch (options.lookup_type) {
    case kExactMatch:
      return new BFSExactMatchIterator(this, options);
    case kPrefixMatch:
      return new BFSPrefixIterator(this, options);
    default:
      return nullptr;
  }
}

}  // namespace i18n_input::engine::hmm
