// A bounded, thread-safe cache whose memory is fixed when it is made: an
// array of buckets of nine entries, each bucket behind its own spin lock,
// evicting the least recently used entry of a full bucket.
//
//   util::cache::FlatConcurrentCache<ShortString<15, false>, Language> cache(212);
//   Language value;
//   if (!cache.Lookup(key, &value)) {
//     value = Compute(key);
//     cache.Insert(key, value);
//   }
//
// Values are copied in and out under the bucket's lock, so callers never
// hold references into the cache. Each operation locks exactly one bucket.
// Recency is an 8-bit clock per bucket: a use stamps the entry with the
// advanced clock; when the clock would pass 255 every stamp is halved and
// the clock restarts at 128. An insertion stamps the entry with the current
// clock without advancing it.
#ifndef TOLVA_UTIL_CACHE_FLAT_CONCURRENT_CACHE_H_
#define TOLVA_UTIL_CACHE_FLAT_CONCURRENT_CACHE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>

#include "absl/base/internal/spinlock.h"
#include "absl/hash/hash.h"
#include "util/math/constant_divisor.h"

namespace util {
namespace cache {

template <typename Key, typename Value, typename Hash = absl::Hash<Key>,
          typename Eq = std::equal_to<Key>>
class FlatConcurrentCache {
 public:
  static constexpr int kBucketSize = 9;

  // (max_size + 8) / 9 buckets. A cache of maximum size 0 has no bucket
  // and keeps nothing.
  explicit FlatConcurrentCache(size_t max_size)
      : bucket_count_((max_size + kBucketSize - 1) / kBucketSize),
        buckets_(bucket_count_ == 0 ? nullptr : new Bucket[bucket_count_]) {
    if (bucket_count_ >= 2) divisor_.emplace(bucket_count_);
  }
  FlatConcurrentCache(const FlatConcurrentCache&) = delete;
  FlatConcurrentCache& operator=(const FlatConcurrentCache&) = delete;
  ~FlatConcurrentCache() {
    for (size_t i = 0; i < bucket_count_; ++i) ClearBucket(&buckets_[i]);
  }

  // Copies the value of `key` into `*value` and counts a use of the entry;
  // false (and `*value` untouched) when the key is not cached.
  bool Lookup(const Key& key, Value* value) const {
    if (bucket_count_ == 0) return false;
    const uint64_t h = Hash()(key);
    Bucket* b = BucketOf(h);
    absl::base_internal::SpinLockHolder lock(&b->lock);
    const int slot = Find(b, key, static_cast<uint8_t>(h));
    if (slot < 0) return false;
    *value = *b->value(slot);
    Hit(b, slot);
    return true;
  }

  // Stores a copy of `value` under `key`: over the key's entry (a use of
  // it), in a free slot, or over the least recently used entry of a full
  // bucket (the lowest slot among equal stamps).
  void Insert(const Key& key, const Value& value) const {
    if (bucket_count_ == 0) return;
    const uint64_t h = Hash()(key);
    const uint8_t fingerprint = static_cast<uint8_t>(h);
    Bucket* b = BucketOf(h);
    absl::base_internal::SpinLockHolder lock(&b->lock);
    int slot = Find(b, key, fingerprint);
    if (slot >= 0) {
      *b->value(slot) = value;
      Hit(b, slot);
      return;
    }
    if (b->count < kBucketSize) {
      slot = b->count++;
    } else {
      slot = 0;
      for (int i = 1; i < kBucketSize; ++i) {
        if (b->stamps[i] < b->stamps[slot]) slot = i;
      }
      b->key(slot)->~Key();
      b->value(slot)->~Value();
    }
    b->fingerprints[slot] = fingerprint;
    new (b->keys[slot]) Key(key);
    new (b->values[slot]) Value(value);
    b->stamps[slot] = b->clock;
  }

  size_t bucket_count() const { return bucket_count_; }

 private:
  struct alignas(64) Bucket {
    absl::base_internal::SpinLock lock{absl::base_internal::SCHEDULE_COOPERATIVE_AND_KERNEL};
    uint8_t fingerprints[kBucketSize] = {};  // low byte of each key's hash
    uint8_t count = 0;                       // entries 0 .. count-1 are valid
    uint8_t stamps[kBucketSize] = {};
    uint8_t clock = 0;
    alignas(Key) unsigned char keys[kBucketSize][sizeof(Key)];
    alignas(Value) unsigned char values[kBucketSize][sizeof(Value)];

    Key* key(int i) { return std::launder(reinterpret_cast<Key*>(keys[i])); }
    Value* value(int i) { return std::launder(reinterpret_cast<Value*>(values[i])); }
  };

  Bucket* BucketOf(uint64_t h) const {
    if (!divisor_.has_value()) return &buckets_[0];
    return &buckets_[divisor_->Mod((h >> 8) | (h << 56))];
  }

  static int Find(Bucket* b, const Key& key, uint8_t fingerprint) {
    for (int i = 0; i < b->count; ++i) {
      if (b->fingerprints[i] == fingerprint && Eq()(*b->key(i), key)) return i;
    }
    return -1;
  }

  static void Hit(Bucket* b, int slot) {
    if (b->clock == 255) {
      b->clock = 128;
      for (int i = 0; i < b->count; ++i) b->stamps[i] >>= 1;
      b->stamps[slot] = 128;
      return;
    }
    b->stamps[slot] = ++b->clock;
  }

  static void ClearBucket(Bucket* b) {
    for (int i = 0; i < b->count; ++i) {
      b->key(i)->~Key();
      b->value(i)->~Value();
    }
    b->count = 0;
    b->clock = 0;
  }

  size_t bucket_count_;
  std::optional<math::ConstantDivisor<uint64_t>> divisor_;
  std::unique_ptr<Bucket[]> buckets_;
};

}  // namespace cache
}  // namespace util

#endif  // TOLVA_UTIL_CACHE_FLAT_CONCURRENT_CACHE_H_
