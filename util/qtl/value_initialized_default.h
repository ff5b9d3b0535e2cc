// One process-wide value-initialised object per type, for look-ups that
// return a reference even when they find nothing.
//
//   const std::string& name = qtl::ValueInitializedDefault<std::string>();
//
// The object is made on first use (thread-safe) and never destroyed, so the
// reference stays valid during static destruction too.
#ifndef TOLVA_UTIL_QTL_VALUE_INITIALIZED_DEFAULT_H_
#define TOLVA_UTIL_QTL_VALUE_INITIALIZED_DEFAULT_H_

namespace qtl {

template <typename T>
const T& ValueInitializedDefault() {
  static const T* const value = new T();
  return *value;
}

}  // namespace qtl

#endif  // TOLVA_UTIL_QTL_VALUE_INITIALIZED_DEFAULT_H_
