// IntrusiveList: a doubly linked list threaded through link fields inside
// its elements, so that adding and removing never allocates. An element may
// carry several links and sit in as many lists at once, one per link index.
//
//   struct Command : IntrusiveListLinks<Command, 2> { ... };
//   IntrusiveList<Command, 0> block;      // does not own its elements
//   IntrusiveList<Command, 1> worklist;   // a second list of the same commands
//   block.push_back(&command);
//   worklist.push_back(&command);
//   for (Command* c : block) { ... }
//
//   IntrusiveList<std::unique_ptr<Encoder>> pending;   // owns: erase deletes
//   pending.push_back(std::make_unique<Encoder>());
//
// Hooks (OnAdd, OnRemove, OnDeallocate) let a derived list act as elements
// come and go; the owning list deletes an element in OnDeallocate. Erasing
// an element, or destroying or clearing the list, deallocates it. An
// element is in at most one list per link index; nothing checks that the
// element given to erase or insert is in this list.
#ifndef TOLVA_VANTOR_DEVICE_BASE_INTRUSIVE_LIST_H_
#define TOLVA_VANTOR_DEVICE_BASE_INTRUSIVE_LIST_H_

#include <cstddef>
#include <iterator>
#include <memory>

#include "absl/log/check.h"

namespace vantor {
namespace device {

template <typename T>
struct IntrusiveListLink {
  T* prev = nullptr;
  T* next = nullptr;
};

// The links an element carries, one per list it can be in. A copy of an
// element starts in no list.
template <typename T, size_t kCount = 1>
class IntrusiveListLinks {
 public:
  IntrusiveListLinks() = default;
  IntrusiveListLinks(const IntrusiveListLinks&) {}
  IntrusiveListLinks& operator=(const IntrusiveListLinks&) { return *this; }

  template <size_t kIndex>
  IntrusiveListLink<T>& intrusive_list_link() {
    static_assert(kIndex < kCount, "the element has no link of that index");
    return intrusive_list_links_[kIndex];
  }

 private:
  IntrusiveListLink<T> intrusive_list_links_[kCount];
};

template <typename T, size_t kLinkIndex>
class IntrusiveListBase {
 public:
  class iterator {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = T*;
    using difference_type = std::ptrdiff_t;
    using pointer = T**;
    using reference = T*;

    iterator() = default;
    T* operator*() const { return value_; }
    // The next element is read before the step, so erasing the element an
    // iterator is past is safe.
    iterator& operator++() {
      value_ = Link(value_).next;
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    iterator& operator--() {
      value_ = value_ == nullptr ? list_->tail_ : Link(value_).prev;
      return *this;
    }
    iterator operator--(int) {
      iterator old = *this;
      --*this;
      return old;
    }
    bool operator==(const iterator& other) const { return value_ == other.value_; }
    bool operator!=(const iterator& other) const { return value_ != other.value_; }

   private:
    friend class IntrusiveListBase;
    iterator(const IntrusiveListBase* list, T* value) : list_(list), value_(value) {}

    const IntrusiveListBase* list_ = nullptr;
    T* value_ = nullptr;
  };
  using reverse_iterator = std::reverse_iterator<iterator>;

  IntrusiveListBase() = default;
  IntrusiveListBase(const IntrusiveListBase&) = delete;
  IntrusiveListBase& operator=(const IntrusiveListBase&) = delete;
  // Unlinks what is left; a derived list that deallocates clears itself in
  // its own destructor, while its hook can still be called.
  virtual ~IntrusiveListBase() { clear(); }

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  T* front() const { return head_; }
  T* back() const { return tail_; }
  // The neighbours of an element of this list; null past either end.
  static T* next(T* value) { return Link(value).next; }
  static T* previous(T* value) { return Link(value).prev; }

  iterator begin() const { return iterator(this, head_); }
  iterator end() const { return iterator(this, nullptr); }
  reverse_iterator rbegin() const { return reverse_iterator(end()); }
  reverse_iterator rend() const { return reverse_iterator(begin()); }

