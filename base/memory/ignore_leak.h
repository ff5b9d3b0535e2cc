// IgnoreLeak(new T(...)): an object kept on purpose for the rest of the
// process, which the leak checker is told not to report, nor what it points
// to. absl::IgnoreLeak does nothing where Abseil itself was built without the
// leak checker, as Debian's is; this one asks the checker whenever this code
// is built with it.
#ifndef TOLVA_BASE_MEMORY_IGNORE_LEAK_H_
#define TOLVA_BASE_MEMORY_IGNORE_LEAK_H_

#include "absl/base/config.h"

#ifdef ABSL_HAVE_LEAK_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace base {

template <typename T>
T* IgnoreLeak(T* ptr) {
#ifdef ABSL_HAVE_LEAK_SANITIZER
  if (ptr != nullptr) __lsan_ignore_object(ptr);
#endif
  return ptr;
}

}  // namespace base

#endif  // TOLVA_BASE_MEMORY_IGNORE_LEAK_H_
