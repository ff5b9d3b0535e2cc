// TaggedRefcountedPtr<T>: a shared holder of one value, with an atomic
// reference count and a tag. The store that hands holders out keeps one
// reference itself and marks a holder outdated (tag 1) when it replaces or
// drops the value; readers keep their holder, and its value's bytes, for as
// long as they like, and look at the tag to know when to fetch again.
//
//   auto* holder = new TaggedRefcountedPtr<std::string>(new std::string("v"));
//   holder->IncRef();              // a reader's reference
//   holder->set_tag(1);            // the store replaced the value
//   holder->DecRef();              // the store lets go: the reader still reads "v"
//   holder->DecRef();              // the last reference frees value and holder
//
// Hold one in refcount::reffed_ptr (reffed_ptr.h) to give the reference back
// on every path.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TAGGED_REFCOUNTED_PTR_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TAGGED_REFCOUNTED_PTR_H_

#include <atomic>
#include <cstdint>

namespace i18n_input::engine::hmm {

template <typename T>
class TaggedRefcountedPtr {
 public:
  // Current; outdated holders keep their value until the last reference goes.
  static constexpr int32_t kCurrentTag = 0;
  static constexpr int32_t kOutdatedTag = 1;

  // Takes ownership of `value` (may be null). The creator holds the one
  // reference.
  explicit TaggedRefcountedPtr(T* value, int32_t tag = kCurrentTag) : value_(value), tag_(tag) {}

  TaggedRefcountedPtr(const TaggedRefcountedPtr&) = delete;
  TaggedRefcountedPtr& operator=(const TaggedRefcountedPtr&) = delete;

  T* get() const { return value_; }
  int32_t ref_count() const { return count_.load(std::memory_order_acquire); }

  // The tag is written by the store under its own lock while readers look at
  // it without one, so it is atomic: a reader that sees 1 also sees what the
  // store did before marking it.
  int32_t tag() const { return tag_.load(std::memory_order_acquire); }
  void set_tag(int32_t tag) { tag_.store(tag, std::memory_order_release); }

  // Adds a reference for a new holder; the caller must already hold one.
  void IncRef() { count_.fetch_add(1, std::memory_order_relaxed); }

  // Gives one reference back. The holder that gives the last one deletes the
  // value and this holder and gets true.
  bool DecRef() {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) != 1) return false;
    delete this;
    return true;
  }

 private:
  // Only DecRef ends a holder: a reference may still be out.
  ~TaggedRefcountedPtr() { delete value_; }

  T* const value_;
  std::atomic<int32_t> count_{1};
  std::atomic<int32_t> tag_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TAGGED_REFCOUNTED_PTR_H_
