// LoudsTrie<E>: a read-only trie in level-order unary degree sequence form,
// viewed in place inside a loaded model. Nodes are numbered breadth-first
// from the root (0); the label of the edge into node i is labels[i], held in
// an edge container E (SimpleArray<unsigned char>, SimpleArray<unsigned
// short> or FlatVector<32>), and a node's children have ascending labels.
//
//   LoudsTrie<SimpleArray<unsigned short>> trie;
//   if (trie.Load(chunk) == 0) ...;     // logged
//   int child = trie.FindChildNode(0, 7);  // -1 when there is none
//
// The bits start with 1, 0 (the root's virtual parent), then hold one 1 per
// child and a 0 for each node in turn. On disk: the labels, then the bits
// (an engine BitVector), each padded to 8 bytes.
//
// Load refuses fewer labels than nodes and bits that give children ids
// beyond the nodes, so every child id found or enumerated is a node id and
// indexes the model's per-node tables.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LOUDS_TRIE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LOUDS_TRIE_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "absl/log/log.h"
#include "i18n/input/engine/lib/bit_vector.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_utils.h"
#include "i18n/succinct/louds.h"

namespace i18n_input::engine::hmm {

template <typename E>
class LoudsTrie {
 public:
  using Label = std::decay_t<decltype(std::declval<const E&>().at(0))>;

  // Bytes consumed, or 0 (logged).
  size_t Load(const MemoryChunk& chunk) {
    size_t offset = 0;
    E labels;
    if (storage_utils::LoadModelFromMemoryChunkAligned(chunk, 8, &offset, &labels) == 0) {
      LOG(ERROR) << "Failed to read edge values.";
      return 0;
    }
    BitVector bits;
    if (storage_utils::LoadModelFromMemoryChunkAligned(chunk, 8, &offset, &bits) == 0) {
      LOG(ERROR) << "Failed to load bit vector.";
      return 0;
    }
    const size_t nodes = bits.num_0s() == 0 ? 0 : bits.num_0s() - 1;
    if (nodes > static_cast<size_t>(INT32_MAX)) {
      LOG(ERROR) << "Too many nodes for int node ids: " << nodes;
      return 0;
    }
    if (labels.size() < nodes) {
      LOG(ERROR) << "Fewer edge labels (" << labels.size() << ") than nodes (" << nodes << ").";
      return 0;
    }
    // Children ids count the 1 bits before a node's end; more 1 bits than
    // nodes would name children past the last node.
    if (bits.num_1s() > nodes) {
      LOG(ERROR) << "The LOUDS bits hold more children (" << bits.num_1s() << ") than nodes ("
                 << nodes << ").";
      return 0;
    }
    labels_ = std::move(labels);
    bits_ = std::move(bits);
    num_nodes_ = nodes;
    return offset;
  }

  // The child of `node` whose edge label is `label`, or -1.
  int FindChildNode(int node, Label label) const {
    if (node < 0 || static_cast<size_t>(node) >= num_nodes_) return -1;
    namespace louds = i18n_succinct::louds;
    const size_t first_pos = louds::FirstChildPos(bits_.bits(), node);
    const size_t end = EndOfChildren(node, first_pos);
    const int64_t first = static_cast<int64_t>(louds::ChildAt(first_pos, node));
    const int64_t last = static_cast<int64_t>(louds::ChildAt(end, node)) - 1;
    if (last < first || label > labels_.at(last)) return -1;
    int64_t pos = first;
    int64_t count = last - first + 1;
    while (count > 0) {
      const int64_t half = count / 2;
      if (labels_.at(pos + half) < label) {
        pos += half + 1;
        count -= half + 1;
      } else {
        count = half;
      }
    }
    return pos <= last && labels_.at(pos) == label ? static_cast<int>(pos) : -1;
  }

  // Calls f(child, label) for each child of `node` in label order.
  template <typename F>
  void ForEachChild(int node, F&& f) const {
    if (node < 0 || static_cast<size_t>(node) >= num_nodes_) return;
    namespace louds = i18n_succinct::louds;
    for (size_t pos = louds::FirstChildPos(bits_.bits(), node); pos < bits_.size() && bits_[pos];
         ++pos) {
      const size_t child = louds::ChildAt(pos, node);
      f(static_cast<int>(child), labels_.at(child));
    }
  }

  // Nodes, the root included; 0 before a load.
  size_t num_nodes() const { return num_nodes_; }
  const E& labels() const { return labels_; }
  const BitVector& bits() const { return bits_; }

 private:
  // The position of the 0 bit that ends `node`'s children (select0(node +
  // 1)), given the first child's: most nodes have few children, and a
  // short scan is cheaper than a second select.
  size_t EndOfChildren(int node, size_t first_pos) const {
    constexpr size_t kScan = 32;
    const size_t limit = std::min(bits_.size(), first_pos + kScan);
    for (size_t pos = first_pos; pos < limit; ++pos) {
      if (!bits_[pos]) return pos;
    }
    return bits_.select0(node + 1);
  }

  E labels_;
  BitVector bits_;
  size_t num_nodes_ = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LOUDS_TRIE_H_
