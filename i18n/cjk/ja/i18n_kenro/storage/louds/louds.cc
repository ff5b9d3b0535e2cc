/*
 * Builds the bit index of the tree and fills the position caches that the node moves in the header
 * consult before falling back to the index.
 */
#include "i18n/cjk/ja/i18n_kenro/storage/louds/louds.h"

#include <algorithm>
#include <cstddef>

namespace i18n_kenro {
namespace storage {
namespace louds {

bool Louds::Init(const uint8_t* image, int length, size_t select0_blocks, size_t select1_blocks,
                 size_t select0_cache_size, size_t select1_cache_size) {
  Reset();
  if (!index_.Init(image, length, select0_blocks, select1_blocks)) return false;
  first_child_cache_size_ =
      static_cast<int>(std::min<size_t>(index_.CountZeros(), select0_cache_size));
  parent_cache_size_ = static_cast<int>(std::min<size_t>(index_.CountOnes(), select1_cache_size));
  // One vector holds both caches, first-child positions first. Slot 0 of each stays 0, as node ids
  // start at 1.
  caches_.assign(first_child_cache_size_ + parent_cache_size_, 0);
  // The root's bits 1 0 put the first zero at 1, so caches_[1] is 2.
  for (int i = 1; i < first_child_cache_size_; ++i) caches_[i] = index_.Select0(i) + 1;
  int* parents = caches_.data() + first_child_cache_size_;
  for (int i = 1; i < parent_cache_size_; ++i) parents[i] = index_.Select1(i);
  parent_cache_ = parents;
  return true;
}

void Louds::Reset() {
  index_.Reset();
  first_child_cache_size_ = parent_cache_size_ = 0;
  caches_.clear();
  caches_.shrink_to_fit();
  parent_cache_ = nullptr;
}

}  // namespace louds
}  // namespace storage
}  // namespace i18n_kenro