  void push_back(T* value) { insert(nullptr, value); }
  void push_front(T* value) { insert(head_, value); }
  // Links `value` before `position`, an element of this list; null: at the
  // end.
  void insert(T* position, T* value) {
    IntrusiveListLink<T>& link = Link(value);
    DCHECK(link.prev == nullptr && link.next == nullptr && head_ != value)
        << "element is already in a list";
    if (position == nullptr) {
      link.prev = tail_;
      link.next = nullptr;
      if (tail_ != nullptr) Link(tail_).next = value;
      tail_ = value;
      if (head_ == nullptr) head_ = value;
    } else {
      IntrusiveListLink<T>& after = Link(position);
      link.prev = after.prev;
      link.next = position;
      if (after.prev != nullptr) {
        Link(after.prev).next = value;
      } else {
        head_ = value;
      }
      after.prev = value;
    }
    ++count_;
    OnAdd(value);
  }

  // Unlinks `value`, clears its links and deallocates it.
  void erase(T* value) {
    Unlink(value);
    OnRemove(value);
    OnDeallocate(value);
  }
  void pop_front() {
    DCHECK(head_ != nullptr) << "pop_front of an empty list";
    erase(head_);
  }
  // Unlinks `value` and clears its links without deallocating it.
  T* take(T* value) {
    Unlink(value);
    OnRemove(value);
    return value;
  }

  // Moves every element of `other` onto the end of this list, in order;
  // `other` is left empty. Each element leaves `other` (OnRemove) and joins
  // this list (OnAdd).
  void splice(IntrusiveListBase* other) {
    while (other->head_ != nullptr) push_back(other->take(other->head_));
  }

  // Deallocates every element, first to last.
  void clear() {
    T* value = head_;
    head_ = tail_ = nullptr;
    count_ = 0;
    while (value != nullptr) {
      IntrusiveListLink<T>& link = Link(value);
      T* next = link.next;
      link.prev = link.next = nullptr;
      OnDeallocate(value);
      value = next;
    }
  }

 protected:
  virtual void OnAdd(T* value) {}
  virtual void OnRemove(T* value) {}
  virtual void OnDeallocate(T* value) {}

 private:
  static IntrusiveListLink<T>& Link(T* value) {
    return value->template intrusive_list_link<kLinkIndex>();
  }

  void Unlink(T* value) {
    DCHECK(value != nullptr && count_ > 0) << "erase from an empty list";
    IntrusiveListLink<T>& link = Link(value);
    if (link.prev != nullptr) {
      Link(link.prev).next = link.next;
    } else {
      head_ = link.next;
    }
    if (link.next != nullptr) {
      Link(link.next).prev = link.prev;
    } else {
      tail_ = link.prev;
    }
    link.prev = link.next = nullptr;
    --count_;
  }

  T* head_ = nullptr;
  T* tail_ = nullptr;
  size_t count_ = 0;
};

// A list that owns its elements: adding takes a unique_ptr, and an element
// that leaves the list other than by take() is deleted.
template <typename T, size_t kLinkIndex>
class IntrusiveListUniquePtrBase : public IntrusiveListBase<T, kLinkIndex> {
  using Base = IntrusiveListBase<T, kLinkIndex>;

 public:
  ~IntrusiveListUniquePtrBase() override { this->clear(); }

  void push_back(std::unique_ptr<T> value) { Base::push_back(value.release()); }
  void push_front(std::unique_ptr<T> value) { Base::push_front(value.release()); }
  void insert(T* position, std::unique_ptr<T> value) { Base::insert(position, value.release()); }
  std::unique_ptr<T> take(T* value) { return std::unique_ptr<T>(Base::take(value)); }
  void splice(IntrusiveListUniquePtrBase* other) { Base::splice(other); }

 protected:
  void OnDeallocate(T* value) override { delete value; }
};

template <typename T, size_t kLinkIndex = 0>
class IntrusiveList : public IntrusiveListBase<T, kLinkIndex> {};

template <typename T, size_t kLinkIndex>
class IntrusiveList<std::unique_ptr<T>, kLinkIndex>
    : public IntrusiveListUniquePtrBase<T, kLinkIndex> {};

}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_BASE_INTRUSIVE_LIST_H_
