// DATrie: the editable trie of the input-method engine, a double array (one
// base/check pair per cell) over byte keys from a fixed alphabet, with one
// signed 32-bit value per key. It grows as keys are added, relocates nodes
// on collision, returns freed cells to a sorted free list and persists as
// the "DA-TRIE" image.
//
//   DATrie trie;
//   trie.Initialize("abc", '?');
//   trie.AddKeyValue("ab", 7, &node_id, nullptr);
//   trie.GetNodeId("ab", &node_id);        // true
//   MemoryChunk image;
//   trie.Write(&image);                    // 552 + 8 * N bytes
//
// A loaded trie reads its cells from the loaded chunk; the first edit copies
// them. A node id is the index of a key's leaf cell.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DA_TRIE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DA_TRIE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/base/internal/endian.h"
#include "absl/strings/string_view.h"
#include "base/context/callback.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"

namespace i18n_input::engine::hmm {

class DATrie : public TrieInterface {
 public:
  static constexpr char kMagicNumber[8] = {'D', 'A', '-', 'T', 'R', 'I', 'E', '\0'};
  static constexpr size_t kHeaderSize = 536;
  // Magic, checksum and header before the cells.
  static constexpr size_t kImageHeadSize = 16 + kHeaderSize;
  static constexpr uint32_t kMinArraySize = 256;
  static constexpr uint32_t kMaxArraySize = 0x20000000;

  // Field offsets of the header (little-endian).
  static constexpr size_t kWildcardCharOffset = 4;
  static constexpr size_t kNumKeysOffset = 8;
  static constexpr size_t kArraySizeOffset = 12;
  static constexpr size_t kAlphabetSizeOffset = 16;
  static constexpr size_t kCodeToCharOffset = 20;
  static constexpr size_t kCharToCodeOffset = 276;

  class IteratorBase;
  class ExactMatchIterator;
  class PrefixMatchIterator;
  class DATrieEditor;
  class BFSIteratorBase;
  class BFSExactMatchIterator;
  class BFSPrefixIterator;
  class BFSWildcardMatchIterator;

  DATrie() = default;
  DATrie(const DATrie&) = delete;
  DATrie& operator=(const DATrie&) = delete;
  ~DATrie() override = default;

  std::string GetClassName() const override { return "DATrie"; }
  uint64_t Load(const MemoryChunk& chunk) override;
  bool Persist(StoragePersisterInterface* persister) const override;
  uint64_t GetSerializedSizeInBytes() const override;
  uint64_t Size() const override;
  Iterator* GetKeyIterator(LookupType type) const override;
  BFSIterator* GetBFSIterator(const BFSIteratorOptions& options) const override;
  bool GetKey(unsigned node_id, std::string* key) const override;
  bool GetValue(unsigned node_id, unsigned long value_index, MemoryChunk* value) const override;
  bool GetNodeId(absl::string_view key, unsigned* node_id) const override;
  bool IsValidKey(absl::string_view text) const override;
  bool IsValidWildCardKey(absl::string_view text) const override;
  Editor* Edit() const override;
  bool GetRootTraversableNodeId(unsigned* id) const override;
  bool GetChildrenByTraversableNodeId(unsigned id, std::vector<std::string>* edge_labels,
                                      std::vector<unsigned>* child_ids) const override;
  bool GetKeyByTraversableNodeId(unsigned id, std::string* key) const override;
  bool GetIncomeEdgeByTraversableNodeId(unsigned id, std::string* edge) const override;
  bool GetNodeIdByTraversableNodeId(unsigned id, unsigned* node_id) const override;

  // An empty trie over the bytes of `alphabet` (byte 0 always belongs, the
  // wildcard never unless it is 0).
  bool Initialize(absl::string_view alphabet, char wildcard_char);
  // Drops every key; the alphabet and the spare capacity stay.
  void Clear();
  bool Write(MemoryChunk* chunk) const;
  // Writes the image into `buffer` (GetSerializedSizeInBytes() bytes); 0 when
  // the array size is out of range.
  size_t Write(void* buffer) const;

  // The node reached by walking key from `start`, or 0.
  unsigned FindTrieNode(absl::string_view key, unsigned start = 1) const;
  // The leaf (key end) under node, or 0; writes its value when found.
  unsigned FindLeafNode(unsigned node, int* value) const;
  // Adds or overwrites a key. on_node_moved, when given, must be repeatable.
  bool AddKeyValue(absl::string_view key, int value, unsigned* node_id,
                   Callback2<unsigned, unsigned>* on_node_moved);
  unsigned UpdateLeafNode(unsigned node, int value);
  bool RemoveKey(absl::string_view key);

  bool IsValid() const;
  bool Equals(const DATrie& other) const;
  uint32_t GetNumberOfKeys() const { return initialized_ ? HeaderField(kNumKeysOffset) : 0; }
  int GetNumberOfBranches(unsigned node) const;
  // Fills labels (room for 256) with the bytes of node's children, ascending.
  int GetBranches(unsigned node, int* labels) const;
  bool IsValidCharacter(int c) const;

