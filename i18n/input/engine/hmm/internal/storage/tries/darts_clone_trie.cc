/*
 * Answers which byte strings are keys by walking a darts-clone double array, and turns a found key
 * into a record number with a minimal perfect hash. Load, or the constructor that takes chunks,
 * fills the trie; look-ups, iterators and Persist then read that state without changing it.
 * Membership is settled in the array before the hash is asked, because a perfect hash gives some
 * number for strings outside its key set too. The iterators keep a plain pointer to the trie and
 * positions in its array, so the trie must outlive them and must not be loaded again while they
 * are in use.
 */
#include "i18n/input/engine/hmm/internal/storage/tries/darts_clone_trie.h"

#include <utility>
#include <vector>

#include "absl/base/internal/endian.h"
#include "absl/log/log.h"
#include "i18n/input/engine/hmm/internal/storage/tries/bfs_trie_iterator_base.h"
#include "i18n/input/engine/hmm/internal/storage/tries/trie_search_status_holder.h"
#include "i18n/input/engine/lib/buffer_utils.h"

namespace i18n_input::engine::hmm {

namespace {

using DoubleArray = DartsCloneTrie::DoubleArray;

// Follows text's bytes from *node (an empty text stays there); on success
// *node is the node reached and *leaf its leaf value, -1 without one.
bool Walk(const DoubleArray& da, absl::string_view text, size_t* node, int* leaf) {
  // Works on a copy because traverse advances the position with each matching byte, even when a
  // later byte fails; *node must stay as it was on failure.
  size_t pos = *node;
  size_t key_pos = 0;
  // traverse takes length 0 to mean a NUL-terminated key, so an empty view's data() could make it
  // read on through foreign bytes; "" stops at once.
  const int result = text.empty() ? da.traverse("", pos, key_pos, 0)
                                  : da.traverse(text.data(), pos, key_pos, text.size());
  // -2 means that the text leaves the trie, while -1 means that it ends on a node without a leaf,
  // which is still a successful walk.
  if (result == -2) return false;
  *node = pos;
  *leaf = result;
  return true;
}

// The leaf value of node, -1 without one (or for a node outside the array).
int LeafValue(const DoubleArray& da, size_t node) {
  size_t key_pos = 0;
  const int result = da.traverse("", node, key_pos, 0);
  return result < 0 ? -1 : result;
}

// Meaningful for keys of the trie alone: call it after the double array has confirmed the key.
uint32_t HashOf(const MinimalPerfectHash& hash, absl::string_view key) {
  return hash.GetMinimalPerfectHash(key.data(), key.size());
}

}  // namespace

DartsCloneTrie::DartsCloneTrie()
    : double_array_(std::make_unique<DoubleArray>()),
      perfect_hash_(std::make_unique<MinimalPerfectHash>()) {}

DartsCloneTrie::DartsCloneTrie(uint64_t value_length, uint64_t key_count,
                               MemoryChunk double_array, MemoryChunk perfect_hash,
                               MemoryChunk values)
    : loaded_(true),
      key_count_(key_count),
      value_length_(value_length),
      double_array_chunk_(std::move(double_array)),
      perfect_hash_chunk_(std::move(perfect_hash)),
      value_chunk_(std::move(values)),
      double_array_(std::make_unique<DoubleArray>()),
      perfect_hash_(std::make_unique<MinimalPerfectHash>()) {
  // The pointer is taken from the member, since the parameter has been moved from by now. The size
  // goes from bytes to 4-byte units, so 1024 bytes make 256 units; the array does not own them and
  // relies on the chunk member to keep them.
  double_array_->set_array(double_array_chunk_.GetConstBasePointer(),
                           double_array_chunk_.GetSize() / 4);
  perfect_hash_->Load(perfect_hash_chunk_);
}

DartsCloneTrie::~DartsCloneTrie() = default;

// Parses into locals and assigns the members after the last check, so each early return of 0
// leaves the former contents in service.
uint64_t DartsCloneTrie::Load(const MemoryChunk& chunk) {
  const uint8_t* base = chunk.GetConstBasePointer();
  if (base == nullptr || chunk.GetSize() < 16) return 0;
  const uint64_t key_count = absl::little_endian::Load64(base);
  const uint64_t value_length = absl::little_endian::Load64(base + 8);
  // The first block's length header follows the two 8-byte numbers. The helpers move offset past a
  // block and its padding: 20 bytes behind a length at 16 fill 24 to 44, and the next block starts
  // at 48.
  size_t offset = 16;
  MemoryChunk units;
  MemoryChunk hash_image;
  MemoryChunk values;
  if (!buffer_utils::GetSubMemoryChunkWithLengthHeaderAligned(chunk, 8, &offset, &units) ||
      !buffer_utils::GetSubMemoryChunkWithLengthHeaderAligned(chunk, 8, &offset, &hash_image)) {
    return 0;
  }
  auto hash = std::make_unique<MinimalPerfectHash>();
  if (hash->Load(hash_image) == 0) return 0;
  // Without this the product could wrap and pass the size check below: 2^62 keys of 8 bytes would
  // give 2^65, which is 0 in 64 bits. A value length of 0 is let through first, as it would divide
  // by zero.
  if (value_length != 0 && key_count > UINT64_MAX / value_length) return 0;
  const uint64_t value_bytes = key_count * value_length;
  // The records have no length header, so their size comes from the two counts. Comparing it with
  // the bytes left comes before the cast to size_t, which then cannot cut it. The test of offset
  // afterwards also refuses an image that ends inside the final padding.
  if (value_bytes > chunk.GetSize() - offset ||
      !buffer_utils::GetSubMemoryChunkAligned(chunk, static_cast<size_t>(value_bytes), 8, &offset,
                                              &values) ||
      offset > chunk.GetSize()) {
    return 0;
  }
  auto da = std::make_unique<DoubleArray>();
  da->set_array(units.GetConstBasePointer(), units.GetSize() / 4);
  // From here on nothing can be refused. The chunks move into the members because the array points
  // into the units' memory.
  loaded_ = true;
  key_count_ = key_count;
  value_length_ = value_length;
  double_array_ = std::move(da);
  perfect_hash_ = std::move(hash);
  double_array_chunk_ = std::move(units);
  perfect_hash_chunk_ = std::move(hash_image);
  value_chunk_ = std::move(values);
  return offset;
}

// Writes the blocks in the order in which Load reads them. The chain stops at the first failed
// append, so a false return can leave part of the image with the persister.
bool DartsCloneTrie::Persist(StoragePersisterInterface* persister) const {
  if (persister == nullptr || !loaded_) return false;
  uint8_t head[16];
  absl::little_endian::Store64(head, key_count_);
  absl::little_endian::Store64(head + 8, value_length_);
  return persister->Append(head, sizeof(head)) &&
         buffer_utils::PersistMemoryChunkWith8BytesLengthHeaderAligned(double_array_chunk_, 8,
                                                                       persister) &&
         buffer_utils::PersistMemoryChunkWith8BytesLengthHeaderAligned(perfect_hash_chunk_, 8,
                                                                       persister) &&
         buffer_utils::PersistMemoryChunkAligned(value_chunk_, 8, persister);
}

// The size Persist writes: 16 bytes of counts plus two 8-byte length headers make the 32, and the
// three blocks are padded. With blocks of 1024, 20 and 14 bytes that is 32 + 1024 + 24 + 16 =
// 1096.
uint64_t DartsCloneTrie::GetSerializedSizeInBytes() const {
  if (!loaded_) return 0;
  auto padded = [](uint64_t n) { return n + buffer_utils::Padding(n, 8); };
  return 32 + padded(double_array_chunk_.GetSize()) + padded(perfect_hash_chunk_.GetSize()) +
         padded(value_chunk_.GetSize());
}

// A node id is a hash value and cannot be turned back into text; the iterators can report keys
// because they keep the text they followed.
bool DartsCloneTrie::GetKey(unsigned node_id, std::string* key) const {
  LOG(ERROR) << "GetKey is not supported.";
  return false;
}

// Record n starts at n times the value length, so with 2-byte records id 3 reads bytes 6 and 7.
// The id is checked against the key count alone and value_index is ignored; a null value turns the
// call into that range check.
bool DartsCloneTrie::GetValue(unsigned node_id, unsigned long value_index,
                              MemoryChunk* value) const {
  if (!loaded_ || node_id >= key_count_) return false;
  if (value == nullptr) return true;
  // Reuses the out chunk's record when it holds it alone: no allocation.
  if (!value_chunk_.GetSubChunk(node_id * value_length_, value_length_, value)) *value = MemoryChunk();
  return true;
}

// Asks for the leaf value 0, not just any leaf. With "ab" and "abc" stored, "a" walks but yields
// -1, "abd" fails in the walk, and a key stored with the value 5 is turned down as well.
bool DartsCloneTrie::ContainsKey(absl::string_view key) const {
  if (!loaded_) return false;
  size_t node = 0;
  int leaf;
  return Walk(*double_array_, key, &node, &leaf) && leaf == 0;
}

// *node_id is left untouched when the key is absent; a null node_id makes this a plain membership
// test.
bool DartsCloneTrie::GetNodeId(absl::string_view key, unsigned* node_id) const {
  if (!ContainsKey(key)) return false;
  if (node_id != nullptr) *node_id = HashOf(*perfect_hash_, key);
  return true;
}

// A darts-clone array marks the end of a key with the label 0, so a NUL inside a key would clash
// with that mark. Empty text passes.
bool DartsCloneTrie::IsValidKey(absl::string_view text) const {
  return text.find('\0') == absl::string_view::npos;
}

// Exact look-up, segment by segment. Only a key stored with the leaf value 0
// is a result.
class DartsCloneTrie::Iterator : public TrieInterface::Iterator {
 public:
  explicit Iterator(const DartsCloneTrie* trie) : trie_(trie) {}

