// The "n4m" match normalization data carried by the program: an ICU
// common-data package named "icudt75l" whose single item is "n4m.nrm"
// (Unicode 15.1), and the Normalizer2 instance built from it.
//
//   const icu::Normalizer2* n4m = util_utf8_n4m::GetN4mInstance();
//   if (n4m != nullptr) n4m->normalizeUTF8(0, text, sink, nullptr, status);
#ifndef UTIL_UTF8_N4M_N4M_DATA_H_
#define UTIL_UTF8_N4M_N4M_DATA_H_

#include "absl/strings/string_view.h"
#include "unicode/normalizer2.h"

namespace util_utf8_n4m {

inline constexpr char kN4mPackageName[] = "icudt75l";
inline constexpr char kN4mName[] = "n4m";

// The bytes of the package (16-byte aligned, as ICU wants).
absl::string_view N4mPackage();

// Hands the package to ICU under kN4mPackageName (once per process) and
// opens "icudt75l/n4m.nrm" in composition mode. Null, logged by the caller's
// error code holder, when ICU refuses the data.
const icu::Normalizer2* GetN4mInstance(UErrorCode* status);

}  // namespace util_utf8_n4m

#endif  // UTIL_UTF8_N4M_N4M_DATA_H_
