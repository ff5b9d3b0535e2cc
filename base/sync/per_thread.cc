#include "base/sync/per_thread.h"

#include <pthread.h>

#include <cstring>

#include "absl/base/config.h"
#include "absl/base/const_init.h"
#include "absl/base/internal/low_level_alloc.h"
#include "absl/base/internal/raw_logging.h"
#include "absl/base/internal/spinlock.h"
#include "absl/base/thread_annotations.h"

// Abseil's test covers both compilers: GCC announces ASan (and its leak
// checker) with __SANITIZE_ADDRESS__ only, never through __has_feature.
#ifdef ABSL_HAVE_LEAK_SANITIZER
#include <sanitizer/lsan_interface.h>
#define TOLVA_PER_THREAD_LSAN 1
#endif

namespace {

// Blocks come from the low-level allocator, which the leak checker does not
// scan: what only a block points to would otherwise count as leaked.
void RegisterBlockRoots(void** block) {
#ifdef TOLVA_PER_THREAD_LSAN
  __lsan_register_root_region(block, PerThread::kBlockBytes);
#endif
}

void UnregisterBlockRoots(void** block) {
#ifdef TOLVA_PER_THREAD_LSAN
  __lsan_unregister_root_region(block, PerThread::kBlockBytes);
#endif
}

using absl::base_internal::SpinLock;
using absl::base_internal::SpinLockHolder;

// Guards slot allocation and the destructor table.
ABSL_CONST_INIT SpinLock registry_lock(absl::kConstInit,
                                       absl::base_internal::SCHEDULE_KERNEL_ONLY);
int next_free_key ABSL_GUARDED_BY(registry_lock) = 1;  // slot 0 is never handed out
void (*destructors[PerThread::kPerThreadSlots])(void*) ABSL_GUARDED_BY(registry_lock);

// Serialises the creation of the pthread key; 0 means not created yet (a
// key created with the value 0 is abandoned).
ABSL_CONST_INIT SpinLock key_lock(absl::kConstInit, absl::base_internal::SCHEDULE_KERNEL_ONLY);
std::atomic<pthread_key_t> per_thread_key{0};

bool SetSlowPathTLS(void** data) {
  return pthread_setspecific(per_thread_key.load(std::memory_order_acquire), data) == 0;
}

PerThread::ModuleInit per_thread_module_init;

}  // namespace

alignas(64) PerThread::CacheEntry PerThread::cache_[PerThread::kCacheEntries];

void PerThread::ModuleInit::Init() {
  if (per_thread_key.load(std::memory_order_acquire) != 0) return;
  SpinLockHolder lock(&key_lock);
  while (per_thread_key.load(std::memory_order_relaxed) == 0) {
    pthread_key_t created;
    ABSL_RAW_CHECK(pthread_key_create(&created,
                                      [](void* v) {
                                        PerThread::KeyDest(reinterpret_cast<void**>(v));
                                      }) == 0,
                   "pthread_key_create failed");
    if (created != 0) per_thread_key.store(created, std::memory_order_release);
  }
}

void PerThread::AllocateInternal(std::atomic<int>* key, void (*destructor)(void*)) {
  SpinLockHolder lock(&registry_lock);
  if (key->load(std::memory_order_relaxed) != 0) return;  // another thread won
  ABSL_RAW_CHECK(next_free_key < kPerThreadSlots, "too many PerThread keys in use");
  destructors[next_free_key] = destructor;
  key->store(next_free_key * static_cast<int>(sizeof(void*)), std::memory_order_release);
  ++next_free_key;
}

void** PerThread::DataSlowPathNonTLS(bool create, int first_entry, long page, CacheEntry* set) {
  const uintptr_t sp = static_cast<uintptr_t>(page);
  for (int i = first_entry; i < kSetEntries; ++i) {
    if (set[i].page.load(std::memory_order_acquire) == sp) {
      return set[i].block.load(std::memory_order_relaxed);
    }
  }
  ModuleInit::Init();
  int free_entry = -1;
  for (int i = 0; i < kSetEntries; ++i) {
    if (set[i].page.load(std::memory_order_relaxed) == 0) {
      free_entry = i;
      break;
    }
  }
  void** block =
      static_cast<void**>(pthread_getspecific(per_thread_key.load(std::memory_order_acquire)));
  if (block == nullptr && create) {
    // The low-level allocator keeps no per-thread data of its own, so lookups
    // may run inside memory allocation.
    block = static_cast<void**>(absl::base_internal::LowLevelAlloc::Alloc(kBlockBytes));
    std::memset(block, 0, kBlockBytes);
    RegisterBlockRoots(block);
    ABSL_RAW_CHECK(SetSlowPathTLS(block), "SetSlowPathTLS(data)");
  }
  ABSL_RAW_CHECK(sp != 1, "PerThread can't tolerate using page frame 1 in a stack");
  if (free_entry >= 0 && block != nullptr) {
    uintptr_t expected = 0;
    CacheEntry& entry = set[free_entry];
    if (entry.page.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) {
      entry.block.store(block, std::memory_order_relaxed);
      entry.page.store(sp, std::memory_order_release);
    }
  }
  return block;
}

void PerThread::KeyDest(void** block) {
  if (block == nullptr) return;
  void (*run[kPerThreadSlots])(void*);
  {
    SpinLockHolder lock(&registry_lock);
    std::memcpy(run, destructors, sizeof(run));
  }
  // Destructors that touch per-thread data find this block, not a new one.
  SetSlowPathTLS(block);
  constexpr int kMaxPasses = 4;
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    bool called = false;
    for (int i = 0; i < kPerThreadSlots; ++i) {
      if (run[i] == nullptr || block[i] == nullptr) continue;
      void* value = block[i];
      block[i] = nullptr;
      run[i](value);
      called = true;
    }
    if (!called) break;
  }
  SetSlowPathTLS(nullptr);
  // A later thread whose stack reuses these pages must not find this block.
  for (CacheEntry& entry : cache_) {
    if (entry.block.load(std::memory_order_relaxed) != block) continue;
    entry.page.store(1, std::memory_order_relaxed);
    entry.block.store(nullptr, std::memory_order_relaxed);
    entry.page.store(0, std::memory_order_release);
  }
  UnregisterBlockRoots(block);
  absl::base_internal::LowLevelAlloc::Free(block);
}
