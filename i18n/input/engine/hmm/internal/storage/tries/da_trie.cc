/*
 * Keeps a map from byte strings to ints as a trie in a double array. Cell t is the child of cell s
 * under byte c when t = Base(s) + c and Check(t) = s, and byte 0 leads to a leaf whose Base is the
 * value. Cell 1 is the root; cell 0 heads a list of the free cells, linked by negated indexes.
 * Lookups and both kinds of iterator walk these cells, while edits take cells off the list and
 * move a node's children when two nodes want the same cell. Initialize or Load has to succeed
 * before other calls do useful work, and BeginEdit before cells are written.
 */
#include "i18n/input/engine/hmm/internal/storage/tries/da_trie.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "absl/log/log.h"
#include "i18n/input/engine/hmm/internal/storage/tries/bfs_trie_iterator_base.h"
#include "i18n/input/engine/hmm/internal/storage/tries/trie_search_status_holder.h"
#include "i18n/input/engine/lib/checksummer.h"

namespace i18n_input::engine::hmm {
namespace {

// Cell 0 heads the free list, so 0 is never a node and serves as the "not found" result
// throughout.
constexpr uint32_t kDATrieRoot = 1;

bool ArraySizeInRange(uint64_t n) {
  return n >= DATrie::kMinArraySize && n < DATrie::kMaxArraySize;
}

bool SetValueChunk(int value, MemoryChunk* out) {
  // A null target means the caller does not want the value, which counts as success.
  if (out == nullptr) return true;
  if (!out->Resize(4)) return false;
  uint8_t* p = out->GetBasePointer();
  if (p == nullptr) return false;
  absl::little_endian::Store32(p, static_cast<uint32_t>(value));
  return true;
}

bool ValueOfChunk(const MemoryChunk& value, int* out) {
  // Bytes after the first four are ignored; a shorter chunk holds no value.
  if (value.GetSize() < 4) return false;
  *out = static_cast<int>(absl::little_endian::Load32(value.GetConstBasePointer()));
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Key iterators and editor.

class DATrie::IteratorBase : public TrieInterface::Iterator {
 public:
  explicit IteratorBase(const DATrie* trie) : trie_(trie) {}

  // Continues from the node of the last segment, so earlier text is not walked again. If the
  // segment leads nowhere, the entry is cleared but the segments stay, and the caller should not
  // Pop for it.
  bool Push(absl::string_view segment) override {
    const unsigned start = segments_.empty() ? kDATrieRoot : segments_.back().node;
    const unsigned node = trie_->FindTrieNode(segment, start);
    if (node == 0) {
      ClearEntry();
      return false;
    }
    // Stores the query length before the segment, which Pop cuts back to. After "ab" and "c" the
    // lengths are 0 and 2, so one Pop turns "abc" into "ab".
    segments_.push_back({query_.size(), node});
    query_.append(segment.data(), segment.size());
    FindFirstMatchedEntry();
    return true;
  }
  // Leaves the iterator done: the entry for the shorter query is not looked up again until the
  // next Push.
  bool Pop() override {
    ClearEntry();
    if (segments_.empty()) return false;
    query_.resize(segments_.back().query_length);
    segments_.pop_back();
    return true;
  }
  uint64_t GetNumQuerySegments() const override { return segments_.size(); }
  bool GetKey(std::string* key) const override { return trie_->GetKey(node_id_, key); }
  bool GetValue(MemoryChunk* value) const override {
    SetValueChunk(value_, value);
    return true;
  }
  bool GetValueIndex(unsigned long* value_index) const override {
    if (value_index != nullptr) *value_index = 0;
    return true;
  }
  bool GetNodeId(unsigned* node_id) const override {
    if (node_id != nullptr) *node_id = node_id_;
    return true;
  }
  bool Done() const override { return node_id_ == 0; }
  void Reset() override {
    query_.clear();
    segments_.clear();
    ClearEntry();
  }

 protected:
  // node is the cell reached after this segment and query_length the length of query_ before it.
  struct Segment {
    uint64_t query_length;
    unsigned node;
  };

  virtual void FindFirstMatchedEntry() = 0;
  void ClearEntry() {
    node_id_ = 0;
    value_ = 0;
  }

  // Not owned. Cell numbers held here are plain indexes, so an edit that moves nodes can leave
  // them pointing at something else.
  const DATrie* trie_;
  std::string query_;
  std::vector<Segment> segments_;
  unsigned node_id_ = 0;
  int value_ = 0;
};

class DATrie::ExactMatchIterator : public DATrie::IteratorBase {
 public:
  using IteratorBase::IteratorBase;
  // An exact query has at most one entry, so stepping always ends the iteration.
  void Next() override { ClearEntry(); }

 protected:
  void FindFirstMatchedEntry() override {
    node_id_ = trie_->FindLeafNode(segments_.back().node, &value_);
  }
};

class DATrie::PrefixMatchIterator : public DATrie::IteratorBase {
 public:
  using IteratorBase::IteratorBase;
  void Next() override {
    if (node_id_ == 0) return;
    // The step starts from the current leaf and needs no other saved position; query_ bounds it to
    // the keys under the prefix.
    node_id_ = trie_->PrefixFindNextValue(query_, node_id_, &value_);
  }

 protected:
  void FindFirstMatchedEntry() override {
    node_id_ = trie_->PrefixFindFirstValue(query_, &value_);
  }
};

// Changes the trie through value chunks of at least four bytes, read as little-endian ints. It
// does not own the trie.
class DATrie::DATrieEditor : public TrieInterface::Editor {
 public:
  explicit DATrieEditor(DATrie* trie) : trie_(trie) {}
  bool Add(absl::string_view key, const MemoryChunk& value, unsigned* node_id,
           Callback2<unsigned, unsigned>* on_node_moved) override {
    int v;
    return ValueOfChunk(value, &v) && trie_->AddKeyValue(key, v, node_id, on_node_moved);
  }
  bool Update(absl::string_view key, const MemoryChunk& value) override {
    int v;
    if (!ValueOfChunk(value, &v)) return false;
    // Update changes existing keys only: without a node, or without a leaf below it, it fails and
    // adds nothing.
    const unsigned node = trie_->FindTrieNode(key);
    return node != 0 && trie_->UpdateLeafNode(node, v) != 0;
  }
  bool Remove(absl::string_view key) override { return trie_->RemoveKey(key); }

 private:
  DATrie* trie_;
};

// ---------------------------------------------------------------------------
// Breadth-first iterators.

namespace da_trie_internal {

// The entry of a double-array breadth-first search: one leaf with its value.
template <typename T>
class DATrieBFSEntryHooks : public BFSTrieIteratorBase<T> {
 public:
  DATrieBFSEntryHooks(const DATrie* trie, const TrieInterface::BFSIteratorOptions& options)
      : BFSTrieIteratorBase<T>(options), trie_(trie) {}

 protected:
  // entry_ is the leaf cell of the current entry, and 0 once there is none left.
  bool EntryDone() const override { return entry_ == 0; }
  bool GetEntryNodeId(unsigned* node_id) const override {
    if (EntryDone() || node_id == nullptr) return false;
    *node_id = entry_;
    return true;
  }
  bool GetEntryValue(MemoryChunk* value) const override {
    return !EntryDone() && value != nullptr && SetValueChunk(value_, value);
  }
  bool GetEntryValueIndex(unsigned long* value_index) const override {
    if (EntryDone() || value_index == nullptr) return false;
    *value_index = 0;
    return true;
  }
  bool GetEntryKey(std::string* key) const override {
    return !EntryDone() && trie_->GetKey(entry_, key);
  }

  const DATrie* trie_;
  unsigned entry_ = 0;
  int value_ = 0;
};

}  // namespace da_trie_internal

// Here a search state is one trie cell. A push moves it along the edge's text and drops the status
// when the text leaves the trie.
class DATrie::BFSIteratorBase : public da_trie_internal::DATrieBFSEntryHooks<unsigned> {
 public:
  using DATrieBFSEntryHooks::DATrieBFSEntryHooks;

 protected:
  bool Push(const absl::string_view& text, const unsigned& from_state, int from_vertex,
            int from_index, unsigned* to_state) override {
    *to_state = trie_->FindTrieNode(text, from_state);
    return *to_state != 0;
  }
  bool PushFromRoot(const absl::string_view& text, unsigned* to_state) override {
    *to_state = trie_->FindTrieNode(text, kDATrieRoot);
    return *to_state != 0;
  }
};

class DATrie::BFSExactMatchIterator : public DATrie::BFSIteratorBase {
 public:
  using BFSIteratorBase::BFSIteratorBase;

 protected:
  bool PrepareEntry(const unsigned& state, bool prefix, int vertex, int index) override {
    entry_ = trie_->FindLeafNode(state, &value_);
    return entry_ != 0;
  }
  void NextEntry() override { entry_ = 0; }
  bool IsEntryKeyExactMatch() const override { return entry_ != 0; }
};

class DATrie::BFSPrefixIterator : public DATrie::BFSIteratorBase {
 public:
  using BFSIteratorBase::BFSIteratorBase;

 protected:
  // prefix tells whether this status may list longer keys. If not, its one possible entry is the
  // leaf directly below the state.
  bool PrepareEntry(const unsigned& state, bool prefix, int vertex, int index) override {
    status_node_ = state;
    if (prefix) {
      exact_only_ = false;
      // The walk needs the whole text of the path, not just the state, because PrefixFindNextValue
      // starts from the prefix string on each step.
      entry_ = GetQuery(vertex, index, &query_) ? trie_->PrefixFindFirstValue(query_, &value_) : 0;
    } else {
      exact_only_ = true;
      entry_ = trie_->FindLeafNode(state, &value_);
    }
    return entry_ != 0;
  }
  void NextEntry() override {
    if (entry_ == 0) return;
    entry_ = exact_only_ ? 0 : trie_->PrefixFindNextValue(query_, entry_, &value_);
  }
  bool IsEntryKeyExactMatch() const override {
    if (entry_ == 0) return false;
    if (exact_only_) return true;
    int unused;
    // The entry is exact when it is the status node's own leaf. For the path "ab" that holds for
    // the key "ab" but not for "abc".
    return entry_ == trie_->FindLeafNode(status_node_, &unused);
  }

 private:
  std::string query_;
  bool exact_only_ = false;
  unsigned status_node_ = 0;
};

// Here a search state is a set of trie cells, since one wildcard byte can lead to several children
// at once.
class DATrie::BFSWildcardMatchIterator
    : public da_trie_internal::DATrieBFSEntryHooks<TrieSearchStatusHolder<unsigned>> {
 public:
  using Holder = TrieSearchStatusHolder<unsigned>;

  BFSWildcardMatchIterator(const DATrie* trie, const BFSIteratorOptions& options)
      : DATrieBFSEntryHooks(trie, options),
        wildcard_(options.wildcard_char),
        lowest_(std::max(options.lowest_label, 1)),
        highest_(std::min(options.highest_label, 255)) {}

 protected:
  bool Push(const absl::string_view& text, const Holder& from_state, int from_vertex,
            int from_index, Holder* to_state) override {
    to_state->CleanUp();
    if (from_state.empty()) return false;
    // An edge without text keeps the whole set of cells, so the path goes on from where it was.
    if (text.empty()) {
      *to_state = from_state;
      return true;
    }
    // Cells are expanded in their stored order and bytes in ascending order, which gives the
    // entries their byte order.
    for (size_t i = 0; i < from_state.size(); ++i) Expand(text, 0, from_state[i], to_state);
    return !to_state->empty();
  }
  bool PushFromRoot(const absl::string_view& text, Holder* to_state) override {
    Holder root;
    root.Add(kDATrieRoot);
    return Push(text, root, 0, 0, to_state);
  }
  // Copies the state, so the listing does not depend on the status staying in place.
  bool PrepareEntry(const Holder& state, bool prefix, int vertex, int index) override {
    holder_ = state;
    next_ = 0;
    entry_ = 0;
    NextEntry();
    return entry_ != 0;
  }
  void NextEntry() override {
    entry_ = 0;
    // Skips cells that are inner nodes without a value: "?" reaches the node for "a" even when
    // just "ab" is a key.
    while (entry_ == 0 && next_ < holder_.size()) {
      entry_ = trie_->FindLeafNode(holder_[next_++], &value_);
    }
  }
  bool IsEntryKeyExactMatch() const override { return entry_ != 0; }

 private:
  // Depth-first over the text; a wildcard byte tries every byte of the range.
  void Expand(absl::string_view text, size_t depth, unsigned node, Holder* out) const {
    if (depth == text.size()) {
      out->Add(node);
      return;
    }
    const uint8_t c = static_cast<uint8_t>(text[depth]);
    const int32_t base = trie_->Base(node);
    // A literal byte is a range of one, so both cases share the loop.
    const int lo = c == wildcard_ ? lowest_ : c;
    const int hi = c == wildcard_ ? highest_ : c;
    for (int b = lo; b <= hi; ++b) {
      const uint32_t child = static_cast<uint32_t>(base) + static_cast<uint32_t>(b);
      if (child >= trie_->n_) continue;
      // A cell in range may belong to another node; the child is real only if its Check names this
      // one.
      if (static_cast<uint32_t>(trie_->Check(child)) != node) continue;
      Expand(text, depth + 1, child, out);
    }
  }

  int wildcard_;
  int lowest_;
  int highest_;
  Holder holder_;
  size_t next_ = 0;
};

// ---------------------------------------------------------------------------
// Image, set-up and checks.

void DATrie::Attach() {
  header_ = header_chunk_.GetConstBasePointer();
  cells_ = array_chunk_.GetConstBasePointer();
  wheader_ = nullptr;
  wcells_ = nullptr;
  n_ = header_ == nullptr ? 0 : HeaderField(kArraySizeOffset);
}

// Every edit passes through here first. It turns read access into write access once, and later
// calls return at once.
bool DATrie::BeginEdit() {
  if (!initialized_) return false;
  if (wheader_ != nullptr && wcells_ != nullptr) return true;
  uint8_t* header = header_chunk_.GetBasePointer();
  uint8_t* cells = array_chunk_.GetBasePointer();
  if (header == nullptr || cells == nullptr) return false;
  // Reads and writes must share one address, or lookups in the middle of an edit would miss what
  // was just written.
  header_ = wheader_ = header;
  cells_ = wcells_ = cells;
  return true;
}

uint64_t DATrie::Checksum() const {
  Checksummer sum(64);
  sum.Extend(header_, kHeaderSize);
  // Covers the n_ cells in use and not the spare capacity behind them, so the sum does not depend
  // on how the array grew.
  sum.Extend(cells_, static_cast<int64_t>(n_) * 8);
  return sum.Value();
}

// Returns the number of bytes the image takes, or 0 if it is rejected. The image is an 8-byte
// magic number, an 8-byte checksum, the header and then the cells. All checks run on a separate
// trie, so a rejected image leaves this one as it was.
uint64_t DATrie::Load(const MemoryChunk& chunk) {
  const uint8_t* base = chunk.GetConstBasePointer();
  const size_t size = chunk.GetSize();
  if (size < 16 || std::memcmp(base, kMagicNumber, sizeof(kMagicNumber)) != 0) return 0;
  const uint64_t stored = absl::little_endian::Load64(base + 8);
  // Subtracting after the check for 16 bytes avoids an unsigned wrap, and it comes before the
  // header is read.
  if (size - 16 < kHeaderSize) return 0;
  MemoryChunk header = chunk.GetSubChunk(16, kHeaderSize);
  const uint32_t n = absl::little_endian::Load32(header.GetConstBasePointer() + kArraySizeOffset);
  const uint32_t alphabet_size =
      absl::little_endian::Load32(header.GetConstBasePointer() + kAlphabetSizeOffset);
  // n and the alphabet size bound all later reads, so they are checked before the checksum runs
  // over n cells.
  if (!ArraySizeInRange(n) || size - kImageHeadSize < uint64_t{n} * 8 || alphabet_size < 1 ||
      alphabet_size > 256) {
    return 0;
  }
  DATrie loaded;
  loaded.header_chunk_ = std::move(header);
  loaded.array_chunk_ = chunk.GetSubChunk(kImageHeadSize, size_t{n} * 8);
  loaded.Attach();
  // The checksum shows that the bytes are unchanged, not that they form a trie; the three walks
  // establish the links that edits and lookups follow.
  if (loaded.Checksum() != stored || !loaded.CheckAlphabetInternal() ||
      !loaded.CheckTrieInternal() || !loaded.CheckFreeLinkInternal()) {
    return 0;
  }
  header_chunk_ = std::move(loaded.header_chunk_);
  array_chunk_ = std::move(loaded.array_chunk_);
  initialized_ = true;
  // The pointers still refer to the chunks held before the move.
  Attach();
  return kImageHeadSize + uint64_t{n} * 8;
}

// Appends the same byte sequence that Write produces, in four pieces, and stops at the first piece
// that fails.
bool DATrie::Persist(StoragePersisterInterface* persister) const {
  if (persister == nullptr || !initialized_ || !ArraySizeInRange(n_)) return false;
  uint8_t checksum[8];
  absl::little_endian::Store64(checksum, Checksum());
  return persister->Append(kMagicNumber, sizeof(kMagicNumber)) &&
         persister->Append(checksum, sizeof(checksum)) &&
         persister->Append(header_, kHeaderSize) && persister->Append(cells_, size_t{n_} * 8);
}

uint64_t DATrie::GetSerializedSizeInBytes() const {
  return initialized_ ? kImageHeadSize + uint64_t{n_} * 8 : 0;
}

bool DATrie::Write(MemoryChunk* chunk) const {
  if (chunk == nullptr || !initialized_ || !ArraySizeInRange(n_)) return false;
  if (!chunk->Resize(GetSerializedSizeInBytes())) return false;
  chunk->SetZeroMemory();
  uint8_t* p = chunk->GetBasePointer();
  return p != nullptr && Write(p) != 0;
}

// The buffer must hold GetSerializedSizeInBytes() bytes; its size is not known here.
size_t DATrie::Write(void* buffer) const {
  if (!initialized_ || !ArraySizeInRange(n_)) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  std::memcpy(out, kMagicNumber, sizeof(kMagicNumber));
  absl::little_endian::Store64(out + 8, Checksum());
  std::memcpy(out + 16, header_, kHeaderSize);
  std::memcpy(out + kImageHeadSize, cells_, size_t{n_} * 8);
  LOG(INFO) << "DATrie is serialized successful.";
  return kImageHeadSize + size_t{n_} * 8;
}

// Replaces whatever the trie held. The chunks are filled on the side, so a failed allocation
// leaves the old content in place.
bool DATrie::Initialize(absl::string_view alphabet, char wildcard_char) {
  MemoryChunk header;
  MemoryChunk cells;
  if (!header.Resize(kHeaderSize) || !cells.Resize(size_t{kMinArraySize} * 8)) return false;
  uint8_t* h = header.GetBasePointer();
  if (h == nullptr || cells.GetBasePointer() == nullptr) return false;
  const uint8_t wildcard = static_cast<uint8_t>(wildcard_char);
  bool member[256] = {};
  for (char c : alphabet) member[static_cast<uint8_t>(c)] = true;
  // The wildcard gets no code even if the alphabet lists it, which bars it from keys. Byte 0 is
  // set afterwards and always gets code 0, as the end of a key.
  member[wildcard] = false;
  member[0] = true;
  uint32_t code = 0;
  // Codes follow byte order. For "abc" and '?', byte 0 gets code 0, a 1, b 2 and c 3, and the
  // alphabet size is 4.
  for (int c = 0; c < 256; ++c) {
    if (!member[c]) continue;
    h[kCodeToCharOffset + code] = static_cast<uint8_t>(c);
    h[kCharToCodeOffset + c] = static_cast<uint8_t>(code);
    ++code;
  }
  absl::little_endian::Store32(h + kWildcardCharOffset, wildcard);
  absl::little_endian::Store32(h + kAlphabetSizeOffset, code);
  absl::little_endian::Store32(h + kArraySizeOffset, kMinArraySize);
  header_chunk_ = std::move(header);
  array_chunk_ = std::move(cells);
  initialized_ = true;
  Attach();
  BeginEdit();
  ResetDoubleArray(kMinArraySize);
  return true;
}

// Makes a trie without keys: cells 2 to n - 1 are all free. With n = 5, cell 0 has Base -4 (last
// free) and Check -2 (first free), and the list runs 2, 3, 4, back to 0.
void DATrie::ResetDoubleArray(uint32_t n) {
  SetBase(0, -static_cast<int32_t>(n - 1));
  SetCheck(0, -2);
  // The root has base 1 and is its own parent, so byte 0 from the root leads back to the root.
  // Code that looks for leaves has to exclude that case.
  SetBase(1, 1);
  SetCheck(1, 1);
  for (uint32_t i = 2; i < n; ++i) {
    SetBase(i, i == 2 ? 0 : -static_cast<int32_t>(i - 1));
    SetCheck(i, i == n - 1 ? 0 : -static_cast<int32_t>(i + 1));
  }
}

// Drops the keys and keeps the alphabet. The chunk keeps its size, so refilling can reuse the
// memory.
void DATrie::Clear() {
  if (!BeginEdit()) return;
  SetHeaderField(kNumKeysOffset, 0);
  SetHeaderField(kArraySizeOffset, kMinArraySize);
  n_ = kMinArraySize;
  ResetDoubleArray(kMinArraySize);
}

bool DATrie::CheckAlphabetInternal() const {
  // Edits enumerate a node's children through code_to_char and move each
  // once; a byte listed twice or out of order would move a child twice.
  const int alphabet_size = AlphabetSize();
  if (CodeToChar(0) != 0) return false;
  for (int code = 1; code < 256; ++code) {
    const uint8_t c = CodeToChar(code);
    // Entries past the alphabet must be zero; those within it must strictly ascend and map back to
    // their own code.
    if (code >= alphabet_size) {
      if (c != 0) return false;
    } else if (c <= CodeToChar(code - 1) || CharToCode(c) != code) {
      return false;
    }
  }
  // Counts from the other side: a byte with a code that no entry of the first table lists would
  // pass the loop above.
  int members = 1;
  for (int c = 1; c < 256; ++c) members += CharToCode(static_cast<uint8_t>(c)) != 0;
  return members == alphabet_size;
}

// Follows the parents of each used cell until the root or a proven cell. Marks make each cell
// walked once, so the time is linear in the array.
bool DATrie::CheckTrieInternal() const {
  if (Base(0) > 0 || Check(0) > 0 || Base(kDATrieRoot) < 1 || Check(kDATrieRoot) < 1) return false;
  // 1: proven to reach the root; 2: on the chain being followed.
  std::vector<uint8_t> mark(n_, 0);
  std::vector<uint32_t> chain;
  for (uint32_t i = 2; i < n_; ++i) {
    if (mark[i] != 0 || IsFree(i)) continue;
    chain.clear();
    uint32_t cur = i;
    for (;;) {
      chain.push_back(cur);
      mark[cur] = 2;
      const int32_t parent = Check(cur);
      // A used cell whose parent is a free cell fails here too, on the next round, as a free
      // cell's Check is a negated link.
      if (parent < 0 || static_cast<uint32_t>(parent) >= n_) {
        LOG(ERROR) << "Cross boundary: Cur" << cur << ", check " << parent;
        return false;
      }
      const uint32_t p = static_cast<uint32_t>(parent);
      if (p == kDATrieRoot || mark[p] == 1) break;
      if (mark[p] == 2) {
        LOG(ERROR) << "Loop detected. Cur " << cur << ", check " << parent;
        return false;
      }
      cur = p;
    }
    // The chain ended at the root or at a proven cell, so its cells are proven as well.
    for (uint32_t c : chain) mark[c] = 1;
  }
  return true;
}

// Walks the list from cell 0 and demands that each cell's Base points back to the one before. A
// list that ran into itself would reach a cell from a second neighbour and fail, so the walk ends.
bool DATrie::CheckFreeLinkInternal() const {
  uint32_t prev = 0;
  int32_t link = Check(0);
  uint64_t listed = 0;
  for (;;) {
    if (link > 0 || static_cast<uint32_t>(-static_cast<int64_t>(link)) >= n_) return false;
    const uint32_t cur = static_cast<uint32_t>(-static_cast<int64_t>(link));
    if (cur == 0) break;
    if (Base(cur) != -static_cast<int32_t>(prev)) return false;
    ++listed;
    prev = cur;
    link = Check(cur);
  }
  // The head's Base must name the last cell, because ExpandArrays appends there.
  if (Base(0) != -static_cast<int32_t>(prev)) return false;
  // Edits take free cells off the list by their links, so a cell that looks
  // free but is not listed would send them outside the array.
  uint64_t free_cells = 0;
  for (uint32_t i = 2; i < n_; ++i) free_cells += IsFree(i) ? 1 : 0;
  return free_cells == listed;
}

bool DATrie::IsValid() const {
  return initialized_ && CheckTrieInternal() && CheckFreeLinkInternal();
}

// Compares layout, not the set of keys: tries with the same keys may differ if the keys came in
// another order. The first 16 header bytes do not count.
bool DATrie::Equals(const DATrie& other) const {
  if (!initialized_ || !other.initialized_ || n_ != other.n_) return false;
  return std::memcmp(header_ + 16, other.header_ + 16, kHeaderSize - 16) == 0 &&
         std::memcmp(cells_, other.cells_, size_t{n_} * 8) == 0;
}

// ---------------------------------------------------------------------------
// Queries.

bool DATrie::IsLeaf(uint32_t i) const {
  if (i < 2 || i >= n_ || IsFree(i)) return false;
  const int32_t parent = Check(i);
  if (parent < 1 || static_cast<uint32_t>(parent) >= n_) return false;
  return static_cast<uint32_t>(Base(static_cast<uint32_t>(parent))) == i;
}

// Counts leaves by a scan of the whole array and does not read the stored key count.
uint64_t DATrie::Size() const {
  if (!initialized_) return 0;
  uint64_t count = 0;
  for (uint32_t i = 2; i < n_; ++i) count += IsLeaf(i) ? 1 : 0;
  return count;
}

// The caller owns the result; null means that the trie is not set up or the type is not supported.
TrieInterface::Iterator* DATrie::GetKeyIterator(LookupType type) const {
  if (!initialized_) return nullptr;
  if (type == kExactMatch) return new ExactMatchIterator(this);
  if (type == kPrefixMatch) return new PrefixMatchIterator(this);
  return nullptr;
}

TrieInterface::BFSIterator* DATrie::GetBFSIterator(const BFSIteratorOptions& options) const {
  if (!initialized_) return nullptr;
  if (options.lookup_type == kPrefixMatch) return new BFSPrefixIterator(this, options);
  if (options.lookup_type != kExactMatch) return nullptr;
  // A wildcard that differs from the trie's own falls through to the exact iterator, where it is
  // an ordinary byte.
  if (options.wildcard_char >= 0 &&
      options.wildcard_char == static_cast<int32_t>(HeaderField(kWildcardCharOffset))) {
    return new BFSWildcardMatchIterator(this, options);
  }
  return new BFSExactMatchIterator(this, options);
}

void DATrie::KeyUpTo(uint32_t node, std::string* key) const {
  key->clear();
  uint32_t cur = node;
  // A sound trie has no loops; the bound keeps a damaged one finite.
  for (uint32_t steps = 0; cur != kDATrieRoot && steps < n_; ++steps) {
    const int32_t parent = Check(cur);
    if (parent < 1 || static_cast<uint32_t>(parent) >= n_) break;
    // A child's byte is its index minus its parent's base: cell 98 below the root with base 1 is
    // 97, the letter a.
    key->push_back(static_cast<char>((cur - static_cast<uint32_t>(Base(parent))) & 0xFF));
    cur = static_cast<uint32_t>(parent);
  }
  // The climb collects bytes from last to first.
  std::reverse(key->begin(), key->end());
}

bool DATrie::GetKey(unsigned node_id, std::string* key) const {
  if (!initialized_ || key == nullptr || !IsLeaf(node_id)) return false;
  // Starts at the leaf's parent, so the closing zero byte does not become part of the key.
  KeyUpTo(static_cast<uint32_t>(Check(node_id)), key);
  return true;
}

bool DATrie::GetValue(unsigned node_id, unsigned long value_index, MemoryChunk* value) const {
  if (!initialized_ || !IsLeaf(node_id)) return false;
  return SetValueChunk(Base(node_id), value);
}

bool DATrie::GetNodeId(absl::string_view key, unsigned* node_id) const {
  if (!initialized_) return false;
  const unsigned node = FindTrieNode(key);
  if (node == 0) return false;
  int value;
  const unsigned leaf = FindLeafNode(node, &value);
  if (leaf == 0) return false;
  if (node_id != nullptr) *node_id = leaf;
  return true;
}

bool DATrie::IsValidCharacter(int c) const {
  return initialized_ && c >= 1 && c <= 255 && CharToCode(static_cast<uint8_t>(c)) != 0;
}

bool DATrie::IsValidKey(absl::string_view text) const {
  if (!initialized_) return false;
  for (char c : text) {
    if (!IsValidCharacter(static_cast<uint8_t>(c))) return false;
  }
  return true;
}

bool DATrie::IsValidWildCardKey(absl::string_view text) const {
  if (!initialized_) return false;
  const uint8_t wildcard = wildcard_char();
  for (char ch : text) {
    const uint8_t c = static_cast<uint8_t>(ch);
    if (c != wildcard && !IsValidCharacter(c)) return false;
  }
  return true;
}

TrieInterface::Editor* DATrie::Edit() const {
  if (!initialized_) return nullptr;
  // Editing is the trie's own business; the interface hands editors out from
  // a const trie.
  return new DATrieEditor(const_cast<DATrie*>(this));
}

// Traversable ids are inner cells, while the node ids handed out elsewhere are leaves.
// GetNodeIdByTraversableNodeId leads from one to the other.
bool DATrie::GetRootTraversableNodeId(unsigned* id) const {
  if (!initialized_ || id == nullptr) return false;
  *id = kDATrieRoot;
  return true;
}

bool DATrie::GetChildrenByTraversableNodeId(unsigned id, std::vector<std::string>* edge_labels,
                                            std::vector<unsigned>* child_ids) const {
  // A negative or zero Base cannot have children. On this path the output vectors are not even
  // cleared.
  if (!initialized_ || id == 0 || id >= n_ || Base(id) <= 0) return false;
  if (edge_labels != nullptr) edge_labels->clear();
  if (child_ids != nullptr) child_ids->clear();
  const uint32_t base = static_cast<uint32_t>(Base(id));
  bool found = false;
  // Code 0 is left out, as it leads to the value and not to a longer key. A node with just a value
  // therefore returns false.
  for (int code = 1; code < AlphabetSize(); ++code) {
    const uint8_t c = CodeToChar(code);
    const uint64_t t = uint64_t{base} + c;
    // Bytes ascend with their codes, so once one lies past the end the rest do too.
    if (t >= n_) break;
    if (Check(static_cast<uint32_t>(t)) != static_cast<int32_t>(id)) continue;
    if (edge_labels != nullptr) edge_labels->push_back(std::string(1, static_cast<char>(c)));
    if (child_ids != nullptr) child_ids->push_back(static_cast<unsigned>(t));
    found = true;
  }
  return found;
}

bool DATrie::GetKeyByTraversableNodeId(unsigned id, std::string* key) const {
  if (!initialized_ || key == nullptr || id <= 1 || id >= n_) return false;
  KeyUpTo(id, key);
  return true;
}

bool DATrie::GetIncomeEdgeByTraversableNodeId(unsigned id, std::string* edge) const {
  if (edge == nullptr || !initialized_ || id <= 1 || id >= n_) return false;
  const int32_t parent = Check(id);
  if (parent < 0 || static_cast<uint32_t>(parent) >= n_) return false;
  edge->assign(1, static_cast<char>((id - static_cast<uint32_t>(Base(parent))) & 0xFF));
  return true;
}

bool DATrie::GetNodeIdByTraversableNodeId(unsigned id, unsigned* node_id) const {
  if (node_id == nullptr || !initialized_ || id <= 1 || id >= n_) return false;
  const uint32_t t = static_cast<uint32_t>(Base(id));
  if (t >= n_ || Check(t) != static_cast<int32_t>(id)) return false;
  *node_id = t;
  return true;
}

// Returns the cell reached after the text, whether or not a key ends there, or 0 when it leaves
// the trie. Empty text returns start.
unsigned DATrie::FindTrieNode(absl::string_view key, unsigned start) const {
  if (!initialized_ || start >= n_) return 0;
  const uint32_t n = n_;
  uint32_t s = start;
  for (char ch : key) {
    const uint8_t c = static_cast<uint8_t>(ch);
    // Byte 0 shares code 0 with bytes outside the alphabet, so it is exempt here and can step into
    // a leaf.
    if (c != 0 && CharToCode(c) == 0) return 0;
    const uint32_t t = static_cast<uint32_t>(Base(s)) + c;
    if (t >= n || static_cast<uint32_t>(Check(t)) != s) return 0;
    s = t;
  }
  return s;
}

unsigned DATrie::FindLeafNode(unsigned node, int* value) const {
  if (!initialized_ || node >= n_) return 0;
  const uint32_t t = static_cast<uint32_t>(Base(node));
  // The lower bound of 2 matters for the root, whose Base of 1 would make it its own leaf. An
  // empty key thus never has a value.
  if (t < 2 || t >= n_ || IsFree(t) || static_cast<uint32_t>(Check(t)) != node) return 0;
  if (value != nullptr) *value = Base(t);
  // The leaf index, not the value, signals success, since 0 and negative ints are valid values.
  return t;
}

unsigned DATrie::UpdateLeafNode(unsigned node, int value) {
  int unused;
  const unsigned leaf = FindLeafNode(node, &unused);
  // The leaf is looked up before write access is asked for, so a failed update touches nothing.
  if (leaf == 0 || !BeginEdit()) return 0;
  SetBase(leaf, value);
  return leaf;
}

unsigned DATrie::GetValue(absl::string_view key, int* value) const {
  const unsigned node = FindTrieNode(key);
  return node == 0 ? 0 : FindLeafNode(node, value);
}

// Writes the child bytes in ascending order, with 0 first if the node has a value; labels needs
// room for 256. The root with base 1 lists itself under byte 0.
int DATrie::GetBranches(unsigned node, int* labels) const {
  if (!initialized_ || node >= n_ || Base(node) < 1) return 0;
  const uint32_t base = static_cast<uint32_t>(Base(node));
  int count = 0;
  const int alphabet_size = AlphabetSize();
  for (int code = 0; code < alphabet_size; ++code) {
    const uint8_t c = CodeToChar(code);
    const uint64_t t = uint64_t{base} + c;
    if (t >= n_) break;
    if (static_cast<uint32_t>(Check(static_cast<uint32_t>(t))) != node) continue;
    if (labels != nullptr) labels[count] = c;
    ++count;
  }
  return count;
}

int DATrie::GetNumberOfBranches(unsigned node) const { return GetBranches(node, nullptr); }

// ---------------------------------------------------------------------------
// Editing.

void DATrie::Unlink(uint32_t t) {
  const uint32_t prev = static_cast<uint32_t>(-Base(t));
  const uint32_t next = static_cast<uint32_t>(-Check(t));
  SetCheck(prev, -static_cast<int32_t>(next));
  SetBase(next, -static_cast<int32_t>(prev));
}

// Puts x back in index order, searching onward from a free cell before x, or from 0. With 2, 5 and
// 9 free, inserting 7 links it between 5 and 9. FindNewBase relies on the order.
uint32_t DATrie::InsertFree(uint32_t x, uint32_t from) {
  uint32_t prev = from;
  uint32_t cur = static_cast<uint32_t>(-Check(prev));
  while (cur != 0 && cur < x) {
    prev = cur;
    cur = static_cast<uint32_t>(-Check(cur));
  }
  SetBase(x, -static_cast<int32_t>(prev));
  SetCheck(x, -static_cast<int32_t>(cur));
  SetCheck(prev, -static_cast<int32_t>(x));
  SetBase(cur, -static_cast<int32_t>(x));
  return x;
}

// Adds 256 free cells at the end of the list; their indexes are the highest, so the order holds.
// Cell numbers stay valid, but pointers into the array may not.
bool DATrie::ExpandArrays() {
  const uint64_t n = n_;
  if (n + 256 >= kMaxArraySize) return false;
  const uint64_t capacity = array_chunk_.GetSize() / 8;
  if (n + 256 >= capacity) {
    // Small arrays grow by 512 cells, large ones by a quarter: 1024 becomes 1536 and 4096 becomes
    // 5120. Spare capacity lets several calls pass without a resize.
    const uint64_t grown = std::max(capacity + 512, capacity * 5 / 4);
    if (!array_chunk_.Resize(grown * 8)) return false;
    uint8_t* cells = array_chunk_.GetBasePointer();
    if (cells == nullptr) return false;
    cells_ = wcells_ = cells;
  }
  // With an empty list this is 0, and the head itself is linked to the first new cell.
  const uint32_t last = static_cast<uint32_t>(-Base(0));
  const uint32_t first_new = static_cast<uint32_t>(n);
  SetCheck(last, -static_cast<int32_t>(first_new));
  for (uint32_t i = first_new; i < first_new + 256; ++i) {
    SetBase(i, -static_cast<int32_t>(i == first_new ? last : i - 1));
    SetCheck(i, i == first_new + 255 ? 0 : -static_cast<int32_t>(i + 1));
  }
  SetBase(0, -static_cast<int32_t>(first_new + 255));
  n_ = first_new + 256;
  SetHeaderField(kArraySizeOffset, n_);
  return true;
}

// Finds a base b at which c0 and all the labels fall on free cells, without claiming them. It
// tries free cells f for c0, so b = f - c0: with c0 = 97 and f = 100, b is 3. Returns 0 when the
// array cannot grow further.
uint32_t DATrie::FindNewBase(const int* labels, int count, int c0) {
  uint32_t f = 0;
  for (;;) {
    f = static_cast<uint32_t>(-Check(0));
    while (f != 0 && f <= static_cast<uint32_t>(c0)) f = static_cast<uint32_t>(-Check(f));
    if (f != 0) break;
    if (!ExpandArrays()) return 0;
  }
  // Keeps b + 256 inside the array, so the probes below need no bounds check for any byte.
  while (uint64_t{f} - c0 + 256 >= uint64_t{n_} - 1) {
    if (!ExpandArrays()) return 0;
  }
  for (;;) {
    const uint32_t b = f - static_cast<uint32_t>(c0);
    // The last free cell has Check 0 and so counts as taken here; the search expands the array
    // instead of using it.
    bool fits = Check(f) < 0;
    for (int k = 0; fits && k < count; ++k) fits = Check(b + labels[k]) < 0;
    if (fits) return b;
    uint32_t next;
    for (;;) {
      // Read again after each expansion, because the last free cell gains a successor then.
      next = static_cast<uint32_t>(-Check(f));
      if (next != 0 && uint64_t{next} - c0 + 256 < uint64_t{n_} - 1) break;
      if (!ExpandArrays()) return 0;
    }
    f = next;
  }
}

// Moves the children of p to base h, whose cells must be free. Child cells change their numbers,
// so the caller passes the node it stands on as tracked and gets back its new number if it was one
// of them.
uint32_t DATrie::MoveBase(uint32_t tracked, uint32_t p, uint32_t h, const int* labels, int count,
                          Callback2<unsigned, unsigned>* on_node_moved) {
  // A node without children has no cells to move, so a new base is enough.
  if (count == 0) {
    SetBase(p, static_cast<int32_t>(h));
    return tracked;
  }
  const uint32_t old_base = static_cast<uint32_t>(Base(p));
  int32_t saved[256];
  uint32_t moved_leaf = 0;
  uint32_t hint = 0;
  for (int k = 0; k < count; ++k) {
    const int c = labels[k];
    const uint32_t moved_to = h + c;
    const uint32_t old = old_base + c;
    Unlink(moved_to);
    SetCheck(moved_to, static_cast<int32_t>(p));
    saved[k] = Base(old);
    // An inner child has children of its own, and their Check still names the old cell. Leaves are
    // skipped, since their Base is a value and not a base.
    if (c >= 1 && saved[k] >= 1) {
      const uint32_t grand_base = static_cast<uint32_t>(saved[k]);
      for (int code = 0; code < AlphabetSize(); ++code) {
        const uint64_t g = uint64_t{grand_base} + CodeToChar(code);
        if (g >= n_) break;
        if (static_cast<uint32_t>(Check(static_cast<uint32_t>(g))) == old) {
          SetCheck(static_cast<uint32_t>(g), static_cast<int32_t>(moved_to));
        }
      }
      if (old == tracked) tracked = moved_to;
    }
    if (c == 0) moved_leaf = old;
    if (old != kDATrieRoot) {
      // Labels ascend, so the next freed cell lies after this one.
      if (hint > old) hint = 0;
      // The target cells were free before the move and the old ones were not, so hint is never a
      // cell that a later round unlinks.
      hint = InsertFree(old, hint);
    }
  }
  SetBase(p, static_cast<int32_t>(h));
  for (int k = 0; k < count; ++k) SetBase(h + labels[k], saved[k]);
  // A node has one leaf, under byte 0, so at most one leaf id changes per move, and its new number
  // is h itself. The callback runs after the links are complete.
  if (moved_leaf != 0 && on_node_moved != nullptr) on_node_moved->Run(moved_leaf, h);
  return tracked;
}

// Claims the cell for byte c below s and returns s, renumbered if the move shifted it, or 0 on
// failure. The new cell's Base is left for the caller to set.
uint32_t DATrie::AddBranchAtNode(uint32_t s, int c, Callback2<unsigned, unsigned>* on_node_moved) {
  uint32_t t = static_cast<uint32_t>(Base(s)) + c;
  // A node other than the root may also have base 1; its byte 0 then falls on the root's cell,
  // which is never up for taking.
  if (t >= 2 && IsFree(t)) {
    Unlink(t);
    SetCheck(t, static_cast<int32_t>(s));
    return s;
  }
  const uint32_t o = static_cast<uint32_t>(Check(t));
  int s_labels[256];
  int o_labels[256];
  const int e = GetBranches(s, s_labels);
  const int f = GetBranches(o, o_labels);
  // Moves whichever node has fewer children, counting the new one for s. With one child at s and
  // three at o, 2 < 3 moves s. The root never moves, which keeps its base at 1.
  if (o == kDATrieRoot || (s != kDATrieRoot && e + 1 < f)) {
    // The new byte serves as c0, so the search makes room for it together with the existing
    // children.
    const uint32_t h = FindNewBase(s_labels, e, c);
    if (h == 0) return 0;
    MoveBase(s, s, h, s_labels, e, on_node_moved);
  } else {
    // A cell claimed by a node that does not list it as a child cannot be
    // freed by moving that node.
    if (f == 0) return 0;
    const uint32_t h = FindNewBase(o_labels, f - 1, o_labels[f - 1]);
    if (h == 0) return 0;
    // s can itself be a child of o and be moved along with its siblings, so its number is taken
    // from the result.
    s = MoveBase(s, o, h, o_labels, f, on_node_moved);
  }
  // The base of s may be new, or its old cell has just been vacated by o; either way the cell must
  // be free now.
  t = static_cast<uint32_t>(Base(s)) + c;
  if (t < 2 || t >= n_ || !IsFree(t)) return 0;
  Unlink(t);
  SetCheck(t, static_cast<int32_t>(s));
  return s;
}

// Walks the key and then a closing zero byte, adding cells where the path ends. An existing key
// gets the new value and keeps its leaf, and the key count stays.
bool DATrie::AddKeyValue(absl::string_view key, int value, unsigned* node_id,
                         Callback2<unsigned, unsigned>* on_node_moved) {
  if (key.empty() || !IsValidKey(key) || !BeginEdit()) return false;
  // One insertion can move several nodes, so the callback may run more than once.
  if (on_node_moved != nullptr) on_node_moved->CheckIsRepeatable();
  uint32_t s = kDATrieRoot;
  bool new_key = false;
  for (size_t i = 0; i <= key.size(); ++i) {
    const int c = i < key.size() ? static_cast<uint8_t>(key[i]) : 0;
    // Every inner node of a sound trie has a base that leaves room for each
    // byte; a damaged one fails instead of reaching the head cell or growing
    // without end.
    if (Base(s) < 1) return false;
    uint32_t t = static_cast<uint32_t>(Base(s)) + c;
    if (uint64_t{t} >= uint64_t{n_} + 256) return false;
    while (t >= n_) {
      if (!ExpandArrays()) return false;
    }
    if (static_cast<uint32_t>(Check(t)) != s) {
      s = AddBranchAtNode(s, c, on_node_moved);
      if (s == 0) return false;
      // Recomputed because the branch may have changed the base of s.
      t = static_cast<uint32_t>(Base(s)) + c;
      if (c != 0) {
        // The new node's base is picked so that the next byte's cell is free, which spares the
        // next round a move. After the last byte, that is the cell for the value.
        const int next = i + 1 < key.size() ? static_cast<uint8_t>(key[i + 1]) : 0;
        const uint32_t b = FindNewBase(nullptr, 0, next);
        if (b == 0) return false;
        SetBase(t, static_cast<int32_t>(b));
      }
      new_key = true;
    }
    s = t;
  }
  if (node_id != nullptr) *node_id = s;
  // Any new key needs at least its leaf, so a branch was added exactly when the key was not there
  // before.
  if (new_key) SetHeaderField(kNumKeysOffset, HeaderField(kNumKeysOffset) + 1);
  // Overwrites the free-list link left in the leaf's Base, so it has to come after the cell is
  // claimed.
  SetBase(s, value);
  return true;
}

// Records the path down, frees the leaf and then frees ancestors that have no children left. The
// walk finishes before the first write, so an unknown key changes nothing.
bool DATrie::RemoveKey(absl::string_view key) {
  // No key holds a zero byte, and one at the front would walk the root's
  // own cell and remove another key.
  if (key.empty() || !initialized_ || key.find('\0') != absl::string_view::npos) return false;
  std::vector<uint32_t> path;
  path.reserve(key.size() + 2);
  uint32_t s = kDATrieRoot;
  path.push_back(s);
  for (size_t i = 0; i <= key.size(); ++i) {
    const uint8_t c = i < key.size() ? static_cast<uint8_t>(key[i]) : 0;
    const uint32_t t = static_cast<uint32_t>(Base(s)) + c;
    if (t >= n_ || static_cast<uint32_t>(Check(t)) != s) return false;
    path.push_back(t);
    s = t;
  }
  if (s < 2 || !BeginEdit()) return false;
  InsertFree(s, 0);
  const uint32_t num_keys = HeaderField(kNumKeysOffset);
  if (num_keys > 0) SetHeaderField(kNumKeysOffset, num_keys - 1);
  for (size_t k = path.size() - 1; k-- > 0;) {
    const uint32_t node = path[k];
    // The child was freed just before, so it no longer counts. Removing "ab" next to "a" frees the
    // node for "ab" and stops at "a", which still has its value.
    if (node == kDATrieRoot || GetNumberOfBranches(node) > 0) break;
    InsertFree(node, 0);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Ordered traversal.

unsigned DATrie::WithValue(unsigned leaf, int* value) const {
  if (leaf != 0 && value != nullptr) *value = Base(leaf);
  return leaf;
}

// Finds the smallest key below start. A node's own value is tried first, so "a" comes before "ab".
// Returns 0 if there is no leaf.
uint32_t DATrie::FindFirstLeaf(uint32_t start) const {
  // (node, next code to try), without recursion: keys may be long.
  std::vector<std::pair<uint32_t, int>> stack;
  // Leaves are not entered, because their Base is a value and would be misread as a base.
  auto enterable = [this](uint32_t n) { return n != 0 && n < n_ && !IsFree(n) && !IsLeaf(n); };
  if (!enterable(start)) return 0;
  stack.push_back({start, 0});
  const int alphabet_size = AlphabetSize();
  while (!stack.empty()) {
    // These references die when the stack grows, so the loop leaves right after each push. The
    // advanced code stays in the stack and the search resumes there.
    auto& [node, code] = stack.back();
    const int32_t base = Base(node);
    bool descended = false;
    while (code < alphabet_size && base >= 1) {
      const uint8_t c = CodeToChar(code++);
      const uint64_t t = uint64_t{static_cast<uint32_t>(base)} + c;
      if (t >= n_) {
        code = alphabet_size;
        break;
      }
      if (static_cast<uint32_t>(Check(static_cast<uint32_t>(t))) != node) continue;
      if (c == 0) {
        // From the root, byte 0 leads back to the root and is no value.
        if (node == kDATrieRoot) continue;
        return static_cast<uint32_t>(t);
      }
      if (t != kDATrieRoot && enterable(static_cast<uint32_t>(t))) {
        stack.push_back({static_cast<uint32_t>(t), 0});
        descended = true;
        break;
      }
    }
    if (!descended) stack.pop_back();
  }
  return 0;
}

// Mirror of FindFirstLeaf: codes run downwards, so a node's own value comes last and "ab" is found
// before "a".
uint32_t DATrie::FindLastLeaf(uint32_t start) const {
  std::vector<std::pair<uint32_t, int>> stack;
  auto enterable = [this](uint32_t n) { return n != 0 && n < n_ && !IsFree(n) && !IsLeaf(n); };
  if (!enterable(start)) return 0;
  stack.push_back({start, AlphabetSize() - 1});
  while (!stack.empty()) {
    auto& [node, code] = stack.back();
    const int32_t base = Base(node);
    bool descended = false;
    while (code >= 0 && base >= 1) {
      const uint8_t c = CodeToChar(code--);
      const uint64_t t = uint64_t{static_cast<uint32_t>(base)} + c;
      // Codes descend here, so a cell past the end does not end the loop; smaller bytes may still
      // be in range.
      if (t >= n_ || static_cast<uint32_t>(Check(static_cast<uint32_t>(t))) != node) continue;
      if (c == 0) {
        if (node == kDATrieRoot) continue;
        return static_cast<uint32_t>(t);
      }
      if (t != kDATrieRoot && enterable(static_cast<uint32_t>(t))) {
        stack.push_back({static_cast<uint32_t>(t), AlphabetSize() - 1});
        descended = true;
        break;
      }
    }
    if (!descended) stack.pop_back();
  }
  return 0;
}

uint32_t DATrie::WalkPrefix(absl::string_view prefix) const {
  if (!initialized_) return 0;
  uint32_t s = kDATrieRoot;
  for (char ch : prefix) {
    const int32_t base = Base(s);
    if (base < 1) return 0;
    const uint32_t t = static_cast<uint32_t>(base) + static_cast<uint8_t>(ch);
    if (t >= n_ || static_cast<uint32_t>(Check(t)) != s) return 0;
    s = t;
  }
  return s;
}

// Climbs by Check until it meets node or the root. The step bound ends the climb even if the
// parents form a loop.
bool DATrie::IsUnder(uint32_t leaf, uint32_t node) const {
  uint32_t cur = leaf;
  for (uint32_t steps = 0; steps < n_; ++steps) {
    if (cur == node) return true;
    if (cur == kDATrieRoot) return false;
    const int32_t parent = Check(cur);
    if (parent < 1 || static_cast<uint32_t>(parent) >= n_) return false;
    cur = static_cast<uint32_t>(parent);
  }
  return false;
}

unsigned DATrie::PrefixFindFirstValue(absl::string_view prefix, int* value) const {
  const uint32_t node = WalkPrefix(prefix);
  return node == 0 ? 0 : WithValue(FindFirstLeaf(node), value);
}

unsigned DATrie::PrefixFindLastValue(absl::string_view prefix, int* value) const {
  const uint32_t node = WalkPrefix(prefix);
  return node == 0 ? 0 : WithValue(FindLastLeaf(node), value);
}

// Finds the neighbour of leaf among the keys under prefix, in byte order. It tries the siblings
// beyond the current child and climbs one level when there are none, never above the prefix's
// node. With "a", "ab" and "b", the key after "ab" is "b", but under the prefix "a" there is none.
uint32_t DATrie::PrefixStep(absl::string_view prefix, uint32_t leaf, bool forward) const {
  const uint32_t top = WalkPrefix(prefix);
  // A leaf outside the prefix has no neighbour in it. This also refuses a number that an edit has
  // freed since.
  if (top == 0 || !IsLeaf(leaf) || !IsUnder(leaf, top)) return 0;
  uint32_t x = leaf;
  uint32_t d = static_cast<uint32_t>(Check(leaf));
  const int alphabet_size = AlphabetSize();
  for (uint32_t steps = 0; steps < n_; ++steps) {
    const uint32_t base = static_cast<uint32_t>(Base(d));
    const int code = CharToCode(static_cast<uint8_t>((x - base) & 0xFF));
    if (forward) {
      for (int k = code + 1; k < alphabet_size; ++k) {
        const uint64_t t = uint64_t{base} + CodeToChar(k);
        if (t >= n_) break;
        if (static_cast<uint32_t>(Check(static_cast<uint32_t>(t))) != d) continue;
        const uint32_t found = FindFirstLeaf(static_cast<uint32_t>(t));
        if (found != 0) return found;
      }
    } else {
      for (int k = code - 1; k >= 0; --k) {
        const uint64_t t = uint64_t{base} + CodeToChar(k);
        if (t >= n_ || static_cast<uint32_t>(Check(static_cast<uint32_t>(t))) != d) continue;
        if (k == 0) {
          // Going back, a node's own value comes after all its longer keys have been passed, so it
          // is returned directly.
          if (d != kDATrieRoot) return static_cast<uint32_t>(t);
          continue;
        }
        const uint32_t found = FindLastLeaf(static_cast<uint32_t>(t));
        if (found != 0) return found;
      }
    }
    // The test comes after the siblings were tried, since the children of the prefix's node itself
    // still belong to the range.
    if (d == top || d == kDATrieRoot) return 0;
    x = d;
    d = static_cast<uint32_t>(Check(d));
  }
  return 0;
}

unsigned DATrie::PrefixFindNextValue(absl::string_view prefix, unsigned leaf, int* value) const {
  return WithValue(PrefixStep(prefix, leaf, true), value);
}

unsigned DATrie::PrefixFindPrevValue(absl::string_view prefix, unsigned leaf, int* value) const {
  return WithValue(PrefixStep(prefix, leaf, false), value);
}

bool DATrie::PatternByteMatches(uint8_t pattern_byte, uint8_t c) const {
  // A wildcard stands for one byte of the alphabet and never for the end of a key.
  if (pattern_byte == wildcard_char()) return c != 0 && CharToCode(c) != 0;
  return c == pattern_byte && IsValidCharacter(c);
}

// Finds the first key, or the last one if not forward, that goes on from node and matches the
// pattern from depth onward. All matches have the pattern's length, so a leaf is looked for just
// at its end.
uint32_t DATrie::WildcardDescend(absl::string_view pattern, size_t depth, uint32_t node,
                                 bool forward) const {
  // (node, next code) per depth; the pattern bounds the depth.
  std::vector<std::pair<uint32_t, int>> stack;
  const int alphabet_size = AlphabetSize();
  // Starts at code 1 or at the top; code 0 is the value and is handled at the pattern's end.
  const int first = forward ? 1 : alphabet_size - 1;
  stack.push_back({node, first});
  while (!stack.empty()) {
    const size_t d = depth + stack.size() - 1;
    auto& [n, code] = stack.back();
    if (d == pattern.size()) {
      int unused;
      const uint32_t leaf = FindLeafNode(n, &unused);
      if (leaf != 0) return leaf;
      stack.pop_back();
      continue;
    }
    const int32_t base = Base(n);
    bool descended = false;
    while (base >= 1 && code >= 1 && code < alphabet_size) {
      const uint8_t c = CodeToChar(forward ? code++ : code--);
      // A literal byte runs through the codes as well and matches at most one, which lets both
      // kinds of byte share the stack.
      if (!PatternByteMatches(static_cast<uint8_t>(pattern[d]), c)) continue;
      const uint64_t t = uint64_t{static_cast<uint32_t>(base)} + c;
      if (t >= n_ || static_cast<uint32_t>(Check(static_cast<uint32_t>(t))) != n) continue;
      stack.push_back({static_cast<uint32_t>(t), first});
      descended = true;
      break;
    }
    if (!descended) stack.pop_back();
  }
  return 0;
}

uint32_t DATrie::WildcardStep(absl::string_view pattern, uint32_t leaf, bool forward) const {
  if (!IsLeaf(leaf)) return 0;
  // The path of the leaf's key: nodes[k] is reached after k pattern bytes.
  std::vector<uint32_t> nodes(pattern.size() + 1);
  uint32_t cur = static_cast<uint32_t>(Check(leaf));
  for (size_t k = pattern.size(); k > 0; --k) {
    nodes[k] = cur;
    // Reaching the root early means that the key is shorter than the pattern; not being there
    // after the loop means that it is longer.
    if (cur == kDATrieRoot) return 0;
    const int32_t parent = Check(cur);
    if (parent < 1 || static_cast<uint32_t>(parent) >= n_) return 0;
    cur = static_cast<uint32_t>(parent);
  }
  if (cur != kDATrieRoot) return 0;
  nodes[0] = kDATrieRoot;
  const uint8_t wildcard = wildcard_char();
  const int alphabet_size = AlphabetSize();
  for (size_t k = pattern.size(); k-- > 0;) {
    // Literal bytes cannot change, so the leaf is expected to come from the same pattern; their
    // match is not checked again.
    if (static_cast<uint8_t>(pattern[k]) != wildcard) continue;
    const uint32_t parent = nodes[k];
    const uint32_t base = static_cast<uint32_t>(Base(parent));
    const int code = CharToCode(static_cast<uint8_t>((nodes[k + 1] - base) & 0xFF));
    for (int j = forward ? code + 1 : code - 1; j >= 1 && j < alphabet_size;
         forward ? ++j : --j) {
      const uint64_t t = uint64_t{base} + CodeToChar(j);
      if (t >= n_ || static_cast<uint32_t>(Check(static_cast<uint32_t>(t))) != parent) continue;
      const uint32_t found = WildcardDescend(pattern, k + 1, static_cast<uint32_t>(t), forward);
      if (found != 0) return found;
    }
  }
  return 0;
}

// An empty pattern ends at the root, which has no leaf, so the result is 0.
unsigned DATrie::FindFirstValue(absl::string_view pattern, int* value) const {
  if (!initialized_) return 0;
  return WithValue(WildcardDescend(pattern, 0, kDATrieRoot, true), value);
}

unsigned DATrie::FindLastValue(absl::string_view pattern, int* value) const {
  if (!initialized_) return 0;
  return WithValue(WildcardDescend(pattern, 0, kDATrieRoot, false), value);
}

unsigned DATrie::FindNextValue(absl::string_view pattern, unsigned leaf, int* value) const {
  if (!initialized_) return 0;
  return WithValue(WildcardStep(pattern, leaf, true), value);
}

unsigned DATrie::FindPrevValue(absl::string_view pattern, unsigned leaf, int* value) const {
  if (!initialized_) return 0;
  return WithValue(WildcardStep(pattern, leaf, false), value);
}

}  // namespace i18n_input::engine::hmm