  // Goes on from the node of the last segment, or from the root at position 0. After Push("ab")
  // and Push("c"), starts_ is {0, 2} and key_ is "abc". A failed Push leaves the three stacks
  // alone, so another segment can be tried from the same place, but it ends the current match.
  bool Push(absl::string_view segment) override {
    size_t node = nodes_.empty() ? 0 : nodes_.back();
    int leaf;
    if (!Walk(*trie_->double_array_, segment, &node, &leaf)) {
      status_ = -2;
      return false;
    }
    status_ = leaf;
    // The cached hash belonged to the shorter key.
    node_id_ = -1;
    nodes_.push_back(node);
    starts_.push_back(key_.size());
    key_.append(segment.data(), segment.size());
    return true;
  }
  // The remaining segments are not looked up again: done until a Push.
  bool Pop() override {
    status_ = -2;
    node_id_ = -1;
    if (nodes_.empty()) return false;
    // Cuts the key back to its length before the last segment, from "abc" to "ab" in the case
    // above.
    key_.resize(starts_.back());
    starts_.pop_back();
    nodes_.pop_back();
    return true;
  }
  uint64_t GetNumQuerySegments() const override { return nodes_.size(); }
  // Gives the pushed text whether or not it is a key, also after a failed Push or once Done.
  bool GetKey(std::string* key) const override {
    if (key != nullptr) *key = key_;
    return true;
  }
  bool GetValue(MemoryChunk* value) const override {
    unsigned node_id;
    return GetNodeId(&node_id) && trie_->GetValue(node_id, 0, value);
  }
  bool GetValueIndex(unsigned long* value_index) const override {
    if (value_index != nullptr) *value_index = 0;
    return true;
  }
  bool GetNodeId(unsigned* node_id) const override {
    if (status_ != 0) return false;
    // Hashing waits until an id is wanted and is then done once per match. The 64-bit field keeps
    // -1 apart from every 32-bit hash value.
    if (node_id_ < 0) node_id_ = HashOf(*trie_->perfect_hash_, key_);
    if (node_id != nullptr) *node_id = static_cast<unsigned>(node_id_);
    return true;
  }
  bool Done() const override { return status_ != 0; }
  // An exact look-up has at most one result, so moving on ends it; the pushed segments stay.
  void Next() override { status_ = -2; }
  void Reset() override {
    key_.clear();
    starts_.clear();
    nodes_.clear();
    status_ = -2;
    node_id_ = -1;
  }

