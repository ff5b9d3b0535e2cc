// A binary min-heap of pointers whose elements know their own position, so
// that any element can be removed or re-ordered in O(log n) without a
// search. The element type keeps its index; a link-access type reads and
// writes it, and a comparator orders two elements (true: the first belongs
// nearer the top).
//
//   struct Timer { double deadline; int64_t heap_index = -1; };
//   struct TimerCompare {
//     bool operator()(const Timer* a, const Timer* b) const { return a->deadline < b->deadline; }
//   };
//   struct TimerLink {
//     void Set(Timer* t, int64_t index) const { t->heap_index = index; }
//     int64_t Get(const Timer* t) const { return t->heap_index; }
//   };
//   qtl::IntrusiveHeap<Timer, TimerCompare, TimerLink> heap;
//   heap.Push(&timer);
//   timer.deadline = 0;  heap.Adjust(&timer);
//   heap.Remove(heap.top());
//
// An element that leaves the heap gets the index -1. Elements that compare
// equal come out in no guaranteed order. The heap does not own its elements.
#ifndef TOLVA_UTIL_QTL_INTRUSIVE_HEAP_H_
#define TOLVA_UTIL_QTL_INTRUSIVE_HEAP_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "absl/log/check.h"

namespace qtl {

template <typename T, typename Compare, typename LinkAccess>
class IntrusiveHeap {
 public:
  IntrusiveHeap() = default;
  IntrusiveHeap(const IntrusiveHeap&) = delete;
  IntrusiveHeap& operator=(const IntrusiveHeap&) = delete;

  bool empty() const { return elements_.empty(); }
  size_t size() const { return elements_.size(); }

  // The element nearest the top. Fatal on an empty heap.
  T* top() const {
    CHECK(!empty());
    return elements_[0];
  }

  // Whether `t` is in this heap at the index it records.
  bool Contains(const T* t) const {
    const int64_t index = link_.Get(t);
    return index >= 0 && static_cast<size_t>(index) < elements_.size() && elements_[index] == t;
  }

  void Push(T* t) {
    elements_.push_back(t);
    link_.Set(t, static_cast<int64_t>(elements_.size() - 1));
    SiftUp(elements_.size() - 1);
  }

  // Takes `t` out; fatal when it is not in the heap.
  void Remove(T* t) {
    CHECK(Contains(t));
    const size_t index = static_cast<size_t>(link_.Get(t));
    link_.Set(t, -1);
    T* last = elements_.back();
    elements_.pop_back();
    if (last == t) return;
    elements_[index] = last;
    link_.Set(last, static_cast<int64_t>(index));
    Adjust(last);
  }

  // Restores the order after `t`'s key changed; fatal when it is not in the
  // heap.
  void Adjust(T* t) {
    CHECK(Contains(t));
    const size_t index = static_cast<size_t>(link_.Get(t));
    if (index != 0 && compare_(t, elements_[(index - 1) / 2])) {
      SiftUp(index);
    } else {
      SiftDown(index);
    }
  }

 private:
  // Stops below a parent that is strictly nearer the top, so an element
  // equal to its parent rises above it.
  void SiftUp(size_t index) {
    T* t = elements_[index];
    while (index != 0) {
      const size_t parent = (index - 1) / 2;
      if (compare_(elements_[parent], t)) break;
      Place(elements_[parent], index);
      index = parent;
    }
    Place(t, index);
  }

  // Stops above a child that is strictly further from the top, so an
  // element equal to its smaller child sinks below it.
  void SiftDown(size_t index) {
    T* t = elements_[index];
    const size_t n = elements_.size();
    for (;;) {
      size_t child = 2 * index + 1;
      if (child >= n) break;
      if (child + 1 < n && compare_(elements_[child + 1], elements_[child])) ++child;
      if (compare_(t, elements_[child])) break;
      Place(elements_[child], index);
      index = child;
    }
    Place(t, index);
  }

  void Place(T* t, size_t index) {
    elements_[index] = t;
    link_.Set(t, static_cast<int64_t>(index));
  }

  std::vector<T*> elements_;
  Compare compare_;
  LinkAccess link_;
};

}  // namespace qtl

#endif  // TOLVA_UTIL_QTL_INTRUSIVE_HEAP_H_
