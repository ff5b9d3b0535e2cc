// qtl::CompactTrie: a map from byte strings to values with exact look-up,
// longest-prefix match, removal and an ordered walk, kept as a double-array
// trie whose single-descendant suffixes live in tails outside the arrays.
//
//   qtl::CompactTrie<int> trie;
//   trie.AddKeyValue("/a/", 1);
//   trie.AddKeyValue("/a/b/", 2);
//   size_t length;
//   const int* v = trie.LongestMatch("/a/b/c/", &length);   // *v == 2, length == 5
//   for (qtl::CompactTrie<int>::TraverseIterator it(trie); !it.Done(); it.Next()) {
//     Use(it.Key(), *it.Value());
//   }
//
// Not thread-safe: callers serialise writers against readers.
#ifndef TOLVA_UTIL_QTL_COMPACTTRIE_H_
#define TOLVA_UTIL_QTL_COMPACTTRIE_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "absl/base/config.h"
#include "absl/log/check.h"
#include "absl/strings/string_view.h"

namespace qtl {
namespace compacttrie_internal {

static_assert(ABSL_IS_LITTLE_ENDIAN, "inline tail keys are read in place");

// One 64-bit word: an inline key of up to 7 bytes (low bits 01, length in
// bits 2-7, bytes 1-7 of the word), a heap block holding a varint length and
// the bytes (low bit 0), or a free tail (low bits 11, next free index above).
class KeyOrIndex {
 public:
  KeyOrIndex() = default;
  ~KeyOrIndex() { Release(); }
  KeyOrIndex(const KeyOrIndex&) = delete;
  KeyOrIndex& operator=(const KeyOrIndex&) = delete;
  KeyOrIndex(KeyOrIndex&& other) noexcept : word_(other.word_) { other.word_ = kEmptyInline; }
  KeyOrIndex& operator=(KeyOrIndex&& other) noexcept {
    if (this != &other) {
      Release();
      word_ = other.word_;
      other.word_ = kEmptyInline;
    }
    return *this;
  }

  void SetKey(absl::string_view key);
  // The bytes of an inline or heap key; empty for a free tail.
  absl::string_view key() const;
  bool is_free() const { return (word_ & 3) == 3; }
  void SetFree(int next_free);
  // -1 when this is the last free tail.
  int next_free() const { return static_cast<int>(static_cast<int64_t>(word_) >> 2); }
  bool is_inline() const { return (word_ & 3) == 1; }
  uint64_t word() const { return word_; }

 private:
  static constexpr uint64_t kEmptyInline = 1;
  void Release();

  uint64_t word_ = kEmptyInline;
};

template <typename V>
struct Tail {
  KeyOrIndex key;
  V value;
};

// Length of the common prefix of a and b.
inline size_t CommonPrefix(absl::string_view a, absl::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

}  // namespace compacttrie_internal

template <typename V>
class CompactTrie {
 public:
  explicit CompactTrie(const V& null_value = V()) : null_value_(null_value) {
    Grow(kInitialCells);
    Unlink(kRoot);
    base_[kRoot] = 1;
    check_[kRoot] = kRoot;
  }
  CompactTrie(const CompactTrie&) = delete;
  CompactTrie& operator=(const CompactTrie&) = delete;

  const V* GetValue(absl::string_view key) const { return FindLeafValue(key); }
  V* GetValue(absl::string_view key) { return const_cast<V*>(FindLeafValue(key)); }

  // The index of the key's tail; a present key keeps its tail and takes the
  // new value.
  int AddKeyValue(absl::string_view key, const V& value);

  // The value of the longest key that is a prefix of `text`, with that key's
  // length in *length; null (length untouched) when no key is.
  const V* LongestMatch(absl::string_view text, size_t* length) const;

  // Removes the key and the nodes only it used; an absent key changes
  // nothing.
  void Remove(absl::string_view key);

  // Keys in increasing byte order, a key before its extensions.
  class TraverseIterator {
   public:
    explicit TraverseIterator(const CompactTrie& trie) : trie_(&trie) {
      stack_.push_back({kRoot, 0});
      Advance();
    }
    bool Done() const { return stack_.empty(); }
    const std::string& Key() const {
      CHECK(!Done());
      return key_;
    }
    const V* Value() const {
      CHECK(!Done());
      return value_;
    }
    void Next() {
      CHECK(!Done());
      Advance();
    }

   private:
    void Advance();

    const CompactTrie* trie_;
    std::vector<std::pair<int, int>> stack_;  // (cell, next code to try)
    std::string key_;
    size_t cut_ = 0;  // bytes of the last leaf to drop before moving on
    const V* value_ = nullptr;
  };

