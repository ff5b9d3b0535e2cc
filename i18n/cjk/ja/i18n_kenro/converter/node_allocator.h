// Pooled lattice nodes: chunks of nodes handed out in order and returned
// all at once, the first chunk kept so that short inputs allocate nothing
// after the first parse.
//
//   NodeAllocator allocator;
//   Node* node = allocator.NewNode();   // fresh, counted
//   allocator.Free();                   // every node back to the pool
#ifndef I18N_CJK_JA_I18N_KENRO_CONVERTER_NODE_ALLOCATOR_H_
#define I18N_CJK_JA_I18N_KENRO_CONVERTER_NODE_ALLOCATOR_H_

#include <cstddef>
#include <memory>
#include <vector>

#include "absl/log/check.h"
#include "i18n/cjk/ja/i18n_kenro/converter/node.h"

namespace i18n_kenro {

template <typename T>
class FreeList {
 public:
  explicit FreeList(size_t chunk_size) : chunk_size_(chunk_size) {}
  FreeList(const FreeList&) = delete;
  FreeList& operator=(const FreeList&) = delete;

  // `n` consecutive objects, n below the chunk size; they keep whatever
  // they held when last used.
  T* Alloc(size_t n = 1) {
    DCHECK_LT(n, chunk_size_);
    if (chunks_.empty()) chunks_.push_back(std::make_unique<T[]>(chunk_size_));
    if (current_ + n >= chunk_size_) {
      ++chunk_;
      current_ = 0;
      if (chunk_ == chunks_.size()) chunks_.push_back(std::make_unique<T[]>(chunk_size_));
    }
    T* objects = chunks_[chunk_].get() + current_;
    current_ += n;
    return objects;
  }

  // Destroys every chunk but the first and starts over in it.
  void Free() {
    if (chunks_.size() > 1) chunks_.resize(1);
    chunk_ = 0;
    current_ = 0;
  }

  size_t chunk_size() const { return chunk_size_; }

 private:
  const size_t chunk_size_;
  std::vector<std::unique_ptr<T[]>> chunks_;
  size_t chunk_ = 0;
  size_t current_ = 0;
};

class NodeAllocator {
 public:
  static constexpr size_t kChunkSize = 1024;
  static constexpr size_t kMaxNodesSize = 8192;

  NodeAllocator() : nodes_(kChunkSize) {}

  Node* NewNode() {
    Node* node = nodes_.Alloc();
    node->Init();
    ++node_count_;
    return node;
  }

  void Free() {
    nodes_.Free();
    node_count_ = 0;
  }

  size_t max_nodes_size() const { return max_nodes_size_; }
  void set_max_nodes_size(size_t size) { max_nodes_size_ = size; }
  size_t node_count() const { return node_count_; }

 private:
  FreeList<Node> nodes_;
  size_t max_nodes_size_ = kMaxNodesSize;
  size_t node_count_ = 0;
};

}  // namespace i18n_kenro

#endif  // I18N_CJK_JA_I18N_KENRO_CONVERTER_NODE_ALLOCATOR_H_
