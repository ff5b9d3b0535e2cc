// Singleton<T>: the process-wide instance of T, made by T's default
// constructor on the first get() and never destroyed. Racing first callers
// make one instance; the others wait until it exists.
//
//   LanguageTable* table = Singleton<LanguageTable>::get();
//
// After the first call, get() is one acquire load and a compare.
#ifndef TOLVA_BASE_SYNC_SINGLETON_H_
#define TOLVA_BASE_SYNC_SINGLETON_H_

#include <atomic>
#include <cstdint>

#include "base/sync/call_once.h"

template <typename T>
class Singleton {
 public:
  static T* get() {
    base::CallOnce(&once_, &Singleton::Init);
    return instance_;
  }

 private:
  static void Init() { instance_ = new T(); }

  static inline std::atomic<uint32_t> once_{0};
  static inline T* instance_ = nullptr;
};

#endif  // TOLVA_BASE_SYNC_SINGLETON_H_
