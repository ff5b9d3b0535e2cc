// TopNVector: a bounded container that keeps the N best elements pushed into
// it, for the per-vertex edge lists of the engine's lattices and the node
// tables of the Viterbi search.
//
//   // Larger is better.
//   TopNVector<int, std::greater<int>> top(3);
//   for (int x : {5, 1, 4, 2, 3}) top.push(x);
//   top.size();   // 3: the elements 5, 4 and 3, in no particular order
//   top.back();   // 3, the worst kept element
//   top.sort(std::greater<int>());  // now 5, 4, 3
//
// Compare(a, b) is true when a is better than b. The first N elements are a
// heap with the worst kept element at the root, so that a push worse than
// every kept element costs one comparison. A full container carries one
// spare element at position N, the last one evicted; only the first size()
// elements are results. The bool parameter is carried through by the
// lattices; no operation depends on it.
#ifndef I18N_INPUT_ENGINE_LIB_TOP_N_VECTOR_H_
#define I18N_INPUT_ENGINE_LIB_TOP_N_VECTOR_H_

#include <stddef.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "absl/log/check.h"

namespace i18n_input::engine {

template <typename T, typename Compare, bool kFlag = true>
class TopNVector {
 public:
  using value_type = T;
  using const_iterator = typename std::vector<T>::const_iterator;
  using iterator = typename std::vector<T>::iterator;

  TopNVector() : TopNVector(0) {}
  explicit TopNVector(size_t n, Compare compare = Compare()) : compare_(std::move(compare)), n_(n) {
    Reserve();
  }

  // Empties the container and gives it the capacity n.
  void reset(size_t n) {
    elements_.clear();
    is_heap_ = false;
    n_ = n;
    Reserve();
  }

  // Empties the container; the capacity stays.
  void clear() {
    elements_.clear();
    is_heap_ = false;
  }

  void push(const T& x) {
    if (n_ == 0) return;
    const size_t stored = elements_.size();
    if (stored == n_ + 1 && !is_heap_) {
      std::make_heap(elements_.begin(), elements_.begin() + n_, compare_);
      is_heap_ = true;
    }
    if (stored < n_ + 1) {
      elements_.push_back(x);
      is_heap_ = false;
      if (elements_.size() == n_ + 1) {
        std::make_heap(elements_.begin(), elements_.end(), compare_);
        std::pop_heap(elements_.begin(), elements_.end(), compare_);
        is_heap_ = true;
      }
      return;
    }
    if (!compare_(x, elements_[0])) return;
    elements_[n_] = x;
    std::push_heap(elements_.begin(), elements_.end(), compare_);
    std::pop_heap(elements_.begin(), elements_.end(), compare_);
  }

  // The number of kept elements: min(N, number pushed since the last clear).
  size_t size() const { return std::min(n_, elements_.size()); }
  bool empty() const { return size() == 0; }
  size_t capacity_n() const { return n_; }

  const T& operator[](size_t i) const {
    DCHECK_LT(i, size());
    return elements_[i];
  }
  // Writable access may change an element's worth, so the heap order is
  // rebuilt before the next push, back() or pop().
  T& operator[](size_t i) {
    DCHECK_LT(i, size());
    is_heap_ = false;
    return elements_[i];
  }
  const_iterator begin() const { return elements_.begin(); }
  const_iterator end() const { return elements_.begin() + size(); }
  iterator begin() {
    is_heap_ = false;
    return elements_.begin();
  }
  iterator end() {
    is_heap_ = false;
    return elements_.begin() + size();
  }

  // The worst kept element. The container must not be empty.
  const T& back() {
    DCHECK(!empty());
    MakeHeapOfKept();
    return elements_[0];
  }

  // Removes the worst kept element (and the spare one).
  void pop() {
    if (empty()) return;
    if (elements_.size() == n_ + 1) elements_.pop_back();
    MakeHeapOfKept();
    std::pop_heap(elements_.begin(), elements_.end(), compare_);
    elements_.pop_back();
  }

  // Orders the kept elements by c (not stable).
  template <typename C>
  void sort(C c) {
    std::sort(begin(), end(), c);
    is_heap_ = false;
  }

  // Moves the k best kept elements to the first k positions, unordered.
  void extract_top_n(size_t k) {
    const size_t kept = size();
    if (k == 0 || k >= kept) return;
    std::make_heap(elements_.begin(), elements_.begin() + k, compare_);
    for (size_t i = k; i < kept; ++i) {
      if (!compare_(elements_[i], elements_[0])) continue;
      std::swap(elements_[i], elements_[k]);
      std::push_heap(elements_.begin(), elements_.begin() + k + 1, compare_);
      std::pop_heap(elements_.begin(), elements_.begin() + k + 1, compare_);
    }
    is_heap_ = false;
  }

  // Releases storage beyond the stored elements.
  void shrink_elements() {
    if (elements_.size() < elements_.capacity()) std::vector<T>(elements_).swap(elements_);
  }

 private:
  void Reserve() { elements_.reserve(std::min<size_t>(n_ + 1, 64)); }

  void MakeHeapOfKept() {
    if (is_heap_) return;
    std::make_heap(elements_.begin(), elements_.begin() + size(), compare_);
    is_heap_ = true;
  }

  std::vector<T> elements_;
  bool is_heap_ = false;
  Compare compare_;
  size_t n_;
};

}  // namespace i18n_input::engine

#endif  // I18N_INPUT_ENGINE_LIB_TOP_N_VECTOR_H_
