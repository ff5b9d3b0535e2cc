/*
 * Registers the program's data package with ICU and opens the normalizer stored in it.
 */
#include "util/utf8/n4m/n4m_data.h"

#include "unicode/udata.h"
#include "util/utf8/n4m/util_utf8_n4m_package.h"

namespace util_utf8_n4m {

absl::string_view N4mPackage() {
  const FileToc& entry = util_utf8_n4m_package_create()[0];
  return absl::string_view(entry.data, entry.size);
}

const icu::Normalizer2* GetN4mInstance(UErrorCode* status) {
  // Runs once, before the first getInstance call, which looks the package up by name. The error is
  // kept, so a failed registration fails each later call too.
  static const UErrorCode registered = [] {
    UErrorCode error = U_ZERO_ERROR;
    udata_setAppData(kN4mPackageName, N4mPackage().data(), &error);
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
