// Every segmentation of an input as a lattice over its byte positions: per
// position, the list of nodes that begin there and the list of nodes that
// end there, with a sentence-start node (BOS) ending at 0 and a
// sentence-end node (EOS) beginning at the key's length. The lattice owns
// its nodes through a pooled allocator.
//
//   Lattice lattice;
//   lattice.SetKey("きょうは");
//   Node* node = lattice.NewNode();
//   node->key = "きょう";
//   lattice.Insert(0, node);       // begins at 0, ends at 9
//   lattice.end_nodes(9);          // node
//
// Positions are 16-bit: a key holds at most 65535 bytes. Nodes live until
// the next SetKey or Clear.
#ifndef I18N_CJK_JA_I18N_KENRO_CONVERTER_LATTICE_H_
#define I18N_CJK_JA_I18N_KENRO_CONVERTER_LATTICE_H_

#include <cstddef>
#include <string>
#include <vector>

#include "absl/log/check.h"
#include "absl/strings/string_view.h"
#include "i18n/cjk/ja/i18n_kenro/converter/node.h"
#include "i18n/cjk/ja/i18n_kenro/converter/node_allocator.h"

namespace i18n_kenro {

class Lattice {
 public:
  static constexpr size_t kMaxKeyLength = 65535;

  Lattice() = default;
  Lattice(const Lattice&) = delete;
  Lattice& operator=(const Lattice&) = delete;

  // A fresh node from the pool, counted.
  Node* NewNode() { return node_allocator_.NewNode(); }
  NodeAllocator* node_allocator() { return &node_allocator_; }

  // Starts over with `key`: no nodes but BOS and EOS.
  void SetKey(absl::string_view key);
  // No key, no lists, every node back to the pool.
  void Clear();

  // Puts the chain `list` (linked by bnext) at the front of the nodes
  // beginning at `pos` (at most the key's length), each node also at the
  // front of the nodes ending where its key ends, cut at the key's end.
  // Clears each node's cost, prev and next.
  void Insert(size_t pos, Node* list);

  Node* begin_nodes(size_t pos) const { return begin_nodes_[pos]; }
  Node* end_nodes(size_t pos) const { return end_nodes_[pos]; }
  Node* bos_nodes() const { return end_nodes_[0]; }
  Node* eos_nodes() const { return begin_nodes_[key_.size()]; }

  const std::string& key() const { return key_; }
  bool has_lattice() const { return !begin_nodes_.empty(); }
  void set_history_end_pos(size_t pos) { history_end_pos_ = pos; }
  size_t history_end_pos() const { return history_end_pos_; }

  size_t cache_info(size_t pos) const {
    CHECK(pos <= key_.size()) << "pos <= key_.size()";
    return cache_info_[pos];
  }
  void SetCacheInfo(size_t pos, size_t value) {
    CHECK(pos <= key_.size()) << "pos <= key_.size()";
    cache_info_[pos] = value;
  }

  // Edits the tail in place when more than half of the old key survives as
  // whole characters and the pool is within its limit; otherwise SetKey.
  void UpdateKey(absl::string_view new_key);
  // Cuts the key to `new_len` bytes (at most its length), dropping the
  // nodes that reach past it.
  void ShrinkKey(size_t new_len);
  // Appends `suffix`, with no nodes over it yet.
  void AddSuffix(absl::string_view suffix);
  // Drops every node but BOS, EOS and those flagged KEEP_ON_RESET, whose
  // word cost returns to their base cost.
  void ResetNodeCost();

  // A node of interest for DebugString, shared by the process.
  static void SetDebugDisplayNode(size_t begin_pos, size_t end_pos, absl::string_view value);
  static void ResetDebugDisplayNode();

  // The best path ending at EOS (through prev links), and where the node of
  // interest lost; empty without a lattice.
  std::string DebugString() const;

 private:
  Node* NewBosNode();
  Node* NewEosNode(size_t pos);
  // Drops every node not kept by ResetNodeCost from the list at `head`
  // linked by `link`.
  void ResetList(Node** head, Node* Node::*link, const char* check);

  std::string key_;
  size_t history_end_pos_ = 0;
  std::vector<Node*> begin_nodes_;
  std::vector<Node*> end_nodes_;
  NodeAllocator node_allocator_;
  std::vector<size_t> cache_info_;
};

}  // namespace i18n_kenro

#endif  // I18N_CJK_JA_I18N_KENRO_CONVERTER_LATTICE_H_
