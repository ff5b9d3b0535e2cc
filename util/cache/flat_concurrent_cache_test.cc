#include "util/cache/flat_concurrent_cache.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "absl/strings/str_cat.h"
#include "gtest/gtest.h"
#include "strings/pieces/short_string.h"

namespace util {
namespace cache {
namespace {

using IntCache = FlatConcurrentCache<int, int>;

bool Has(const IntCache& cache, int key) {
  int value;
  return cache.Lookup(key, &value);
}

TEST(FlatConcurrentCacheTest, BucketCount) {
  for (size_t max_size : {1, 5, 9}) EXPECT_EQ(IntCache(max_size).bucket_count(), 1u);
  EXPECT_EQ(IntCache(10).bucket_count(), 2u);
  EXPECT_EQ(IntCache(18).bucket_count(), 2u);
  EXPECT_EQ(IntCache(19).bucket_count(), 3u);
  EXPECT_EQ(IntCache(212).bucket_count(), 24u);
  EXPECT_EQ(IntCache(424).bucket_count(), 48u);
}

TEST(FlatConcurrentCacheTest, SizeZeroKeepsNothing) {
  IntCache cache(0);
  EXPECT_EQ(cache.bucket_count(), 0u);
  cache.Insert(1, 2);
  int value = 7;
  EXPECT_FALSE(cache.Lookup(1, &value));
  EXPECT_EQ(value, 7);
}

TEST(FlatConcurrentCacheTest, LookupCopiesTheValue) {
  IntCache cache(100);
  int value = -1;
  EXPECT_FALSE(cache.Lookup(3, &value));
  EXPECT_EQ(value, -1);
  for (int k = 0; k < 50; ++k) cache.Insert(k, k * 10);
  // 50 keys in 12 buckets of 9 may have evicted some, never changed one.
  int found = 0;
  for (int k = 0; k < 50; ++k) {
    if (cache.Lookup(k, &value)) {
      EXPECT_EQ(value, k * 10);
      ++found;
    }
  }
  EXPECT_GT(found, 30);
}

// With one bucket, a tenth key evicts the entry with the smallest stamp,
// the lowest slot among equal stamps.
TEST(FlatConcurrentCacheTest, TenthKeyEvictsLeastRecentlyUsed) {
  IntCache cache(9);
  for (int k = 0; k < 9; ++k) cache.Insert(k, k);
  EXPECT_TRUE(Has(cache, 0));  // stamp 1
  EXPECT_TRUE(Has(cache, 2));  // stamp 2
  cache.Insert(9, 9);          // evicts slot 1 (stamp 0); 9 gets stamp 2
  cache.Insert(10, 10);        // evicts slot 3, the lowest left with stamp 0
  for (int k : {0, 2, 4, 5, 6, 7, 8, 9, 10}) EXPECT_TRUE(Has(cache, k)) << k;
  EXPECT_FALSE(Has(cache, 1));
  EXPECT_FALSE(Has(cache, 3));
}

TEST(FlatConcurrentCacheTest, InsertingAnExistingKeyReplacesAndUses) {
  IntCache cache(9);
  for (int k = 0; k < 9; ++k) cache.Insert(k, k);
  cache.Insert(0, 100);  // a use of key 0
  cache.Insert(9, 9);    // so key 1 goes
  int value;
  ASSERT_TRUE(cache.Lookup(0, &value));
  EXPECT_EQ(value, 100);
  EXPECT_FALSE(Has(cache, 1));
}

// The 256th use since the bucket was empty halves every stamp: entries one
// apart may become equal, and then the lower slot goes first.
TEST(FlatConcurrentCacheTest, ClockWrapHalvesStamps) {
  IntCache cache(9);
  for (int k = 0; k < 9; ++k) cache.Insert(k, k);
  for (int i = 0; i < 253; ++i) ASSERT_TRUE(Has(cache, 0));  // clock 253
  ASSERT_TRUE(Has(cache, 2));  // 254
  ASSERT_TRUE(Has(cache, 1));  // 255
  ASSERT_TRUE(Has(cache, 3));  // wrap: 0 -> 126, 1 and 2 -> 127, 3 -> 128
  for (int k = 100; k < 105; ++k) cache.Insert(k, k);  // replace slots 4..8
  cache.Insert(105, 105);  // replaces key 0 (126)
  cache.Insert(106, 106);  // key 1 (slot 1) before key 2: both 127 now
  EXPECT_FALSE(Has(cache, 0));
  EXPECT_FALSE(Has(cache, 1));
  EXPECT_TRUE(Has(cache, 2));
  EXPECT_TRUE(Has(cache, 3));
  for (int k = 4; k < 9; ++k) EXPECT_FALSE(Has(cache, k)) << k;
}

TEST(FlatConcurrentCacheTest, HeapKeysAndValuesAreReleased) {
  FlatConcurrentCache<ShortString<15, false>, std::string> cache(20);
  for (int i = 0; i < 200; ++i) {
    const std::string key = absl::StrCat("a-rather-long-key-", i);
    cache.Insert(ShortString<15, false>(key), std::string(100, 'v') + key);
  }
  std::string value;
  ASSERT_TRUE(cache.Lookup(ShortString<15, false>("a-rather-long-key-199"), &value));
  EXPECT_EQ(value, std::string(100, 'v') + "a-rather-long-key-199");
}

// Values are copied whole under the bucket lock: readers never see a torn
// or foreign value while writers replace entries.
TEST(FlatConcurrentCacheTest, ConcurrentReadersAndWriters) {
  FlatConcurrentCache<ShortString<15, false>, std::string> cache(64);
  std::atomic<int> wrong{0};
  std::atomic<int> hits{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      std::string value;
      for (int i = 0; i < 20000; ++i) {
        const std::string key = absl::StrCat("k", (i * 7 + t * 13) % 300);
        const std::string expected = key + std::string(40, '.') + key;
        ShortString<15, false> k(key);
        if (cache.Lookup(k, &value)) {
          ++hits;
          if (value != expected) ++wrong;
        } else {
          cache.Insert(k, expected);
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GT(hits.load(), 0);
}

}  // namespace
}  // namespace cache
}  // namespace util
