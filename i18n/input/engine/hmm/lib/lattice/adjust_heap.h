// AdjustHeap: restores the heap order of a vector after its root changed.
// Children of position p sit at 2p + 1 and 2p + 2; less(parent, child) true
// means the child belongs above. The comparison receives the elements as
// 32-bit integers (the state decoders keep vertex numbers in such heaps).
//
//   std::vector<int16_t> heap = {1, 9, 5};  // max-heap whose root dropped
//   AdjustHeap(&heap, [](int a, int b) { return a < b; });  // {9, 1, 5}
#ifndef I18N_INPUT_ENGINE_HMM_LIB_LATTICE_ADJUST_HEAP_H_
#define I18N_INPUT_ENGINE_HMM_LIB_LATTICE_ADJUST_HEAP_H_

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <utility>
#include <vector>

namespace i18n_input::engine::lib::lattice {

template <typename T>
void AdjustHeap(std::vector<T>* heap, const std::function<bool(int, int)>& less) {
  std::vector<T>& h = *heap;
  const size_t n = h.size();
  if (n < 2) return;
  size_t node = 0;
  while (true) {
    const size_t left = 2 * node + 1;
    if (left >= n) return;
    const size_t right = left + 1;
    size_t candidate;
    if (less(static_cast<int32_t>(h[node]), static_cast<int32_t>(h[left]))) {
      candidate = left;
      if (right < n && less(static_cast<int32_t>(h[left]), static_cast<int32_t>(h[right]))) {
        candidate = right;
      }
    } else if (right < n && less(static_cast<int32_t>(h[node]), static_cast<int32_t>(h[right]))) {
      candidate = right;
    } else {
      return;
    }
    std::swap(h[node], h[candidate]);
    node = candidate;
  }
}

}  // namespace i18n_input::engine::lib::lattice

#endif  // I18N_INPUT_ENGINE_HMM_LIB_LATTICE_ADJUST_HEAP_H_
