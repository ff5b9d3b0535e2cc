// A read-mostly hash map with string keys whose look-ups take no lock.
//
//   using Map = qtl::internal_lockfree_hashtable::LockFreeHashTable<
//       qtl::internal_lockfree_hashmap::LockFreeHashMapPolicy<std::string, int>>;
//   Map map(4);
//   map.insert({"a", 1});            // writers serialise on one mutex
//   auto it = map.find("a");         // readers never block
//   if (it != map.end()) use(it->second);
//
// Readers load the atomically published bucket array and chain pointers.
// Nothing a reader can reach is freed before the table itself: a resize keeps
// the old array (nodes are shared through reference-counted link nodes) and
// an erase keeps the node. Elements therefore have stable addresses. This is
// the store behind the class registries, which are filled at start-up while
// other threads may already look names up.
#ifndef TOLVA_UTIL_QTL_LOCKFREE_HASHTABLE_H_
#define TOLVA_UTIL_QTL_LOCKFREE_HASHTABLE_H_

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/hash/hash.h"
#include "absl/log/check.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"

namespace qtl {
namespace internal_lockfree_hashmap {

template <typename Key, typename Mapped>
struct LockFreeHashMapPolicy {
  using key_type = Key;
  using mapped_type = Mapped;
  using value_type = std::pair<const Key, Mapped>;
  static const key_type& key(const value_type& value) { return value.first; }
};

}  // namespace internal_lockfree_hashmap

namespace internal_lockfree_hashtable {

template <typename Policy>
class LockFreeHashTable {
 public:
  using key_type = typename Policy::key_type;
  using value_type = typename Policy::value_type;
  static_assert(std::is_convertible_v<const key_type&, absl::string_view>,
                "keys are strings");

 private:
  struct Node {
    explicit Node(bool is_link) : is_link(is_link) {}
    std::atomic<Node*> next{nullptr};
    const bool is_link;
    int refs = 0;  // chains and link nodes holding this node
  };
  struct ValueNode : Node {
    explicit ValueNode(value_type v) : Node(false), value(std::move(v)) {}
    value_type value;
  };
  // Stands in a chain for a value node that already sits in another chain.
  struct LinkNode : Node {
    explicit LinkNode(ValueNode* target) : Node(true), target(target) {}
    ValueNode* const target;
  };
  struct Array {
    explicit Array(size_t max_size) : bucket_count(max_size), mask(max_size - 1) {
      CHECK_GE(max_size, 1u);
      CHECK_EQ((max_size - 1) & max_size, 0u);
      buckets.reset(new std::atomic<Node*>[max_size]);
      for (size_t i = 0; i < max_size; ++i) {
        buckets[i].store(nullptr, std::memory_order_relaxed);
      }
    }
    const size_t bucket_count;
    const size_t mask;
    std::unique_ptr<std::atomic<Node*>[]> buckets;
  };

  static ValueNode* ValueOf(Node* n) {
    return n->is_link ? static_cast<LinkNode*>(n)->target
                      : static_cast<ValueNode*>(n);
  }

 public:
  // A position: the array it was found in, the bucket and the chain node.
  // Not found: the bucket index equals the bucket count and there is no node.
  class iterator {
   public:
    iterator() = default;
    const value_type& operator*() const { return ValueOf(node_)->value; }
    const value_type* operator->() const { return &ValueOf(node_)->value; }
    friend bool operator==(const iterator& a, const iterator& b) {
      return a.node_ == b.node_;
    }
    friend bool operator!=(const iterator& a, const iterator& b) {
      return !(a == b);
    }

   private:
    friend class LockFreeHashTable;
    iterator(const Array* array, size_t bucket, Node* node)
        : array_(array), bucket_(bucket), node_(node) {}
    const Array* array_ = nullptr;
    size_t bucket_ = 0;
    Node* node_ = nullptr;
  };

  // The bucket count is the smallest power of two not below `min_size`.
  explicit LockFreeHashTable(size_t min_size = 4)
      : array_(new Array(RoundUpToPowerOfTwo(min_size))) {}
  LockFreeHashTable(const LockFreeHashTable&) = delete;
  LockFreeHashTable& operator=(const LockFreeHashTable&) = delete;

  ~LockFreeHashTable() {
    Array* current = array_.load(std::memory_order_relaxed);
    ReleaseChains(current);
    for (Array* old : retired_arrays_) ReleaseChains(old);
    delete current;
    for (Array* old : retired_arrays_) delete old;
    for (Node* n : retired_nodes_) Release(n);
  }

  iterator find(absl::string_view key) const {
    return FindIn(AcquireArray(), key, Hash(key));
  }
  iterator end() const { return iterator(); }

  // Inserts `value` unless its key is present; returns the element's
  // position and whether it was inserted.
  std::pair<iterator, bool> insert(value_type value) {
    const absl::string_view key = Policy::key(value);
    const size_t hash = Hash(key);
    iterator found = FindIn(AcquireArray(), key, hash);
    if (found.node_ != nullptr) return {found, false};

    absl::MutexLock lock(&mu_);
    Array* array = AcquireArray();
    found = FindIn(array, key, hash);
    if (found.node_ != nullptr) return {found, false};
    // Keeps the load factor at or below 0.7.
    if (size_.load(std::memory_order_relaxed) * 10 >= array->bucket_count * 7) {
      array = Resize(array);
    }
    auto* node = new ValueNode(std::move(value));
    const size_t bucket = hash & array->mask;
    Node* linked = Link(array, bucket, node);
    size_.fetch_add(1, std::memory_order_relaxed);
    return {iterator(array, bucket, linked), true};
  }

