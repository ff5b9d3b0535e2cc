// The application version that incompatible-model records are made for.
//
//   TLVModelDownloadUtilities::appVersion();  // the bundle's build version
#ifndef TOLVA_SDK_DOWNLOADS_TLV_MODEL_DOWNLOAD_UTILITIES_H_
#define TOLVA_SDK_DOWNLOADS_TLV_MODEL_DOWNLOAD_UTILITIES_H_

#include <cstdint>
#include <string>

class TLVModelDownloadUtilities {
 public:
  // The version of the application's bundle (see appVersionFromBundleInfo).
  static std::string appVersion();

  // `bundleVersion` ("CFBundleVersion") when not empty, else `shortVersion`
  // ("CFBundleShortVersionString") when not empty, else the numeric version
  // number as "%u".
  static std::string appVersionFromBundleInfo(const std::string& bundleVersion,
                                              const std::string& shortVersion,
                                              uint32_t numericVersion);
};

#endif  // TOLVA_SDK_DOWNLOADS_TLV_MODEL_DOWNLOAD_UTILITIES_H_
