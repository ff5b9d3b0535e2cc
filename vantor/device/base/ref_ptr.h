// ref_ptr: a shared pointer whose count lives in the object. T provides
// AddReference() and ReleaseReference(), the latter deleting the object when
// the count reaches zero; an object starts with a count of 1, which
// make_ref hands to the pointer it returns.
//
//   ref_ptr<Fence> fence = make_ref<Fence>("step");   // count 1
//   ref_ptr<WaitableObject> waitable = fence;        // count 2
//   ref_ptr<Fence> also = add_ref(fence.get());      // count 3
#ifndef TOLVA_VANTOR_DEVICE_BASE_REF_PTR_H_
#define TOLVA_VANTOR_DEVICE_BASE_REF_PTR_H_

#include <cstddef>
#include <type_traits>
#include <utility>

namespace vantor {
namespace device {

template <typename T>
class ref_ptr {
 public:
  ref_ptr() = default;
  ref_ptr(std::nullptr_t) {}  // NOLINT: null converts as with raw pointers

  ref_ptr(const ref_ptr& other) : ptr_(other.ptr_) { Acquire(); }
  ref_ptr(ref_ptr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  ref_ptr(const ref_ptr<U>& other) : ptr_(other.get()) {  // NOLINT: upcast
    Acquire();
  }
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  ref_ptr(ref_ptr<U>&& other) noexcept : ptr_(other.release()) {}  // NOLINT: upcast

  ~ref_ptr() { reset(); }

  ref_ptr& operator=(ref_ptr other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }

  // Takes over one reference the caller holds.
  static ref_ptr Adopt(T* ptr) {
    ref_ptr result;
    result.ptr_ = ptr;
    return result;
  }

  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

  void reset() {
    if (ptr_ != nullptr) std::exchange(ptr_, nullptr)->ReleaseReference();
  }
  // Gives the held reference to the caller.
  T* release() { return std::exchange(ptr_, nullptr); }

  friend bool operator==(const ref_ptr& a, const ref_ptr& b) { return a.ptr_ == b.ptr_; }
  friend bool operator!=(const ref_ptr& a, const ref_ptr& b) { return a.ptr_ != b.ptr_; }
  friend bool operator==(const ref_ptr& a, std::nullptr_t) { return a.ptr_ == nullptr; }
  friend bool operator!=(const ref_ptr& a, std::nullptr_t) { return a.ptr_ != nullptr; }

 private:
  void Acquire() {
    if (ptr_ != nullptr) ptr_->AddReference();
  }

  T* ptr_ = nullptr;
};

// A new object, its first reference held by the result.
template <typename T, typename... Args>
ref_ptr<T> make_ref(Args&&... args) {
  return ref_ptr<T>::Adopt(new T(std::forward<Args>(args)...));
}

// A further reference to an object someone else keeps alive.
template <typename T>
ref_ptr<T> add_ref(T* ptr) {
  if (ptr != nullptr) ptr->AddReference();
  return ref_ptr<T>::Adopt(ptr);
}

}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_BASE_REF_PTR_H_
