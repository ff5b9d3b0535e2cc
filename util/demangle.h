// Symbol names made readable with the C++ ABI's demangler.
//
//   util::Demangle("_ZN4base8RawPrintC1Ev")   // "base::RawPrint::RawPrint()"
//   util::Demangle("main")                     // "main": not a mangled name
#ifndef TOLVA_UTIL_DEMANGLE_H_
#define TOLVA_UTIL_DEMANGLE_H_

#include <string>

namespace util {

// The demangled form of `mangled`, or `mangled` itself when it does not
// demangle (or demangles to nothing).
std::string Demangle(const char* mangled);
// Appends Demangle(mangled) to *out.
void DemangleToString(const char* mangled, std::string* out);
// True: the platform has a demangler.
bool DemanglingIsSupported();

}  // namespace util

#endif  // TOLVA_UTIL_DEMANGLE_H_
