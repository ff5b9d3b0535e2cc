/*
 * Wraps abi::__cxa_demangle, falling back to the name as given.
 */
#include "util/demangle.h"

#include <cxxabi.h>

#include <cstdlib>

namespace util {

std::string Demangle(const char* mangled) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string result = status == 0 && demangled != nullptr && demangled[0] != '\0'
                           ? std::string(demangled)
                           : std::string(mangled);
  // With a null buffer argument the demangler allocates its result with malloc; freeing null after
  // a failure does nothing.
  std::free(demangled);
  return result;
}

void DemangleToString(const char* mangled, std::string* out) { out->append(Demangle(mangled)); }

bool DemanglingIsSupported() { return true; }

}  // namespace util
