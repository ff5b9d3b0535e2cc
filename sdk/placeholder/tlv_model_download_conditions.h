// How a model download may use the network. (Placeholder until the SDK
// lands.)
#ifndef TOLVA_SDK_PLACEHOLDER_TLV_MODEL_DOWNLOAD_CONDITIONS_H_
#define TOLVA_SDK_PLACEHOLDER_TLV_MODEL_DOWNLOAD_CONDITIONS_H_

#include <string>

#include "platform/foundation/object.h"

// Holds two network permissions that are set at construction and have no setters, so a caller and
// a pending download can share one instance without it changing under either.
class TLVModelDownloadConditions : public platform::foundation::Object {
 public:
  // Cellular access allowed, background downloading forbidden.
  TLVModelDownloadConditions() : TLVModelDownloadConditions(true, false) {}
  TLVModelDownloadConditions(bool allowsCellularAccess, bool allowsBackgroundDownloading)
      : allowsCellularAccess_(allowsCellularAccess),
        allowsBackgroundDownloading_(allowsBackgroundDownloading) {}

  bool allowsCellularAccess() const { return allowsCellularAccess_; }
  bool allowsBackgroundDownloading() const { return allowsBackgroundDownloading_; }

  // A default-constructed object gives "allowsCellularAccess: 1, allowsBackgroundDownloading: 0".
  std::string Description() const override {
    // The first literal is wrapped in std::string because adding two char pointers does not
    // compile.
    return std::string("allowsCellularAccess: ") + (allowsCellularAccess_ ? "1" : "0") +
           ", allowsBackgroundDownloading: " + (allowsBackgroundDownloading_ ? "1" : "0");
  }

 private:
  bool allowsCellularAccess_;
  bool allowsBackgroundDownloading_;
};

#endif  // TOLVA_SDK_PLACEHOLDER_TLV_MODEL_DOWNLOAD_CONDITIONS_H_
