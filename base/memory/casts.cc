#include "base/memory/casts.h"

#include <cstdlib>
#include <string>

#include "absl/base/internal/raw_logging.h"
#include "absl/debugging/internal/demangle.h"

namespace casts_internal {

void BadDownCastCrash(const char* what, const char* mangled_actual_type) {
  char demangled[1024];
  const char* actual = mangled_actual_type;
  if (absl::debugging_internal::Demangle(mangled_actual_type, demangled, sizeof(demangled))) {
    actual = demangled;
  } else {
    // typeid names a type without the "_Z" that marks a mangled symbol.
    const std::string symbol = std::string("_Z") + mangled_actual_type;
    if (absl::debugging_internal::Demangle(symbol.c_str(), demangled, sizeof(demangled))) {
      actual = demangled;
    }
  }
  ABSL_RAW_LOG(FATAL, "%s: down_cast failed (actual type = %s)", what, actual);
  std::abort();  // the raw logger aborts on FATAL; this keeps [[noreturn]] true
}

}  // namespace casts_internal
