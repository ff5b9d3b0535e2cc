// A tree in level-order unary degree sequence (LOUDS) bits: the root's
// 1-bit and a 0, then for every node in breadth-first order one 1-bit per
// child and a 0. Nodes are moved by the shared LOUDS moves over those bits,
// optionally through caches of the first-child and parent positions.
//
//   Louds louds;
//   louds.Init(bits, length, /*select0_blocks=*/0, /*select1_blocks=*/0,
//              /*select0_cache_size=*/0, /*select1_cache_size=*/0);
//   Louds::Node node;              // the root
//   louds.MoveToFirstChild(&node);
//   if (louds.NodeExists(node)) ...
#ifndef I18N_CJK_JA_I18N_KENRO_STORAGE_LOUDS_LOUDS_H_
#define I18N_CJK_JA_I18N_KENRO_STORAGE_LOUDS_LOUDS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "i18n/cjk/ja/i18n_kenro/storage/louds/simple_succinct_bit_vector_index.h"
#include "i18n/succinct/louds.h"

namespace i18n_kenro {
namespace storage {
namespace louds {

class Louds {
 public:
  // A node: the position of its own 1-bit and its 1-based breadth-first id.
  struct Node {
    int bit_pos = 0;
    int node_id = 1;
  };

  // The chunk size of the index over the LOUDS bits.
  static constexpr int kChunkBytes = 32;

  Louds() = default;

  // Indexes the `length` bytes of LOUDS bits at `image` with select tables
  // of about `select0_blocks` and `select1_blocks` entries, and caches the
  // first-child positions of the first `select0_cache_size` node ids and
  // the own positions of the first `select1_cache_size` (each at most the
  // count of zeros or ones). False when the bits are not whole 32-bit words.
  bool Init(const uint8_t* image, int length, size_t select0_blocks, size_t select1_blocks,
            size_t select0_cache_size, size_t select1_cache_size);
  // Empties the index and frees the caches.
  void Reset();

  void MoveToFirstChild(Node* node) const {
    node->bit_pos = FirstChildPos(node->node_id);
    node->node_id = node->bit_pos - node->node_id + 1;
  }
  static void MoveToSibling(Node* node) {
    ++node->bit_pos;
    ++node->node_id;
  }
  void MoveToParent(Node* node) const {
    node->node_id = node->bit_pos - node->node_id + 1;
    node->bit_pos = BitPosOf(node->node_id);
  }
  // The position of the 1-bit of the node with that id.
  int BitPosOf(int node_id) const {
    if (node_id >= 0 && node_id < parent_cache_size_) return parent_cache_[node_id];
    return node_id < 1 ? -1
                       : static_cast<int>(
                             i18n_succinct::louds::NodePos(index_.rank_select(), node_id - 1));
  }
  // Whether the node's 1-bit is there: false past the last child and
  // outside the bits.
  bool NodeExists(const Node& node) const { return index_.Get(node.bit_pos); }

  const SimpleSuccinctBitVectorIndex& index() const { return index_; }
  int first_child_cache_size() const { return first_child_cache_size_; }
  int parent_cache_size() const { return parent_cache_size_; }

 private:
  int FirstChildPos(int node_id) const {
    if (node_id >= 0 && node_id < first_child_cache_size_) return caches_[node_id];
    return node_id < 1 ? 0
                       : static_cast<int>(i18n_succinct::louds::FirstChildPos(
                             index_.rank_select(), node_id - 1));
  }

  SimpleSuccinctBitVectorIndex index_{kChunkBytes};
  int first_child_cache_size_ = 0;
  int parent_cache_size_ = 0;
  std::vector<int> caches_;
  const int* parent_cache_ = nullptr;
};

}  // namespace louds
}  // namespace storage
}  // namespace i18n_kenro

#endif  // I18N_CJK_JA_I18N_KENRO_STORAGE_LOUDS_LOUDS_H_