  // Number of cells; for tests of growth and reuse.
  size_t num_cells() const { return check_.size(); }
  int num_free_tails() const { return num_free_tails_; }
  size_t num_tails() const { return tails_.size(); }

 private:
  static constexpr int kRoot = 1;
  static constexpr int kInitialCells = 512;
  static constexpr int kMaxCode = 256;

  static int Code(char c) { return static_cast<unsigned char>(c) + 1; }
  int size() const { return static_cast<int>(check_.size()); }
  // Whether t is the child of s; the root's own cell is nobody's child.
  bool IsChild(int s, int t) const { return t != kRoot && t < size() && check_[t] == s; }
  bool IsLeaf(int t) const { return base_[t] <= 0; }
  int TailIndex(int t) const { return -base_[t]; }
  absl::string_view TailKey(int t) const { return tails_[TailIndex(t)].key.key(); }
  // The leaf of s's end transition, or 0.
  int EndLeaf(int s) const {
    const int t = base_[s];
    return IsChild(s, t) && IsLeaf(t) ? t : 0;
  }

  const V* FindLeafValue(absl::string_view key) const;
  void Grow(int cells);
  void GrowStep() { Grow(std::max(size(), kInitialCells) * 5 / 4); }
  void Unlink(int t);
  // Links the free cell t after `start` or the nearest free cell above it
  // that lies below t; start must lie below t and be free or 0.
  void AddFreeCellAfter(int t, int start);
  void AddFreeCell(int t) {
    int p = t - 1;
    while (p > 0 && check_[p] > 0) --p;
    AddFreeCellAfter(t, p);
  }
  std::vector<int> ChildCodes(int n) const;
  bool HasChild(int n) const;
  int FindNewBase(const std::vector<int>& codes, int first_code);
  int FindBaseForNonBranchNode(int code) { return FindNewBase({code}, code); }
  // Moves n's children (codes ascending) to base b; returns the new cell of
  // the child that was at `follow` (or `follow` unchanged).
  int Modify(int n, int b, const std::vector<int>& codes, int follow);
  int NewTail(absl::string_view rest, const V& value);
  void FreeTail(int index);
  int Branch(int s, int code, absl::string_view rest, const V& value);
  int SplitTail(int t, absl::string_view rest, size_t common, const V& value);

