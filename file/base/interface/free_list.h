// A bounded stack of spare objects for reuse, guarded by a mutex. Objects
// come from an ObjectFactory, which also deletes those the stack has no room
// for:
//
//   ThreadSafeFreeList<Record> spares(10, &TrivialFactory<Record>::Instance());
//   Record* r = spares.New();       // a spare one, else a new one
//   spares.Delete(r);               // kept while there is room
//
// With the process flag use_freelists false nothing is kept.
#ifndef TOLVA_FILE_BASE_INTERFACE_FREE_LIST_H_
#define TOLVA_FILE_BASE_INTERFACE_FREE_LIST_H_

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/flags/declare.h"
#include "absl/flags/flag.h"
#include "absl/strings/str_format.h"
#include "absl/synchronization/mutex.h"
#include "base/sync/call_once.h"

ABSL_DECLARE_FLAG(bool, use_freelists);

template <typename T>
class ObjectFactory {
 public:
  virtual ~ObjectFactory() = default;
  virtual T* New() = 0;
  virtual void Delete(T* object) = 0;
};

// Value-initialised objects; one per type for the process, made once.
template <typename T>
class TrivialFactory : public ObjectFactory<T> {
 public:
  T* New() override { return new T(); }
  void Delete(T* object) override { delete object; }

  static TrivialFactory* Instance() {
    base::CallOnce(&once_, [] { instance_ = new TrivialFactory; });
    return instance_;
  }

 private:
  static inline std::atomic<uint32_t> once_{0};
  static inline TrivialFactory* instance_ = nullptr;
};

template <typename T>
class AbstractFreeList {
 public:
  struct Deleter {
    AbstractFreeList* list;
    void operator()(T* object) const { list->Delete(object); }
  };
  using UniquePtr = std::unique_ptr<T, Deleter>;

  virtual ~AbstractFreeList() = default;
  virtual T* New() = 0;
  // Fills out[0, n).
  virtual void NewMany(T** out, int n) = 0;
  UniquePtr NewUniquePtr() { return UniquePtr(New(), Deleter{this}); }
  // Null is ignored.
  virtual void Delete(T* object) = 0;
  virtual void DeleteMany(T** objects, int n) = 0;
  // Spares held.
  virtual int size() const = 0;
  virtual bool CheckRep() const { return true; }
  // False when the object is already a spare.
  virtual bool CanDelete(T* object) const = 0;
  // Deletes every spare.
  virtual void Clear() = 0;
  virtual std::string DebugString() const = 0;
  virtual int max_length() const = 0;
};

template <typename T>
class ThreadSafeFreeList : public AbstractFreeList<T> {
 public:
  ThreadSafeFreeList(int max_length, ObjectFactory<T>* factory)
      : max_length_(max_length), factory_(factory) {}
  ~ThreadSafeFreeList() override { Clear(); }
  ThreadSafeFreeList(const ThreadSafeFreeList&) = delete;
  ThreadSafeFreeList& operator=(const ThreadSafeFreeList&) = delete;

  T* New() override {
    {
      absl::MutexLock lock(&mu_);
      if (!spares_.empty()) {
        T* object = spares_.back();
        spares_.pop_back();
        return object;
      }
    }
    return factory_->New();
  }

  void NewMany(T** out, int n) override {
    int taken = 0;
    {
      absl::MutexLock lock(&mu_);
      taken = std::min<int>(n, static_cast<int>(spares_.size()));
      std::copy(spares_.end() - taken, spares_.end(), out);
      spares_.resize(spares_.size() - taken);
    }
    for (int i = taken; i < n; ++i) out[i] = factory_->New();
  }

  void Delete(T* object) override {
    if (object == nullptr) return;
    if (absl::GetFlag(FLAGS_use_freelists)) {
      absl::MutexLock lock(&mu_);
      if (static_cast<int>(spares_.size()) < max_length_) {
        spares_.push_back(object);
        return;
      }
    }
    factory_->Delete(object);
  }

  void DeleteMany(T** objects, int n) override {
    for (int i = 0; i < n; ++i) Delete(objects[i]);
  }

  int size() const override {
    absl::ReaderMutexLock lock(&mu_);
    return static_cast<int>(spares_.size());
  }

  bool CanDelete(T* object) const override {
    absl::ReaderMutexLock lock(&mu_);
    return std::find(spares_.begin(), spares_.end(), object) == spares_.end();
  }

  void Clear() override {
    std::vector<T*> spares;
    {
      absl::MutexLock lock(&mu_);
      spares.swap(spares_);
    }
    for (T* object : spares) factory_->Delete(object);
  }

  std::string DebugString() const override {
    return absl::StrFormat("size: %d, max_length: %d\n", size(), max_length_);
  }

  int max_length() const override { return max_length_; }

 private:
  const int max_length_;
  ObjectFactory<T>* const factory_;
  mutable absl::Mutex mu_;
  std::vector<T*> spares_ ABSL_GUARDED_BY(mu_);
};

#endif  // TOLVA_FILE_BASE_INTERFACE_FREE_LIST_H_
