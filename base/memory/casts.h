// down_cast<Derived*>(base): a static_cast from a base-class pointer to a
// derived one, for code that knows the object's real type. Debug builds check
// that knowledge with dynamic_cast and end the process when it is wrong.
//
//   Shape* shape = ...;
//   Circle* circle = down_cast<Circle*>(shape);
#ifndef TOLVA_BASE_MEMORY_CASTS_H_
#define TOLVA_BASE_MEMORY_CASTS_H_

#include <type_traits>
#include <typeinfo>

namespace casts_internal {

// Logs "<what>: down_cast failed (actual type = <demangled type>)" through
// the raw logger at FATAL severity; does not return. `mangled_actual_type`
// is a mangled type name as typeid gives it.
[[noreturn]] void BadDownCastCrash(const char* what, const char* mangled_actual_type);

}  // namespace casts_internal

template <typename To, typename From>
inline To down_cast(From* f) {
  static_assert(std::is_pointer_v<To>, "down_cast converts pointers");
  static_assert(std::is_base_of_v<From, std::remove_cv_t<std::remove_pointer_t<To>>>,
                "down_cast only casts from a base to a derived class");
#if !defined(NDEBUG) && defined(__GXX_RTTI)
  if constexpr (std::is_polymorphic_v<From>) {
    if (f != nullptr && dynamic_cast<To>(f) == nullptr) {
      casts_internal::BadDownCastCrash("down_cast", typeid(*f).name());
    }
  }
#endif
  return static_cast<To>(f);
}

#endif  // TOLVA_BASE_MEMORY_CASTS_H_