  // Unlinks the element at `iter`, which must come from the current array.
  // The node stays allocated for readers that may still hold it.
  void erase(iterator position) {
    absl::MutexLock lock(&mu_);
    const iterator* iter = &position;
    CHECK(iter->array_ == AcquireArray()) << "Invalid iterator";
    CHECK(iter->node_ != nullptr) << "Invalid iterator";
    std::atomic<Node*>* link = &iter->array_->buckets[iter->bucket_];
    Node* n = link->load(std::memory_order_relaxed);
    while (n != iter->node_) {
      CHECK(n != nullptr) << "Invalid iterator";
      link = &n->next;
      n = link->load(std::memory_order_relaxed);
    }
    link->store(n->next.load(std::memory_order_relaxed),
                std::memory_order_release);
    retired_nodes_.push_back(n);
    size_.fetch_sub(1, std::memory_order_relaxed);
  }

  // Calls `f(value)` for every element of the current array, without a lock.
  template <typename F>
  void ForEach(F&& f) const {
    const Array* array = AcquireArray();
    for (size_t b = 0; b < array->bucket_count; ++b) {
      for (Node* n = array->buckets[b].load(std::memory_order_acquire);
           n != nullptr; n = n->next.load(std::memory_order_acquire)) {
        f(ValueOf(n)->value);
      }
    }
  }

  size_t size() const { return size_.load(std::memory_order_relaxed); }
  size_t bucket_count() const { return AcquireArray()->bucket_count; }

 private:
  static size_t RoundUpToPowerOfTwo(size_t n) {
    size_t count = 1;
    while (count < n) count <<= 1;
    return count;
  }
  static size_t Hash(absl::string_view key) {
    return absl::Hash<absl::string_view>()(key);
  }

  Array* AcquireArray() const {
    return array_.load(std::memory_order_acquire);
  }

  iterator FindIn(const Array* array, absl::string_view key,
                  size_t hash) const {
    const size_t bucket = hash & array->mask;
    for (Node* n = array->buckets[bucket].load(std::memory_order_acquire);
         n != nullptr; n = n->next.load(std::memory_order_acquire)) {
      if (absl::string_view(Policy::key(ValueOf(n)->value)) == key) {
        return iterator(array, bucket, n);
      }
    }
    return iterator(array, array->bucket_count, nullptr);
  }

  // Pushes `node` on the front of a chain of `array` and publishes it. A node
  // already in another chain keeps its next pointer (readers of that chain
  // follow it), so unless it can end this chain as it is, a link node goes in
  // its place.
  Node* Link(Array* array, size_t bucket, ValueNode* node)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu_) {
    std::atomic<Node*>& head = array->buckets[bucket];
    Node* first = head.load(std::memory_order_relaxed);
    Node* linked = node;
    if (node->refs == 0) {
      node->next.store(first, std::memory_order_relaxed);
    } else if (first != nullptr ||
               node->next.load(std::memory_order_relaxed) != nullptr) {
      auto* link = new LinkNode(node);
      link->next.store(first, std::memory_order_relaxed);
      ++node->refs;
      linked = link;
    }
    ++linked->refs;
    head.store(linked, std::memory_order_release);
    return linked;
  }

  Array* Resize(Array* old) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu_) {
    auto* bigger = new Array(old->bucket_count * 2);
    for (size_t b = 0; b < old->bucket_count; ++b) {
      for (Node* n = old->buckets[b].load(std::memory_order_relaxed);
           n != nullptr; n = n->next.load(std::memory_order_relaxed)) {
        ValueNode* v = ValueOf(n);
        Link(bigger, Hash(Policy::key(v->value)) & bigger->mask, v);
      }
    }
    retired_arrays_.push_back(old);
    array_.store(bigger, std::memory_order_release);
    return bigger;
  }

  static void Release(Node* n) {
    if (--n->refs > 0) return;
    if (n->is_link) {
      auto* link = static_cast<LinkNode*>(n);
      ValueNode* target = link->target;
      delete link;
      Release(target);
    } else {
      delete static_cast<ValueNode*>(n);
    }
  }

  static void ReleaseChains(Array* array) {
    for (size_t b = 0; b < array->bucket_count; ++b) {
      Node* n = array->buckets[b].load(std::memory_order_relaxed);
      while (n != nullptr) {
        Node* next = n->next.load(std::memory_order_relaxed);
        Release(n);
        n = next;
      }
    }
  }

  std::atomic<Array*> array_;
  std::atomic<size_t> size_{0};
  absl::Mutex mu_;
  std::vector<Array*> retired_arrays_ ABSL_GUARDED_BY(mu_);
  std::vector<Node*> retired_nodes_ ABSL_GUARDED_BY(mu_);
};

}  // namespace internal_lockfree_hashtable
}  // namespace qtl

#endif  // TOLVA_UTIL_QTL_LOCKFREE_HASHTABLE_H_
