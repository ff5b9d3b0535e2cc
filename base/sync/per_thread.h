// PerThread: numbered pointer slots that every thread has its own copy of,
// found through the caller's stack address rather than the platform's
// thread-local storage, each with a destructor run when the thread ends.
//
//   static std::atomic<int> key{0};
//   void** slot = PerThread::Slot(&key, [](void* p) { delete static_cast<State*>(p); });
//   if (*slot == nullptr) *slot = new State;
//   State* mine = static_cast<State*>(*slot);
//
// A thread's block of 512 slots is made on its first lookup with `create`
// and freed when it exits. At most 511 keys exist in a process; they are
// never released. Lookups take no lock and, once a thread's stack page is
// cached, cost one hash, at most two compares and a load.
#ifndef TOLVA_BASE_SYNC_PER_THREAD_H_
#define TOLVA_BASE_SYNC_PER_THREAD_H_

#include <atomic>
#include <cstdint>

#include "absl/base/optimization.h"

class PerThread {
 public:
  static constexpr int kPerThreadSlots = 512;
  static constexpr int kBlockBytes = kPerThreadSlots * sizeof(void*);

  // One cached stack page and the block of the thread whose stack holds it.
  // page: 0 free, 1 being filled, else the page number (address >> 12).
  struct CacheEntry {
    std::atomic<uintptr_t> page;
    std::atomic<void**> block;
  };
  static constexpr int kCacheEntries = 4096;
  static constexpr int kSetEntries = 4;

  // Gives `key` a slot unless it has one: the key then holds the slot's byte
  // offset in the block. `destructor` (may be null) runs on a thread's
  // non-null value when the thread ends. More than 511 keys is fatal.
  static void AllocateInternal(std::atomic<int>* key, void (*destructor)(void*));

  // The calling thread's block, made (zeroed) when `create` and there is
  // none; null when there is none and `create` is false.
  static void** Data(bool create) {
    char here;
    const uintptr_t address = reinterpret_cast<uintptr_t>(&here);
    const uintptr_t page = address >> 12;
    CacheEntry* set = SetFor(address);
    if (ABSL_PREDICT_TRUE(set[0].page.load(std::memory_order_acquire) == page)) {
      return set[0].block.load(std::memory_order_relaxed);
    }
    if (set[1].page.load(std::memory_order_acquire) == page) {
      return set[1].block.load(std::memory_order_relaxed);
    }
    return DataSlowPathNonTLS(create, 2, static_cast<long>(page), set);
  }

  // The calling thread's slot of `key`, allocating the key and the block as
  // needed. Never null.
  static void** Slot(std::atomic<int>* key, void (*destructor)(void*)) {
    int offset = key->load(std::memory_order_acquire);
    if (ABSL_PREDICT_FALSE(offset == 0)) {
      AllocateInternal(key, destructor);
      offset = key->load(std::memory_order_acquire);
    }
    return SlotAt(Data(true), offset);
  }

  // The calling thread's slot of `key` without allocating anything: null
  // when the key was never allocated or the thread has no block.
  static void** PeekSlot(const std::atomic<int>* key) {
    const int offset = key->load(std::memory_order_acquire);
    if (offset == 0) return nullptr;
    void** block = Data(false);
    return block == nullptr ? nullptr : SlotAt(block, offset);
  }

  // The lookup past the first `first_entry` entries of the set.
  static void** DataSlowPathNonTLS(bool create, int first_entry, long page, CacheEntry* set);

  // Runs the slots' destructors for an exiting thread and frees its block.
  static void KeyDest(void** block);

  // Creates the process's pthread key at load time; Init() is idempotent.
  class ModuleInit {
   public:
    ModuleInit() { Init(); }
    static void Init();
  };

 private:
  static CacheEntry* SetFor(uintptr_t address) {
    const uintptr_t offset = ((address >> 12) + (address >> 17)) & 0xFFC0;
    return reinterpret_cast<CacheEntry*>(reinterpret_cast<char*>(cache_) + offset);
  }
  static void** SlotAt(void** block, int offset) {
    return reinterpret_cast<void**>(reinterpret_cast<char*>(block) + offset);
  }

  alignas(64) static CacheEntry cache_[kCacheEntries];
};

#endif  // TOLVA_BASE_SYNC_PER_THREAD_H_
