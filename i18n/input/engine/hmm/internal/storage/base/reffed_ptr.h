// refcount::reffed_ptr<T>: owns one reference on an intrusively counted
// object (any type with IncRef() and DecRef(), such as TaggedRefcountedPtr)
// and gives it back when destroyed, reset or assigned over.
//
//   refcount::reffed_ptr<TaggedRefcountedPtr<std::string>> setting(
//       manager->RefAndGetSetting(engine_id, user_id, type));  // adopts the reference
//   if (setting) Parse(*setting->get());
//   auto copy = setting;                                      // a second reference
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_REFFED_PTR_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_REFFED_PTR_H_

#include <cstddef>
#include <utility>

namespace refcount {

template <typename T>
class reffed_ptr {
 public:
  reffed_ptr() = default;
  reffed_ptr(std::nullptr_t) {}  // NOLINT(runtime/explicit)
  // Adopts the reference that the caller holds on `p` (null holds nothing).
  explicit reffed_ptr(T* p) : p_(p) {}

  reffed_ptr(const reffed_ptr& other) : p_(other.p_) {
    if (p_ != nullptr) p_->IncRef();
  }
  reffed_ptr(reffed_ptr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}

  // Takes the new reference before giving the old one back, so assigning a
  // pointer to the object it already holds never frees it.
  reffed_ptr& operator=(const reffed_ptr& other) {
    if (other.p_ != nullptr) other.p_->IncRef();
    reset(other.p_);
    return *this;
  }
  reffed_ptr& operator=(reffed_ptr&& other) noexcept {
    if (this != &other) reset(std::exchange(other.p_, nullptr));
    return *this;
  }

  ~reffed_ptr() { reset(); }

  // Gives the held reference back and adopts the caller's reference on `p`.
  void reset(T* p = nullptr) {
    T* old = std::exchange(p_, p);
    if (old != nullptr) old->DecRef();
  }
  // Hands the held reference to the caller.
  [[nodiscard]] T* release() { return std::exchange(p_, nullptr); }

  T* get() const { return p_; }
  T& operator*() const { return *p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

  void swap(reffed_ptr& other) noexcept { std::swap(p_, other.p_); }

  friend bool operator==(const reffed_ptr& a, const reffed_ptr& b) { return a.p_ == b.p_; }
  friend bool operator!=(const reffed_ptr& a, const reffed_ptr& b) { return a.p_ != b.p_; }
  friend bool operator==(const reffed_ptr& a, std::nullptr_t) { return a.p_ == nullptr; }
  friend bool operator!=(const reffed_ptr& a, std::nullptr_t) { return a.p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

}  // namespace refcount

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_REFFED_PTR_H_