  std::vector<int> base_;
  std::vector<int> check_;
  std::vector<compacttrie_internal::Tail<V>> tails_;
  int free_tail_ = -1;
  int num_free_tails_ = 0;
  V null_value_;
};

template <typename V>
const V* CompactTrie<V>::FindLeafValue(absl::string_view key) const {
  int s = kRoot;
  for (size_t i = 0; i < key.size(); ++i) {
    const int t = base_[s] + Code(key[i]);
    if (!IsChild(s, t)) return nullptr;
    if (IsLeaf(t)) return TailKey(t) == key.substr(i + 1) ? &tails_[TailIndex(t)].value : nullptr;
    s = t;
  }
  const int t = EndLeaf(s);
  return t == 0 ? nullptr : &tails_[TailIndex(t)].value;
}

template <typename V>
const V* CompactTrie<V>::LongestMatch(absl::string_view text, size_t* length) const {
  const V* found = nullptr;
  size_t found_length = 0;
  int s = kRoot;
  for (size_t i = 0;; ++i) {
    if (const int end = EndLeaf(s); end != 0) {
      found = &tails_[TailIndex(end)].value;
      found_length = i;
    }
    if (i == text.size()) break;
    const int t = base_[s] + Code(text[i]);
    if (!IsChild(s, t)) break;
    if (IsLeaf(t)) {
      const absl::string_view tail = TailKey(t);
      if (text.substr(i + 1).substr(0, tail.size()) == tail) {
        found = &tails_[TailIndex(t)].value;
        found_length = i + 1 + tail.size();
      }
      break;
    }
    s = t;
  }
  if (found != nullptr) *length = found_length;
  return found;
}

template <typename V>
void CompactTrie<V>::Grow(int cells) {
  CHECK(base_.size() == check_.size()) << "base_.size() == check_.size()";
  const int old = size();
  if (cells <= old) return;
  base_.resize(cells);
  check_.resize(cells);
  int last = old == 0 ? 0 : -base_[0];
  for (int i = old; i < cells; ++i) {
    check_[last] = -i;
    base_[i] = -last;
    last = i;
  }
  check_[last] = 0;
  base_[0] = -last;
}

template <typename V>
void CompactTrie<V>::Unlink(int t) {
  const int next = -check_[t];
  const int prev = -base_[t];
  check_[prev] = -next;
  base_[next] = -prev;
}

template <typename V>
void CompactTrie<V>::AddFreeCellAfter(int t, int start) {
  CHECK(start < t) << "findstart < t";
  int p = start;
  while (true) {
    const int next = -check_[p];
    if (next == 0 || next > t) break;
    p = next;
  }
  const int next = -check_[p];
  check_[t] = -next;
  base_[t] = -p;
  check_[p] = -t;
  base_[next] = -t;
}

template <typename V>
std::vector<int> CompactTrie<V>::ChildCodes(int n) const {
  std::vector<int> codes;
  for (int c = 0; c <= kMaxCode; ++c) {
    const int t = base_[n] + c;
    if (t >= size()) break;
    if (IsChild(n, t)) codes.push_back(c);
  }
  return codes;
}

template <typename V>
bool CompactTrie<V>::HasChild(int n) const {
  for (int c = 0; c <= kMaxCode; ++c) {
    const int t = base_[n] + c;
    if (t >= size()) break;
    if (IsChild(n, t)) return true;
  }
  return false;
}

template <typename V>
int CompactTrie<V>::FindNewBase(const std::vector<int>& codes, int first_code) {
  int prev = 0;
  while (true) {
    const int f = -check_[prev];
    if (f == 0) {  // list exhausted
      GrowStep();
      continue;
    }
    if (f <= first_code) {
      prev = f;
      continue;
    }
    while (f - first_code + kMaxCode >= size() - 1) GrowStep();
    const int b = f - first_code;
    bool fits = true;
    for (int c : codes) {
      if (c != first_code && check_[b + c] >= 0) {
        fits = false;
        break;
      }
    }
    if (fits) return b;
    prev = f;
  }
}

template <typename V>
int CompactTrie<V>::Modify(int n, int b, const std::vector<int>& codes, int follow) {
  // The target cells are all free and the old ones all used, so the two sets
  // are disjoint; take every target first, then give the old cells back in
  // increasing order, each search starting at the one freed before.
  std::vector<int> old_cells;
  old_cells.reserve(codes.size());
  for (int c : codes) {
    const int old = base_[n] + c;
    const int nw = b + c;
    old_cells.push_back(old);
    Unlink(nw);
    check_[nw] = n;
    base_[nw] = base_[old];
    if (base_[old] > 0) {
      for (int k = 0; k <= kMaxCode; ++k) {
        const int g = base_[old] + k;
        if (g >= size()) break;
        if (check_[g] == old) check_[g] = nw;
      }
    }
    if (follow == old) follow = nw;
  }
  int start = 0;
  for (int old : old_cells) {
    AddFreeCellAfter(old, start);
    start = old;
  }
  base_[n] = b;
  return follow;
}

template <typename V>
int CompactTrie<V>::NewTail(absl::string_view rest, const V& value) {
  int index;
  if (free_tail_ >= 0) {
    index = free_tail_;
    free_tail_ = tails_[index].key.next_free();
    --num_free_tails_;
  } else {
    index = static_cast<int>(tails_.size());
    tails_.emplace_back();
  }
  tails_[index].key.SetKey(rest);
  tails_[index].value = value;
  return index;
}

template <typename V>
void CompactTrie<V>::FreeTail(int index) {
  tails_[index].key.SetFree(free_tail_);
  tails_[index].value = null_value_;
  free_tail_ = index;
  ++num_free_tails_;
}

template <typename V>
int CompactTrie<V>::Branch(int s, int code, absl::string_view rest, const V& value) {
  int t = base_[s] + code;
  while (t >= size()) GrowStep();
  if (check_[t] <= 0) {
    Unlink(t);
  } else {
    const int o = check_[t];
    std::vector<int> s_codes = ChildCodes(s);
    const std::vector<int> o_codes = ChildCodes(o);
    if (o == kRoot || (s != kRoot && s_codes.size() + 1 < o_codes.size())) {
      std::vector<int> codes = s_codes;
      codes.insert(std::upper_bound(codes.begin(), codes.end(), code), code);
      Modify(s, FindNewBase(codes, codes.front()), s_codes, -1);
    } else {
      s = Modify(o, FindNewBase(o_codes, o_codes.front()), o_codes, s);
    }
    t = base_[s] + code;
    while (t >= size()) GrowStep();
    if (check_[t] <= 0) Unlink(t);
  }
  const int index = NewTail(rest, value);
  check_[t] = s;
  base_[t] = -index;
  return index;
}

template <typename V>
int CompactTrie<V>::SplitTail(int t, absl::string_view rest, size_t common, const V& value) {
  const int old_index = TailIndex(t);
  const std::string old_bytes(tails_[old_index].key.key());
  int cur = t;
  for (size_t k = 0; k < common; ++k) {
    const int code = Code(rest[k]);
    const int b = FindBaseForNonBranchNode(code);
    base_[cur] = b;
    const int next = b + code;
    Unlink(next);
    check_[next] = cur;
    cur = next;
  }
  const int e = common < rest.size() ? Code(rest[common]) : 0;
  const int f = common < old_bytes.size() ? Code(old_bytes[common]) : 0;
  const int b = FindNewBase({e, f}, f);
  base_[cur] = b;
  Unlink(b + f);
  check_[b + f] = cur;
  base_[b + f] = -old_index;
  tails_[old_index].key.SetKey(absl::string_view(old_bytes).substr(std::min(common + 1, old_bytes.size())));
  Unlink(b + e);
  const int index = NewTail(rest.substr(std::min(common + 1, rest.size())), value);
  check_[b + e] = cur;
  base_[b + e] = -index;
  return index;
}

template <typename V>
int CompactTrie<V>::AddKeyValue(absl::string_view key, const V& value) {
  int s = kRoot;
  for (size_t i = 0; i < key.size(); ++i) {
    const int t = base_[s] + Code(key[i]);
    while (t >= size()) GrowStep();
    if (!IsChild(s, t)) return Branch(s, Code(key[i]), key.substr(i + 1), value);
    if (IsLeaf(t)) {
      const absl::string_view rest = key.substr(i + 1);
      const absl::string_view tail = TailKey(t);
      if (rest == tail) {
        tails_[TailIndex(t)].value = value;
        return TailIndex(t);
      }
      return SplitTail(t, rest, compacttrie_internal::CommonPrefix(rest, tail), value);
    }
    s = t;
  }
  while (base_[s] >= size()) GrowStep();
  const int t = base_[s];
  if (IsChild(s, t)) {
    CHECK(IsLeaf(t)) << "already inserted? \"" << key << "\"";
    tails_[TailIndex(t)].value = value;
    return TailIndex(t);
  }
  return Branch(s, 0, absl::string_view(), value);
}

template <typename V>
void CompactTrie<V>::Remove(absl::string_view key) {
  std::vector<int> passed;
  int s = kRoot;
  int leaf = 0;
  for (size_t i = 0; i < key.size(); ++i) {
    const int t = base_[s] + Code(key[i]);
    if (!IsChild(s, t)) return;
    if (IsLeaf(t)) {
      if (TailKey(t) != key.substr(i + 1)) return;
      leaf = t;
      break;
    }
    s = t;
    passed.push_back(s);
  }
  if (leaf == 0) {
    leaf = EndLeaf(s);
    if (leaf == 0) return;
  }
  FreeTail(TailIndex(leaf));
  AddFreeCell(leaf);
  for (auto it = passed.rbegin(); it != passed.rend(); ++it) {
    if (HasChild(*it)) break;
    AddFreeCell(*it);
  }
}

template <typename V>
void CompactTrie<V>::TraverseIterator::Advance() {
  key_.resize(key_.size() - cut_);
  cut_ = 0;
  const CompactTrie& trie = *trie_;
  while (!stack_.empty()) {
    auto& [cell, next_code] = stack_.back();
    int found = -1;
    for (int c = next_code; c <= kMaxCode; ++c) {
      const int t = trie.base_[cell] + c;
      if (t >= trie.size()) break;
      if (trie.IsChild(cell, t)) {
        found = c;
        break;
      }
    }
    if (found < 0) {
      stack_.pop_back();
      if (!stack_.empty()) key_.pop_back();
      continue;
    }
    next_code = found + 1;
    const int t = trie.base_[cell] + found;
    if (trie.IsLeaf(t)) {
      const absl::string_view tail = trie.TailKey(t);
      if (found > 0) key_.push_back(static_cast<char>(found - 1));
      key_.append(tail.data(), tail.size());
      cut_ = tail.size() + (found > 0 ? 1 : 0);
      value_ = &trie.tails_[trie.TailIndex(t)].value;
      return;
    }
    CHECK(found > 0) << "code-0 child is a leaf";
    key_.push_back(static_cast<char>(found - 1));
    stack_.push_back({t, 0});
  }
  value_ = nullptr;
}

}  // namespace qtl

#endif  // TOLVA_UTIL_QTL_COMPACTTRIE_H_