 private:
  // Not owned.
  const DartsCloneTrie* trie_;
  std::string key_;
  // Length of key_ before each pushed segment; grows and shrinks together with nodes_.
  std::vector<uint64_t> starts_;
  std::vector<uint64_t> nodes_;
  // -2 no match, -1 a prefix only, else the leaf value.
  int32_t status_ = -2;
  // The perfect hash of the key, computed on first request.
  mutable int64_t node_id_ = -1;
};

// Exact look-up where a segment equal to the wildcard stands for each of its
// expansions: several paths are followed at once.
class DartsCloneTrie::WildcardIterator : public TrieInterface::Iterator {
 public:
  WildcardIterator(const DartsCloneTrie* trie, const IteratorOptions& options)
      : trie_(trie), wildcard_(options.wildcard), expansions_(options.wildcard_expansions) {}

  // Extends every path of the last level by the segment, or by each expansion if the whole segment
  // equals the wildcard; a wildcard inside a longer segment is taken literally. A failed Push adds
  // no level but has already dropped the matches.
  bool Push(absl::string_view segment) override {
    Level level;
    matches_.clear();
    const std::vector<uint64_t> root = {0};
    // May refer into levels_, so the new level is built apart and appended after the last use of
    // from; growing the vector could move what it refers to.
    const std::vector<uint64_t>& from = levels_.empty() ? root : levels_.back().nodes;
    if (wildcard_.empty() || segment != wildcard_) {
      Traverse(segment, from, &level);
    } else {
      // Runs backwards because matches are taken from the end, which brings results out in the
      // order the expansions were given. For "x" and the expansions a, b, q, the path of "b" gets
      // index 0 and that of "a" index 1, so "xa" is reported before "xb".
      for (auto it = expansions_.rbegin(); it != expansions_.rend(); ++it) {
        Traverse(*it, from, &level);
      }
    }
    if (level.nodes.empty()) {
      status_ = -2;
      return false;
    }
    status_ = matches_.empty() ? -1 : 0;
    levels_.push_back(std::move(level));
    starts_.push_back(key_.size());
    key_.append(segment.data(), segment.size());
    return true;
  }
  // The paths of the level below are live again for the next Push, but its matches are not
  // rebuilt, so there is no result until then.
  bool Pop() override {
    status_ = -2;
    matches_.clear();
    if (levels_.empty()) return false;
    key_.resize(starts_.back());
    starts_.pop_back();
    levels_.pop_back();
    return true;
  }
  uint64_t GetNumQuerySegments() const override { return levels_.size(); }
  // The text of the current match, expansions in place of wildcards.
  bool GetKey(std::string* key) const override {
    if (key == nullptr) return true;
    key->clear();
    if (matches_.empty()) return true;
    // Follows the previous links from the last level to the first, putting each text in front.
    // With levels {"x"} and {"b", "a"}, match 1 gives "a", its link 0 leads to "x", and the key is
    // "xa".
    uint32_t index = matches_.back();
    for (size_t l = levels_.size(); l-- > 0;) {
      const Level& level = levels_[l];
      key->insert(0, level.texts[index]);
      index = level.previous[index];
    }
    return true;
  }
  bool GetValue(MemoryChunk* value) const override {
    unsigned node_id;
    return GetNodeId(&node_id) && trie_->GetValue(node_id, 0, value);
  }
  bool GetValueIndex(unsigned long* value_index) const override {
    if (value_index != nullptr) *value_index = 0;
    return true;
  }
  bool GetNodeId(unsigned* node_id) const override {
    if (status_ != 0) return false;
    std::string key;
    // The hash needs the text with the expansions filled in, so the key is rebuilt on every call.
    GetKey(&key);
    if (node_id != nullptr) *node_id = HashOf(*trie_->perfect_hash_, key);
    return true;
  }
  bool Done() const override { return status_ != 0; }
  // Matches come from the last path found to the first.
  void Next() override {
    if (!matches_.empty()) matches_.pop_back();
    if (matches_.empty()) status_ = -2;
  }
  void Reset() override {
    levels_.clear();
    starts_.clear();
    key_.clear();
    matches_.clear();
    status_ = -2;
  }

