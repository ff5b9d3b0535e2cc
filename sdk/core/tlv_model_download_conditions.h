// How a model download may use the network: over cellular data or not, and
// in the background or not.
//
//   auto conditions = std::make_shared<TLVModelDownloadConditions>();  // (1, 0)
//   conditions->Description();  // "allowsCellularAccess: 1, allowsBackgroundDownloading: 0"
#ifndef TOLVA_SDK_CORE_TLV_MODEL_DOWNLOAD_CONDITIONS_H_
#define TOLVA_SDK_CORE_TLV_MODEL_DOWNLOAD_CONDITIONS_H_

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/foundation/object.h"

// Download conditions of usage events.
struct TLVDownloadLoggingConditions {
  bool isWifiRequired = false;
  bool canDownloadInBackground = false;
};

class TLVModelDownloadConditions : public platform::foundation::Object {
 public:
  // init: cellular access allowed, background downloading not.
  TLVModelDownloadConditions();
  // initWithAllowsCellularAccess:allowsBackgroundDownloading:
  TLVModelDownloadConditions(bool allowsCellularAccess, bool allowsBackgroundDownloading);

  bool allowsCellularAccess() const { return allows_cellular_access_; }
  void setAllowsCellularAccess(bool value) { allows_cellular_access_ = value; }
  bool allowsBackgroundDownloading() const { return allows_background_downloading_; }
  void setAllowsBackgroundDownloading(bool value) { allows_background_downloading_ = value; }

  // Filled from the two flags when the object is made; the flags' setters
  // leave it alone.
  std::shared_ptr<TLVDownloadLoggingConditions> loggingProtoConditions() const;
  void setLoggingProtoConditions(std::shared_ptr<TLVDownloadLoggingConditions> conditions);

  // A new object with both flags and the same logging conditions.
  std::shared_ptr<TLVModelDownloadConditions> copy() const;

  // "allowsCellularAccess: 1, allowsBackgroundDownloading: 0".
  std::string Description() const override;

  // True for the same object, or when `other` is of this object's class (or
  // a subclass) with both flags equal.
  virtual bool isEqual(const platform::foundation::Object* other) const;
  virtual size_t hash() const;

 protected:
  virtual bool isKindOfThisClass(const platform::foundation::Object& other) const;

 private:
  std::atomic<bool> allows_cellular_access_;
  std::atomic<bool> allows_background_downloading_;
  std::shared_ptr<TLVDownloadLoggingConditions> logging_conditions_;
};

#endif  // TOLVA_SDK_CORE_TLV_MODEL_DOWNLOAD_CONDITIONS_H_
