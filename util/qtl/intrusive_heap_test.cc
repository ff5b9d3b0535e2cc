/*
 * Tests the intrusive heap with a small item type that stores its own index. The random test
 * applies the same changes to the heap and to a multimap, and compares size and smallest key after
 * each step; at the end it drains the heap and checks the key order. The other tests cover ties
 * and the fatal checks.
 */
#include "util/qtl/intrusive_heap.h"

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "gtest/gtest.h"

namespace {

struct HeapItem {
  int key = 0;
  int64_t heap_index = -1;
};

struct HeapItemLess {
  bool operator()(const HeapItem* a, const HeapItem* b) const { return a->key < b->key; }
};

struct HeapItemLink {
  void Set(HeapItem* item, int64_t index) const { item->heap_index = index; }
  int64_t Get(const HeapItem* item) const { return item->heap_index; }
};

using ItemHeap = qtl::IntrusiveHeap<HeapItem, HeapItemLess, HeapItemLink>;

// Random pushes, removals of arbitrary elements, key changes and pops,
// checked against a multimap of the items in the heap.
TEST(IntrusiveHeapTest, AgreesWithAnOrderedMapUnderRandomOperations) {
  std::mt19937 rng(7);
  std::vector<std::unique_ptr<HeapItem>> items;
  for (int i = 0; i < 200; ++i) items.push_back(std::make_unique<HeapItem>());
  ItemHeap heap;
  std::multimap<int, HeapItem*> oracle;
  auto erase_from_oracle = [&](HeapItem* item) {
    // Looks under the item's present key, so it has to run before the key is changed. Equal keys
    // share the range, hence the pointer test.
    auto range = oracle.equal_range(item->key);
    for (auto it = range.first; it != range.second; ++it) {
      if (it->second == item) {
        oracle.erase(it);
        return;
      }
    }
    FAIL() << "item missing from the oracle";
  };
  for (int step = 0; step < 20000; ++step) {
    HeapItem* item = items[rng() % items.size()].get();
    const int op = static_cast<int>(rng() % 4);
    // An item outside the heap is pushed whatever op says; op 3 on one inside changes nothing.
    if (!heap.Contains(item)) {
      EXPECT_EQ(item->heap_index, -1);
      item->key = static_cast<int>(rng() % 50);  // many equal keys
      heap.Push(item);
      oracle.emplace(item->key, item);
    } else if (op == 0) {
      erase_from_oracle(item);
      heap.Remove(item);
      EXPECT_EQ(item->heap_index, -1);
    } else if (op == 1) {
      erase_from_oracle(item);
      item->key = static_cast<int>(rng() % 50);
      heap.Adjust(item);
      oracle.emplace(item->key, item);
    } else if (op == 2 && !heap.empty()) {
      HeapItem* top = heap.top();
      // Keys are compared, not pointers, since ties may surface in either order.
      ASSERT_EQ(top->key, oracle.begin()->first);
      erase_from_oracle(top);
      heap.Remove(top);
    }
    ASSERT_EQ(heap.size(), oracle.size());
    if (!heap.empty()) {
      ASSERT_EQ(heap.top()->key, oracle.begin()->first);
    }
  }
  for (const auto& entry : oracle) EXPECT_TRUE(heap.Contains(entry.second));
  // Draining gives the keys in order.
  int previous = -1;
  while (!heap.empty()) {
    HeapItem* top = heap.top();
    // Keys lie in 0 to 49, so the first passes against -1.
    EXPECT_GE(top->key, previous);
    previous = top->key;
    heap.Remove(top);
  }
}

TEST(IntrusiveHeapTest, EqualKeysAllComeOut) {
  HeapItem a, b, c;
  ItemHeap heap;
  for (HeapItem* item : {&a, &b, &c}) heap.Push(item);
  int popped = 0;
  while (!heap.empty()) {
    heap.Remove(heap.top());
    ++popped;
  }
  EXPECT_EQ(popped, 3);
}

TEST(IntrusiveHeapDeathTest, MisuseIsFatal) {
  ItemHeap heap;
  HeapItem outside;
  EXPECT_DEATH(heap.top(), "!empty\\(\\)");
  // Its index is still -1, so Contains refuses it.
  EXPECT_DEATH(heap.Remove(&outside), "Contains\\(t\\)");
  HeapItem inside;
  heap.Push(&inside);
  // An element claiming another's index is not in the heap either.
  outside.heap_index = 0;
  // Index 0 is in range, but that slot holds the other item, so the pointer comparison fails.
  EXPECT_DEATH(heap.Adjust(&outside), "Contains\\(t\\)");
}

}  // namespace
