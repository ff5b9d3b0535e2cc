/*
 * Exercises the lock-free hash table through a map from strings to ints. The cases follow elements
 * through insertion, moves to larger bucket arrays, erasure and release with the table. Several
 * start with very few buckets, so that ordinary inserts force resizes. One runs reader threads
 * against a single inserting thread, and the last expects the process to die on an outdated
 * iterator.
 */
#include "util/qtl/lockfree_hashtable.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "absl/strings/str_cat.h"
#include "gtest/gtest.h"

namespace qtl {
namespace internal_lockfree_hashtable {
namespace {

using IntMap =
    LockFreeHashTable<internal_lockfree_hashmap::LockFreeHashMapPolicy<std::string, int>>;

// The argument is a minimum, rounded up to a power of two: 5 becomes 8, 4 stays 4, and 0 still
// gives one bucket.
TEST(LockFreeHashTableTest, BucketCountIsAPowerOfTwo) {
  const std::pair<size_t, size_t> cases[] = {{0, 1}, {1, 1}, {3, 4},
                                             {4, 4}, {5, 8}, {100, 128}};
  for (auto [min_size, want] : cases) {
    EXPECT_EQ(IntMap(min_size).bucket_count(), want) << min_size;
  }
}

TEST(LockFreeHashTableTest, InsertKeepsTheFirstValue) {
  IntMap map;
  auto [it, inserted] = map.insert({"a", 1});
  EXPECT_TRUE(inserted);
  EXPECT_EQ(it->second, 1);
  // A duplicate key yields the position of the stored element, and the new value 2 is dropped.
  auto [again, inserted_again] = map.insert({"a", 2});
  EXPECT_FALSE(inserted_again);
  EXPECT_EQ(again, it);
  EXPECT_EQ(map.find("a")->second, 1);
  EXPECT_EQ(map.size(), 1u);
  EXPECT_EQ(map.find("b"), map.end());
  EXPECT_EQ(map.find(""), map.end());
}

TEST(LockFreeHashTableTest, FourthInsertDoublesFourBuckets) {
  IntMap map(4);
  map.insert({"one", 1});
  map.insert({"two", 2});
  map.insert({"three", 3});
  EXPECT_EQ(map.bucket_count(), 4u);
  // A look-up that started on the old array stays usable after the resize.
  IntMap::iterator before = map.find("two");
  map.insert({"four", 4});
  EXPECT_EQ(map.bucket_count(), 8u);
  EXPECT_EQ(before->first, "two");
  EXPECT_EQ(before->second, 2);
  for (auto [key, value] : std::vector<std::pair<std::string, int>>{
           {"one", 1}, {"two", 2}, {"three", 3}, {"four", 4}}) {
    auto it = map.find(key);
    ASSERT_NE(it, map.end()) << key;
    EXPECT_EQ(it->second, value);
  }
  // Elements keep their addresses across resizes.
  EXPECT_EQ(&*before, &*map.find("two"));
}

TEST(LockFreeHashTableTest, EraseUnlinksButKeepsTheNodeReadable) {
  IntMap map(1);
  for (int i = 0; i < 20; ++i) map.insert({absl::StrCat("k", i), i});
  // Looked up after the last insert, because erase accepts only a position in the current array.
  IntMap::iterator it = map.find("k7");
  const auto* element = &*it;
  map.erase(it);
  EXPECT_EQ(map.find("k7"), map.end());
  EXPECT_EQ(map.size(), 19u);
  EXPECT_EQ(element->second, 7);  // still allocated for late readers
  for (int i = 0; i < 20; ++i) {
    if (i == 7) continue;
    EXPECT_NE(map.find(absl::StrCat("k", i)), map.end()) << i;
  }
  EXPECT_TRUE(map.insert({"k7", 70}).second);
  EXPECT_EQ(map.find("k7")->second, 70);
}

TEST(LockFreeHashTableTest, ForEachVisitsEveryElementOnce) {
  IntMap map(2);
  for (int i = 0; i < 50; ++i) map.insert({absl::StrCat(i), i});
  map.erase(map.find("10"));
  std::vector<int> seen;
  map.ForEach([&](const auto& kv) { seen.push_back(kv.second); });
  // Visiting order is not fixed, so the values are sorted. With 10 erased, 0 to 9 keep their
  // indexes and 11 moves down to index 10.
  std::sort(seen.begin(), seen.end());
  ASSERT_EQ(seen.size(), 49u);
  EXPECT_EQ(seen[9], 9);
  EXPECT_EQ(seen[10], 11);
}

// Counts live values, to check that destruction frees every node exactly
// once however nodes were shared between arrays.
struct Tracked {
  explicit Tracked(std::atomic<int>* live) : live(live) { ++*live; }
  // The moved-from object still runs its destructor, so a move has to count as one more live
  // value.
  Tracked(Tracked&& other) : live(other.live) { ++*live; }
  ~Tracked() { --*live; }
  std::atomic<int>* live;
};

TEST(LockFreeHashTableTest, DestructionFreesEveryValueOnce) {
  std::atomic<int> live{0};
  {
    LockFreeHashTable<internal_lockfree_hashmap::LockFreeHashMapPolicy<
        std::string, Tracked>>
        map(1);
    for (int i = 0; i < 300; ++i) {
      map.insert({absl::StrCat("key", i), Tracked(&live)});
      // Erases key1 at i = 3, key8 at i = 10 and so on up to key295, 43 keys in all. Each was
      // inserted two rounds earlier and is erased once, so find returns a real element.
      if (i % 7 == 3) map.erase(map.find(absl::StrCat("key", i - 2)));
    }
    // The temporaries are gone by now: 257 values are still in the table and 43 are erased but not
    // yet freed.
    EXPECT_EQ(live.load(), 300);
  }
  EXPECT_EQ(live.load(), 0);
}

TEST(LockFreeHashTableTest, ReadersSeeEveryPublishedKeyDuringInserts) {
  IntMap map(4);
  constexpr int kKeys = 3000;
  std::vector<std::string> keys;
  for (int i = 0; i < kKeys; ++i) keys.push_back(absl::StrCat("name", i));
  std::atomic<int> published{0};
  std::atomic<bool> failed{false};

  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r) {
    readers.emplace_back([&] {
      while (published.load(std::memory_order_acquire) < kKeys) {
        const int n = published.load(std::memory_order_acquire);
        for (int i = 0; i < n; i += 13) {
          auto it = map.find(keys[i]);
          if (it == map.end() || it->second != i) failed = true;
        }
      }
    });
  }
  for (int i = 0; i < kKeys; ++i) {
    map.insert({keys[i], i});
    // The store follows the insert, so a reader that acquires i + 1 can count on keys 0 to i.
    // Stored first, it would send readers after a key not yet inserted.
    published.store(i + 1, std::memory_order_release);
  }
  for (auto& t : readers) t.join();
  EXPECT_FALSE(failed.load());
  EXPECT_EQ(map.size(), static_cast<size_t>(kKeys));
  // 3000 keys need 30000 <= 7 * buckets, which 4096 buckets (28672) fail and 8192 (57344) meet.
  // The bound does not hold at every size: three elements in four buckets give 30 against 28.
  EXPECT_LE(map.size() * 10, map.bucket_count() * 7);
}

TEST(LockFreeHashTableDeathTest, EraseThroughStalePositionDies) {
  IntMap map(4);
  map.insert({"a", 1});
  IntMap::iterator stale = map.find("a");
  // Eleven elements outgrow four buckets, so the table moves to another array while `stale` still
  // refers to the first.
  for (int i = 0; i < 10; ++i) map.insert({absl::StrCat(i), i});
  EXPECT_DEATH(map.erase(stale),
               "iter->array_ == AcquireArray\\(\\).*Invalid iterator");
}

}  // namespace
}  // namespace internal_lockfree_hashtable
}  // namespace qtl
