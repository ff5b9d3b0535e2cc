// A first-in-first-out queue stored in a list of fixed-size blocks: pushing
// allocates only once per block, and a block is freed as soon as reading
// leaves it. Elements never move once pushed.
//
//   qtl::chunked_queue<Closure*> queue;   // 64-slot blocks
//   queue.push_back(closure);
//   Closure* next = queue.front();
//   queue.pop_front();
//
// A later block gets twice the slots of the one before while that had fewer
// than half of kBlockSlots, otherwise kBlockSlots; only a smaller first
// block (given to the constructor) makes blocks grow.
#ifndef TOLVA_UTIL_QTL_CHUNKED_QUEUE_H_
#define TOLVA_UTIL_QTL_CHUNKED_QUEUE_H_

#include <cstddef>
#include <new>
#include <utility>

#include "absl/log/check.h"

namespace qtl {

template <typename T, size_t kBlockSlots = 64>
class chunked_queue {
 public:
  static_assert(kBlockSlots >= 2, "blocks hold at least two elements");

  explicit chunked_queue(size_t first_block_slots = kBlockSlots)
      : first_block_slots_(first_block_slots < 1 ? 1 : first_block_slots) {}
  ~chunked_queue() {
    clear();
    if (first_ != nullptr) ::operator delete(first_);  // the one block left
  }
  chunked_queue(const chunked_queue&) = delete;
  chunked_queue& operator=(const chunked_queue&) = delete;

  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }

  T& front() {
    CHECK(!empty());
    return *read_;
  }
  const T& front() const {
    CHECK(!empty());
    return *read_;
  }

  void push_back(const T& value) { new (NextSlot()) T(value); }
  void push_back(T&& value) { new (NextSlot()) T(std::move(value)); }

  void pop_front() {
    CHECK(!empty());
    read_->~T();
    ++read_;
    --size_;
    if (size_ == 0) {
      // Empty: both positions go back to the start of the one block left.
      read_ = write_ = first_->slots();
    } else if (read_ == first_->end) {
      Block* next = first_->next;
      ::operator delete(first_);
      first_ = next;
      read_ = first_->slots();
    }
  }

  // Destroys every element; keeps one block.
  void clear() {
    while (!empty()) pop_front();
  }

 private:
  struct alignas(alignof(T) > alignof(void*) ? alignof(T) : alignof(void*)) Block {
    Block* next;
    T* end;  // past the block's last slot
    T* slots() { return reinterpret_cast<T*>(this + 1); }
  };

  static Block* NewBlock(size_t slots) {
    void* memory = ::operator new(sizeof(Block) + slots * sizeof(T));
    Block* block = new (memory) Block{nullptr, nullptr};
    block->end = block->slots() + slots;
    return block;
  }

  // The slot the next element goes to, counted in.
  T* NextSlot() {
    if (first_ == nullptr) {
      first_ = last_ = NewBlock(first_block_slots_);
      read_ = write_ = first_->slots();
    } else if (write_ == last_->end) {
      const size_t previous = static_cast<size_t>(last_->end - last_->slots());
      Block* block = NewBlock(previous < kBlockSlots / 2 ? 2 * previous : kBlockSlots);
      last_->next = block;
      last_ = block;
      write_ = block->slots();
    }
    ++size_;
    return write_++;
  }

  size_t first_block_slots_;
  Block* first_ = nullptr;
  Block* last_ = nullptr;
  T* read_ = nullptr;
  T* write_ = nullptr;
  size_t size_ = 0;
};

}  // namespace qtl

#endif  // TOLVA_UTIL_QTL_CHUNKED_QUEUE_H_