 private:
  // The paths of one pushed segment. Indices are 32-bit: many expansions
  // over a large key set can leave more paths than 16 bits count.
  struct Level {
    // The three vectors run in parallel, one entry per path: the node reached, the text that was
    // followed, and the index of the path it extends in the level below.
    std::vector<uint64_t> nodes;
    std::vector<std::string> texts;
    std::vector<uint32_t> previous;
  };

  // Adds a path for each start node from which the text can be followed; the others drop out. A
  // path that ends on a key is also noted in matches_.
  void Traverse(absl::string_view text, const std::vector<uint64_t>& from, Level* level) {
    for (size_t i = 0; i < from.size(); ++i) {
      size_t node = from[i];
      int leaf;
      if (!Walk(*trie_->double_array_, text, &node, &leaf)) continue;
      // Taken before the push_back below, so the size is the index this path is about to get.
      if (leaf == 0) matches_.push_back(static_cast<uint32_t>(level->nodes.size()));
      level->nodes.push_back(node);
      level->texts.emplace_back(text);
      level->previous.push_back(static_cast<uint32_t>(i));
    }
  }

  const DartsCloneTrie* trie_;
  std::string key_;
  std::vector<uint64_t> starts_;
  std::vector<Level> levels_;
  // Indices into the last level of paths that end on a key; the back one is the current result.
  std::vector<uint32_t> matches_;
  // -2 done, -1 paths but no key, 0 on a key.
  int32_t status_ = -2;
  const std::string wildcard_;
  const std::vector<std::string> expansions_;
};

// Breadth-first search; with a wildcard byte, a status holds every child
// the wildcard matched.
class DartsCloneTrie::BFSIterator
    : public BFSTrieIteratorBase<TrieSearchStatusHolder<DartsCloneTrieNode>> {
 public:
  using Holder = TrieSearchStatusHolder<DartsCloneTrieNode>;

  BFSIterator(const DartsCloneTrie* trie, const BFSIteratorOptions& options)
      : BFSTrieIteratorBase(options),
        trie_(trie),
        wildcard_(options.wildcard_char),
        lowest_label_(options.lowest_label),
        highest_label_(options.highest_label) {}

 protected:
  bool PushFromRoot(const absl::string_view& text, Holder* to_state) override {
    Holder root;
    // A default node is position 0 with an empty key, the root of the array.
    root.Add(DartsCloneTrieNode{});
    PushInternal(text, root, to_state);
    return !to_state->empty();
  }
  bool Push(const absl::string_view& text, const Holder& from_state, int from_vertex,
            int from_index, Holder* to_state) override {
    PushInternal(text, from_state, to_state);
    return !to_state->empty();
  }
  // Takes its own copy of the states and starts before the first, since FindNextMatchedEntry steps
  // forward before it looks. Vertex and index are kept for fetching the text when there is no
  // wildcard.
  bool PrepareEntry(const Holder& state, bool prefix, int vertex, int index) override {
    entries_ = state;
    cursor_ = -1;
    vertex_ = vertex;
    index_ = index;
    return FindNextMatchedEntry();
  }
  void NextEntry() override {
    if (!HasWildcard()) exact_match_ = false;
    FindNextMatchedEntry();
  }
  bool EntryDone() const override { return !exact_match_; }
  bool GetEntryNodeId(unsigned* node_id) const override {
    if (!exact_match_) return false;
    if (node_id != nullptr) *node_id = entry_node_id_;
    return true;
  }
  bool GetEntryValue(MemoryChunk* value) const override {
    return exact_match_ && trie_->GetValue(entry_node_id_, 0, value);
  }
  bool GetEntryValueIndex(unsigned long* value_index) const override {
    if (!exact_match_) return false;
    if (value_index != nullptr) *value_index = 0;
    return true;
  }
  bool GetEntryKey(std::string* key) const override {
    if (!exact_match_) return false;
    if (key != nullptr) *key = entry_key_;
    return true;
  }
  bool IsEntryKeyExactMatch() const override { return exact_match_; }

 private:
  // Any number outside a byte's range, such as -1, switches the wildcard off.
  bool HasWildcard() const { return wildcard_ >= 0 && wildcard_ <= 255; }

  // Follows text from each status in the set and adds the nodes reached to out; an empty out tells
  // the caller that nothing matched. The text is handled up to and including its first wildcard,
  // and the rest by recursion: "a?c" first turns "a" into "ab" and "ax", then tries "c" from both.
  void PushInternal(absl::string_view text, const Holder& in, Holder* out) const {
    if (in.empty()) return;
    const DoubleArray& da = *trie_->double_array_;
    if (!HasWildcard()) {
      // Without a wildcard a set holds one status.
      size_t node = in[0].node_pos;
      int leaf;
      // No text is stored here, because FindNextMatchedEntry gets it from GetQuery when there is
      // no wildcard.
      if (Walk(da, text, &node, &leaf)) out->Add(DartsCloneTrieNode{node, std::string()});
      return;
    }
    const char w = static_cast<char>(wildcard_);
    const size_t at = text.find(w);
    const size_t cut = at == absl::string_view::npos ? text.size() : at + 1;
    Holder rest;
    // Nodes reached before the end of the text are only a stage, so they go to rest and not to the
    // caller's set.
    Holder* target = cut == text.size() ? out : &rest;
    for (size_t i = 0; i < in.size(); ++i) {
      const DartsCloneTrieNode& s = in[i];
      std::string key = s.key;
      // With a wildcard found, the appended part ends in the wildcard byte itself, which holds the
      // place for the label: "x?" becomes "xa", then "xb".
      key.append(text.data(), cut);
      if (at == absl::string_view::npos) {
        size_t node = s.node_pos;
        int leaf;
        if (Walk(da, text, &node, &leaf)) out->Add(DartsCloneTrieNode{node, std::move(key)});
        continue;
      }
      DoubleArray::StateData state;
      // Through unsigned char, so that a byte above 127 does not turn negative where char is
      // signed.
      state.wildcard = static_cast<unsigned char>(w);
      // The state lives through the whole loop below and is set up once per starting status, so
      // that each call goes on to a further label.
      state.next_label = lowest_label_;
      state.lowest_label = lowest_label_;
      state.highest_label = highest_label_;
      size_t node = s.node_pos;
      size_t key_pos = 0;
      unsigned char label;
      while (da.traverseWithWildcard(state, text.data(), node, &label, key_pos, cut) != -2) {
        key.back() = static_cast<char>(label);
        target->Add(DartsCloneTrieNode{node, key});
      }
    }
    if (cut < text.size()) PushInternal(text.substr(cut), rest, out);
  }

  // Moves the cursor to the next status whose node has a leaf.
  bool FindNextMatchedEntry() {
    const DoubleArray& da = *trie_->double_array_;
    for (++cursor_; static_cast<size_t>(cursor_) < entries_.size(); ++cursor_) {
      const DartsCloneTrieNode& s = entries_[cursor_];
      if (LeafValue(da, s.node_pos) < 0) continue;
      if (HasWildcard()) {
        entry_key_ = s.key;
      } else if (!GetQuery(vertex_, index_, &entry_key_)) {
        continue;
      }
      entry_node_id_ = HashOf(*trie_->perfect_hash_, entry_key_);
      exact_match_ = true;
      return true;
    }
    exact_match_ = false;
    return false;
  }

  const DartsCloneTrie* trie_;
  const int32_t wildcard_;
  const int32_t lowest_label_;
  const int32_t highest_label_;
  uint32_t entry_node_id_ = 0;
  std::string entry_key_;
  bool exact_match_ = false;
  Holder entries_;
  int32_t cursor_ = -1;
  int vertex_ = 0;
  int index_ = 0;
};

// The caller owns the iterator. A wildcard look-up is refused here because it needs the wildcard
// and its expansions, which come with GetKeyIteratorWithOptions.
TrieInterface::Iterator* DartsCloneTrie::GetKeyIterator(LookupType type) const {
  if (!loaded_ || type != kExactMatch) return nullptr;
  return new Iterator(this);
}

TrieInterface::Iterator* DartsCloneTrie::GetKeyIteratorWithOptions(
    const IteratorOptions& options) const {
  if (!loaded_) return nullptr;
  switch (options.lookup_type) {
    case kExactMatch:
      return new Iterator(this);
    case kWildcardMatch:
      return new WildcardIterator(this, options);
    default:
      return nullptr;
  }
}

// A wildcard search is asked for through wildcard_char; lookup_type stays kExactMatch for it too.
TrieInterface::BFSIterator* DartsCloneTrie::GetBFSIterator(
    const BFSIteratorOptions& options) const {
  if (!loaded_ || options.lookup_type != kExactMatch) return nullptr;
  return new BFSIterator(this, options);
}

}  // namespace i18n_input::engine::hmm