  // Searches without an iterator; each returns the leaf found (0 for none)
  // and writes its value.
  unsigned GetValue(absl::string_view key, int* value) const;
  unsigned FindFirstValue(absl::string_view pattern, int* value) const;
  unsigned FindLastValue(absl::string_view pattern, int* value) const;
  unsigned FindNextValue(absl::string_view pattern, unsigned leaf, int* value) const;
  unsigned FindPrevValue(absl::string_view pattern, unsigned leaf, int* value) const;
  unsigned PrefixFindFirstValue(absl::string_view prefix, int* value) const;
  unsigned PrefixFindLastValue(absl::string_view prefix, int* value) const;
  unsigned PrefixFindNextValue(absl::string_view prefix, unsigned leaf, int* value) const;
  unsigned PrefixFindPrevValue(absl::string_view prefix, unsigned leaf, int* value) const;

  bool initialized() const { return initialized_; }
  // The number N of cells in use.
  uint32_t array_size() const { return initialized_ ? n_ : 0; }
  uint8_t wildcard_char() const {
    return initialized_ ? static_cast<uint8_t>(HeaderField(kWildcardCharOffset)) : 0;
  }

 private:
  int32_t Base(uint32_t i) const {
    return static_cast<int32_t>(absl::little_endian::Load32(cells_ + size_t{i} * 8));
  }
  int32_t Check(uint32_t i) const {
    return static_cast<int32_t>(absl::little_endian::Load32(cells_ + size_t{i} * 8 + 4));
  }
  void SetBase(uint32_t i, int32_t v) {
    absl::little_endian::Store32(wcells_ + size_t{i} * 8, static_cast<uint32_t>(v));
  }
  void SetCheck(uint32_t i, int32_t v) {
    absl::little_endian::Store32(wcells_ + size_t{i} * 8 + 4, static_cast<uint32_t>(v));
  }
  bool IsFree(uint32_t i) const { return Base(i) <= 0 && Check(i) <= 0; }
  // Whether i (2 <= i < N) is the leaf of some node.
  bool IsLeaf(uint32_t i) const;
  uint32_t HeaderField(size_t offset) const {
    return absl::little_endian::Load32(header_ + offset);
  }
  void SetHeaderField(size_t offset, uint32_t v) {
    absl::little_endian::Store32(wheader_ + offset, v);
  }
  uint8_t CodeToChar(int code) const { return header_[kCodeToCharOffset + code]; }
  uint8_t CharToCode(uint8_t c) const { return header_[kCharToCodeOffset + c]; }
  int AlphabetSize() const { return static_cast<int>(HeaderField(kAlphabetSizeOffset)); }
  bool InAlphabet(uint8_t c) const { return c == 0 || CharToCode(c) != 0; }

  // The bytes of the edges from the root down to node.
  void KeyUpTo(uint32_t node, std::string* key) const;
  // Points the read pointers at the chunks.
  void Attach();
  // Makes header and cells private and writable; false when memory fails.
  bool BeginEdit();
  void ResetDoubleArray(uint32_t n);
  bool ExpandArrays();
  void Unlink(uint32_t t);
  // Inserts x into the sorted free list, searching from `from` (a free cell
  // below x, or 0); returns x.
  uint32_t InsertFree(uint32_t x, uint32_t from);
  uint32_t FindNewBase(const int* labels, int count, int c0);
  uint32_t AddBranchAtNode(uint32_t s, int c, Callback2<unsigned, unsigned>* on_node_moved);
  uint32_t MoveBase(uint32_t tracked, uint32_t p, uint32_t h, const int* labels, int count,
                    Callback2<unsigned, unsigned>* on_node_moved);
  uint64_t Checksum() const;
  // The two code tables agree and list the alphabet once, ascending.
  bool CheckAlphabetInternal() const;
  bool CheckTrieInternal() const;
  bool CheckFreeLinkInternal() const;

  // The first (last) leaf below n in key order, 0 for none.
  uint32_t FindFirstLeaf(uint32_t n) const;
  uint32_t FindLastLeaf(uint32_t n) const;
  // The node of a prefix walk needing base >= 1 at every step, or 0.
  uint32_t WalkPrefix(absl::string_view prefix) const;
  // Whether the leaf's parent chain reaches node.
  bool IsUnder(uint32_t leaf, uint32_t node) const;
  uint32_t PrefixStep(absl::string_view prefix, uint32_t leaf, bool forward) const;
  // The first (last) leaf at the end of pattern[depth...] from node.
  uint32_t WildcardDescend(absl::string_view pattern, size_t depth, uint32_t node,
                           bool forward) const;
  uint32_t WildcardStep(absl::string_view pattern, uint32_t leaf, bool forward) const;
  bool PatternByteMatches(uint8_t pattern_byte, uint8_t c) const;
  unsigned WithValue(unsigned leaf, int* value) const;

  bool initialized_ = false;
  MemoryChunk header_chunk_;
  MemoryChunk array_chunk_;
  const uint8_t* header_ = nullptr;
  const uint8_t* cells_ = nullptr;
  // Writable views, set by BeginEdit.
  uint8_t* wheader_ = nullptr;
  uint8_t* wcells_ = nullptr;
  uint32_t n_ = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DA_TRIE_H_
