// A trie of byte strings in LOUDS form, read in place from its image: the
// LOUDS bits, a terminal bit per node and the label byte of the edge into
// every node. Key ids count the terminal nodes in breadth-first order.
//
//   LoudsTrie trie;
//   if (!trie.Open(image, image_length, 0, 0, 0, 0, 0)) return false;
//   int id = trie.ExactSearch("ab");        // -1 when absent
//   char buffer[LoudsTrie::kKeyBufferSize];
//   absl::string_view key = trie.RestoreKeyString(id, buffer);
//
// Image: four 32-bit little-endian words (LOUDS bytes T, terminal bytes M,
// bits per character, which must be 8, and the edge character count E),
// then the T, M and E bytes.
#ifndef I18N_CJK_JA_I18N_KENRO_STORAGE_LOUDS_LOUDS_TRIE_H_
#define I18N_CJK_JA_I18N_KENRO_STORAGE_LOUDS_LOUDS_TRIE_H_

#include <cstddef>
#include <cstdint>

#include "absl/strings/string_view.h"
#include "i18n/cjk/ja/i18n_kenro/storage/louds/louds.h"
#include "i18n/cjk/ja/i18n_kenro/storage/louds/simple_succinct_bit_vector_index.h"

namespace i18n_kenro {
namespace storage {
namespace louds {

class LoudsTrie {
 public:
  using Node = Louds::Node;
  // Keys are at most 256 bytes; a restored key ends at buffer[256].
  static constexpr int kMaxDepth = 256;
  static constexpr int kKeyBufferSize = kMaxDepth + 1;

  LoudsTrie() = default;

  // Reads the image of `length` bytes, which must outlive the trie. The
  // sizes tune the LOUDS index (select blocks and caches, as Louds::Init
  // takes them) and the terminal bits' select-1 blocks; answers do not
  // depend on them. False, with the reason logged, when the header is wrong
  // ("num_character_bits == 8", "edge_character_size > 0", bit vectors of
  // whole 32-bit words) or the parts it announces run past `length`.
  bool Open(const uint8_t* image, size_t length, size_t louds_select0_blocks,
            size_t louds_select1_blocks, size_t louds_select0_cache, size_t louds_select1_cache,
            size_t terminal_select1_blocks);
  void Close();

  bool MoveToChildByLabel(char label, Node* node) const;
  bool Traverse(absl::string_view key, Node* node) const;
  // The key id, or -1.
  int ExactSearch(absl::string_view key) const;

  bool EndsKey(const Node& node) const { return terminal_bits_.Get(node.node_id - 1); }
  int KeyIdOf(const Node& node) const { return terminal_bits_.Rank1(node.node_id - 1); }
  int NumKeys() const { return terminal_bits_.CountOnes(); }

  // False for a key id outside [0, NumKeys()).
  bool GetTerminalNodeFromKeyId(int key_id, Node* node) const;
  // The key that ends at the node, at the end of `buffer` (kKeyBufferSize
  // bytes); empty when the path is deeper than kMaxDepth or leaves the
  // image's labels.
  absl::string_view RestoreKeyString(Node node, char* buffer) const;
  // Empty for a key id outside [0, NumKeys()).
  absl::string_view RestoreKeyString(int key_id, char* buffer) const;

  const Louds& louds() const { return louds_; }
  const SimpleSuccinctBitVectorIndex& terminal_bits() const { return terminal_bits_; }

 private:
  // The label of the edge into the node; false when the node has none.
  bool Label(const Node& node, char* label) const {
    if (node.node_id < 1 || node.node_id - 1 >= edge_character_size_) return false;
    *label = static_cast<char>(edge_labels_[node.node_id - 1]);
    return true;
  }

  Louds louds_;
  SimpleSuccinctBitVectorIndex terminal_bits_{Louds::kChunkBytes};
  const uint8_t* edge_labels_ = nullptr;
  int edge_character_size_ = 0;
};

}  // namespace louds
}  // namespace storage
}  // namespace i18n_kenro

#endif  // I18N_CJK_JA_I18N_KENRO_STORAGE_LOUDS_LOUDS_TRIE_H_
