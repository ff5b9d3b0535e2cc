/*
 * Takes the main bundle's version through a chain of fallbacks in which the first non-empty value
 * wins; the last is a formatted number, so the result is never empty and is "0" for a bundle
 * without a version.
 */
#include "sdk/downloads/tlv_model_download_utilities.h"

#include "absl/strings/str_cat.h"
#include "platform/foundation/bundle.h"

std::string TLVModelDownloadUtilities::appVersion() {
  // The bundle has a build version only; no short version or version number.
  return appVersionFromBundleInfo(platform::foundation::Bundle::Main().version(), "", 0);
}

std::string TLVModelDownloadUtilities::appVersionFromBundleInfo(const std::string& bundleVersion,
                                                                const std::string& shortVersion,
                                                                uint32_t numericVersion) {
  if (!bundleVersion.empty()) return bundleVersion;
  if (!shortVersion.empty()) return shortVersion;
  return absl::StrCat(numericVersion);
}
