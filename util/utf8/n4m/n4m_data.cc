#include "util/utf8/n4m/n4m_data.h"

#include <cstddef>

#include "unicode/udata.h"

namespace util_utf8_n4m {

// Defined in n4m_package.cc, generated at build time.
extern const unsigned char kN4mPackage[];
extern const size_t kN4mPackageSize;

absl::string_view N4mPackage() {
  return absl::string_view(reinterpret_cast<const char*>(kN4mPackage),
                           kN4mPackageSize);
}

const icu::Normalizer2* GetN4mInstance(UErrorCode* status) {
  static const UErrorCode registered = [] {
    UErrorCode error = U_ZERO_ERROR;
    udata_setAppData(kN4mPackageName, kN4mPackage, &error);
    return error;
  }();
  if (U_FAILURE(registered)) {
    *status = registered;
    return nullptr;
  }
  return icu::Normalizer2::getInstance(kN4mPackageName, kN4mName,
                                       UNORM2_COMPOSE, *status);
}

}  // namespace util_utf8_n4m
